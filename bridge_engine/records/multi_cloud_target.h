#pragma once

#include <QString>

namespace vev {

// One storage target. The secret lives here in memory only; the targets file never holds it in the clear.
struct MultiCloudTarget {
    QString id;
    QString name;
    QString provider;  // "usb_disk", "yandex_disk", "google_drive", "ftp", "sftp" or "webdav"
    QString host_or_path;
    int port = 0;
    QString username{};
    QString secret_or_token{};
    QString remote_root = QStringLiteral("/");
    QString extra_json{};

    // The provider's display label; an unknown code shows as itself.
    QString provider_label() const;
};

}  // namespace vev
