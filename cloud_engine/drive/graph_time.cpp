/*
 * Reads ISO 8601 style timestamps into Unix seconds and shortens them for display. Parsing moves
 * one Cursor from left to right over the text and gives up at the first mismatch, so each step
 * relies on the ones before it. A time with an offset is computed by calendar arithmetic alone,
 * while one without goes through mktime as local time. The display functions do not parse or
 * convert: they only cut the text and replace "T".
 */
#include "cloud_engine/drive/graph_time.h"

#include <QByteArray>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vev {

namespace {

// Holds a view, not a copy, so the text must outlive it. take() leaves the position alone on a
// mismatch, but number() may stop halfway, so a failed read is not to be retried.
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    bool done() const { return pos_ == s_.size(); }
    bool peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
    bool take(char c)
    {
        if (!peek(c))
            return false;
        ++pos_;
        return true;
    }
    bool peek_digit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
    // Exactly n ASCII digits.
    bool number(int n, int& out)
    {
        out = 0;
        for (int i = 0; i < n; ++i) {
            if (!peek_digit())
                return false;
            out = out * 10 + (s_[pos_++] - '0');
        }
        return true;
    }
    // One or more digits read as microseconds: the first six count, the rest are dropped.
    bool fraction(int& micros)
    {
        if (!peek_digit())
            return false;
        micros = 0;
        int used = 0;
        while (peek_digit()) {
            if (used < 6) {
                micros = micros * 10 + (s_[pos_] - '0');
                ++used;
            }
            ++pos_;
        }
        // Pads short fractions to six digits: ".5" becomes 500000, while ".1234567" has already
        // been cut to 123456.
        for (; used < 6; ++used)
            micros *= 10;
        return true;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12, as it indexes the table.
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
std::int64_t days_from_civil(int y, int m, int d)
{
    // January and February count to the year before, which puts the leap day at the end of the
    // counted year.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of a year that begins on 1 March, from 0: 1 March gives 0 and 1 January gives 1532 / 5 =
    // 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 is the count at 1970-01-01: era 4 gives 584388 and
    // doe is 135080, so the result is 0.
    return era * 146097 + doe - 719468;
}

// [+-]HH[:]MM[:SS] as seconds east of UTC.
bool read_offset(Cursor& c, int& seconds)
{
    const int sign = c.take('+') ? 1 : (c.take('-') ? -1 : 0);
    if (sign == 0)
        return false;
    int hh = 0;
    int mm = 0;
    int ss = 0;
    if (!c.number(2, hh))
        return false;
    const bool colon = c.take(':');
    if (!c.number(2, mm))
        return false;
    // Offset seconds need the colon form; after "+0530" further digits stay unread and fail the
    // caller's done() test.
    if (colon && c.take(':') && !c.number(2, ss))
        return false;
    if (hh > 23 || mm > 59 || ss > 59)
        return false;
    seconds = sign * (hh * 3600 + mm * 60 + ss);
    return true;
}

}  // namespace

std::optional<double> parse_graph_time(const QString& text)
{
    // Named so that the bytes live until the call below returns.
    const QByteArray utf8 = text.toUtf8();
    return parse_graph_time(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

std::optional<double> parse_graph_time(std::string_view utf8)
{
    // Every "Z" stands for "+00:00"; no byte of a longer UTF-8 sequence is ever a "Z".
    std::string normalised;
    if (utf8.find('Z') != std::string_view::npos) {
        normalised.reserve(utf8.size() + 8);
        for (const char ch : utf8) {
            if (ch == 'Z')
                normalised += "+00:00";
            else
                normalised += ch;
        }
        // The view now points into normalised, which therefore has to stay in scope as long as the
        // cursor.
        utf8 = normalised;
    }
    Cursor c(utf8);

    int year = 0;
    int month = 0;
    int day = 0;
    if (!c.number(4, year) || !c.take('-') || !c.number(2, month) || !c.take('-') || !c.number(2, day))
        return std::nullopt;
    // The month is checked before days_in_month() uses it.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return std::nullopt;
    if (!c.take('T'))
        return std::nullopt;

    int hour = 0;
    int minute = 0;
    int second = 0;
    int micros = 0;
    if (!c.number(2, hour))
        return std::nullopt;
    // Minutes and seconds are optional and stay 0, so "T10" is 10:00:00; a fraction is accepted
    // only after seconds.
    if (c.take(':')) {
        if (!c.number(2, minute))
            return std::nullopt;
        if (c.take(':')) {
            if (!c.number(2, second))
                return std::nullopt;
            if (c.take('.') && !c.fraction(micros))
                return std::nullopt;
        }
    }
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    bool has_offset = false;
    int offset = 0;
    if (!c.done()) {
        if (!read_offset(c, offset) || !c.done())
            return std::nullopt;
        has_offset = true;
    }

    if (has_offset) {
        // The 64-bit day count carries the whole sum. The offset is subtracted: 12:00 at +02:00 is
        // 10:00 UTC.
        const std::int64_t secs =
            days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
        // Whole microseconds divided once, so 56.123 comes out as the nearest double to .123.
        return double(secs * 1000000 + micros) / 1e6;
    }

    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets the C library decide whether daylight saving time applies on that
    // date.
    tm.tm_isdst = -1;
    errno = 0;
    const std::time_t t = std::mktime(&tm);
    // -1 is also a real time, one second before the epoch, so it counts as a failure only when
    // errno was set too.
    if (t == std::time_t(-1) && errno != 0)
        return std::nullopt;
    return double(t) + micros / 1e6;
}

QString graph_time_display(const QString& text)
{
    // Cut by characters, not UTF-16 units, so a stray non-BMP character is never split.
    QString out;
    int taken = 0;
    // i counts UTF-16 units and taken counts characters; a surrogate pair moves i twice but taken
    // once. "2024-05-01T12:34:56Z" becomes "2024-05-01 12:34".
    for (int i = 0; i < text.size() && taken < 16; ++i, ++taken) {
        out.append(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            out.append(text.at(++i));
    }
    out.replace(QLatin1Char('T'), QLatin1Char(' '));
    return out;
}

QString graph_time_display(std::string_view utf8)
{
    // Enough for 16 characters of at most four bytes; the end - i < 4 test below keeps even
    // ill-formed input within it.
    char shown[16 * 4];
    std::size_t used = 0;
    int taken = 0;
    for (std::size_t i = 0; i < utf8.size() && taken < 16; ++taken) {
        // A lead byte and its continuation bytes make one character.
        std::size_t end = i + 1;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80 && end - i < 4)
            ++end;
        for (; i < end; ++i)
            shown[used++] = utf8[i] == 'T' ? ' ' : utf8[i];
    }
    return QString::fromUtf8(shown, int(used));
}

}  // namespace vev
