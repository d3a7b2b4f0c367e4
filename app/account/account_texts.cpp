/*
 * Turns the engine's JSON answers into display texts, a bar value and a poll interval, without
 * touching widgets. Header and details are put together from member_text, and the percentage in
 * both comes from used_percent, as does the bar value, so they cannot disagree about the figure.
 * Missing members and unexpected types yield fallbacks instead of exceptions, so an incomplete
 * answer still gives a usable display.
 */
#include "app/account/account_texts.h"

#include "cloud_engine/core/number_format.h"

#include <algorithm>
#include <cmath>

namespace vev::account {

namespace {

constexpr int kDefaultInterval = 5;
constexpr int kMaxInterval = 300;

double used_percent(const Json& account)
{
    if (!account.is_object())
        return 0.0;
    const auto it = account.find("used_percent");
    // Only a JSON number counts; a string such as "42.5" gives 0.0, as a missing member does.
    return it != account.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

QString member_text(const Json& object, const char* key, const QString& fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    // Strings are taken directly because dump would wrap them in quotation marks.
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // Indent -1 keeps the text on one line, and the replace handler swaps invalid UTF-8 for a
    // substitute character where the default would throw. The number 5 becomes "5" and null
    // becomes "null".
    return QString::fromStdString(it->dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString percent_text(const Json& account) { return format_fixed_q(used_percent(account), 1); }

QString header_text(const Json& account)
{
    return member_text(account, "display_name") + QStringLiteral("  •  ") + member_text(account, "used_human") +
           QStringLiteral(" / ") + member_text(account, "total_human") + QStringLiteral(" (%") + percent_text(account) +
           QLatin1Char(')');
}

QString details_text(const Json& account)
{
    return QStringLiteral("Hesap Sahibi : ") + member_text(account, "display_name") + QStringLiteral(" (") +
           member_text(account, "email") + QStringLiteral(")  |  Tür: ") + member_text(account, "drive_type").toUpper() +
           QStringLiteral("\nToplam Alan  : ") + member_text(account, "total_human") +
           QStringLiteral("   •   Kullanılan: ") + member_text(account, "used_human") + QStringLiteral(" (%") +
           percent_text(account) + QStringLiteral(")   •   Boş Alan: ") + member_text(account, "remaining_human") +
           QStringLiteral("   •   Geri Dönüşüm: ") + member_text(account, "deleted_human");
}

int quota_value(const Json& account)
{
    // The test below is written as a negation so that NaN, for which the comparison is false,
    // gives 0 too. Fractions are cut, not rounded: 99.9 gives 99, and the bar is full only from
    // 100.0 on.
    const double pct = used_percent(account);
    // A bar ignores a value outside its range and would keep showing the previous account's figure.
    if (!(pct > 0.0))
        return 0;
    return pct >= 100.0 ? 100 : int(std::trunc(pct));
}

int poll_interval(const Json& device_answer)
{
    // Stays at 5 unless a branch below finds a usable value. Worked cases: 900 gives 300, -3 gives
    // 0, 7.9 gives 7 and the text " 12 " gives 12.
    double seconds = kDefaultInterval;
    if (device_answer.is_object()) {
        const auto it = device_answer.find("interval");
        if (it != device_answer.end() && it->is_number() && !it->is_number_float()) {
            // Integers are limited in their own 64-bit type before the conversion, so a huge
            // unsigned value is never read as a negative one.
            seconds = it->is_number_unsigned() ? double(std::min<std::uint64_t>(it->get<std::uint64_t>(), kMaxInterval))
                                               : double(std::max<std::int64_t>(it->get<std::int64_t>(), 0));
        } else if (it != device_answer.end() && it->is_number_float()) {
            // NaN and infinity fall back to 5, since neither can be turned into a number of
            // seconds.
            seconds = std::isfinite(it->get<double>()) ? std::trunc(it->get<double>()) : kDefaultInterval;
        } else if (it != device_answer.end() && it->is_string()) {
            bool ok = false;
            const qlonglong value = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
            // Text such as "5s", an empty string or a number too large for 64 bits fails to parse
            // and leaves the default in place.
            if (ok)
                seconds = double(std::clamp<qlonglong>(value, 0, kMaxInterval));
        }
    }
    // Clamping comes before the cast because converting a double outside the range of int is
    // undefined behaviour; 1e12 thus ends as 300.
    return int(std::clamp(seconds, 0.0, double(kMaxInterval)));
}

}  // namespace vev::account
