#pragma once

#include <QString>

#include <optional>

class QIODevice;

namespace vev {

struct RcloneTokenScan {
    std::optional<QString> token_value;  // the first matching token line's value, trimmed
    QString read_error;                  // non-empty when the file could not be read
};

// Reads rclone.conf from `device` line by line (LF, CR LF or CR; undecodable bytes left out) and
// finds the first line of a `type = onedrive` section that begins with "token", holds "=", and whose
// value (after the first "=") contains "access_token". Sections of other types never give a token.
// Lines longer than a sane configuration line are passed over whole.
RcloneTokenScan scan_rclone_config(QIODevice& device);

}  // namespace vev
