#include "bridge_engine/records/multi_cloud_target.h"

namespace vev {

QString MultiCloudTarget::provider_label() const
{
    struct Label {
        const char* code;
        const char* label;
    };
    static constexpr Label labels[] = {
        {"usb_disk", "\xF0\x9F\x94\x8C USB / Harici Disk"},
        {"yandex_disk", "\xE2\x98\x81\xEF\xB8\x8F Yandex Disk"},
        {"google_drive", "\xE2\x98\x81\xEF\xB8\x8F Google Drive"},
        {"ftp", "\xF0\x9F\x96\xA5\xEF\xB8\x8F FTP / FTPS Sunucu"},
        {"sftp", "\xF0\x9F\x94\x92 SFTP / SSH Sunucu"},
        {"webdav", "\xF0\x9F\x8C\x90 Nextcloud / WebDAV"},
    };
    for (const Label& l : labels)
        if (provider == QLatin1String(l.code))
            return QString::fromUtf8(l.label);
    return provider;
}

}  // namespace vev
