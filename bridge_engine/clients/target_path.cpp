/*
 * Normalizes folder paths and reads decimal numbers with plain character scans that no locale can
 * influence.
 */
#include "bridge_engine/clients/target_path.h"

#include <charconv>
#include <string>

namespace vev {

QString target_folder_path(const QString& path)
{
    int from = 0;
    int to = path.size();
    while (from < to && path.at(from) == QLatin1Char('/'))
        ++from;
    while (to > from && path.at(to - 1) == QLatin1Char('/'))
        --to;
    // For "" or "///" the two ends meet, and the result is "/" alone.
    return QLatin1Char('/') + path.mid(from, to - from);
}

qint64 digits_only_value(const QString& text)
{
    if (text.isEmpty())
        return 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    const std::string ascii = text.toStdString();
    qint64 value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // 9223372036854775808 is one past the limit: from_chars reports a range error and the result
    // is 0.
    return ec == std::errc() && end == ascii.data() + ascii.size() ? value : 0;
}

}  // namespace vev
