#include "bridge_engine/records/multi_cloud_target.h"

#include "cloud_engine/core/number_format.h"

#include <QDateTime>

#include <algorithm>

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

QString make_target_id(const std::vector<MultiCloudTarget>& stored)
{
    return make_target_id(stored, QDateTime::currentSecsSinceEpoch());
}

QString make_target_id(const std::vector<MultiCloudTarget>& stored, std::int64_t epoch_seconds)
{
    for (std::int64_t n = epoch_seconds;; ++n) {
        QString id = QStringLiteral("mc_") + format_integer_q(n);
        const bool taken =
            std::any_of(stored.begin(), stored.end(), [&id](const MultiCloudTarget& t) { return t.id == id; });
        if (!taken)
            return id;
    }
}

QString without_url_passwords(const QString& text)
{
    QString out = text;
    const QString marker = QStringLiteral("://");
    for (int at = out.indexOf(marker); at >= 0; at = out.indexOf(marker, at + marker.size())) {
        const int start = at + marker.size();
        int end = start;
        while (end < out.size() && !QStringLiteral("/?#").contains(out[end]) && !out[end].isSpace())
            ++end;
        const int user_end = out.lastIndexOf(QLatin1Char('@'), end - 1);
        if (user_end < start)
            continue;
        const int colon = out.indexOf(QLatin1Char(':'), start);
        if (colon >= 0 && colon < user_end)
            out.remove(colon, user_end - colon);
    }
    return out;
}

QString without_target_secret(const QString& text, const MultiCloudTarget& target)
{
    QString out = without_url_passwords(text);
    if (!target.secret_or_token.isEmpty())
        out.replace(target.secret_or_token, QStringLiteral("***"));
    return out;
}

}  // namespace vev
