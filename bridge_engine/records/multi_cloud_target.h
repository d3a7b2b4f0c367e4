#pragma once

#include <QString>

#include <cstdint>
#include <vector>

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

// "mc_" + seconds since the epoch, raised until no target in `stored` has it: two targets added within
// one second must not share an id, nor the credential entry that belongs to it.
QString make_target_id(const std::vector<MultiCloudTarget>& stored);
QString make_target_id(const std::vector<MultiCloudTarget>& stored, std::int64_t epoch_seconds);

// `text` with the password of every "scheme://user:password@host" address taken out ("scheme://user@host").
QString without_url_passwords(const QString& text);

// `text` fit to be shown for `target`: no address password, and the target's secret, should a peer or a
// library have echoed it, replaced by "***".
QString without_target_secret(const QString& text, const MultiCloudTarget& target);

}  // namespace vev
