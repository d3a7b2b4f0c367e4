/*
 * Formats numbers through std::to_chars, which ignores the locale. format_double takes the
 * shortest scientific text, strips it to digits and exponent, and lays the digits out again
 * according to where the decimal point falls. The QString variants convert the finished
 * std::string.
 */
#include "cloud_engine/core/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vev {

namespace {

template <typename T>
std::string integer_text(T value)
{
    // The longest 64-bit integer text is 20 characters, so the buffer cannot run out. to_chars
    // writes no terminator, hence the explicit end pointer.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

}  // namespace

std::string format_integer(std::int64_t value) { return integer_text(value); }

std::string format_unsigned(std::uint64_t value) { return integer_text(value); }

std::string format_double(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]XX
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);

    // Read from the text rather than by comparing with zero, so that -0.0 keeps its sign.
    const bool negative = sci[0] == '-';
    const std::size_t start = negative ? 1 : 0;
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (std::size_t i = start; i < e_pos; ++i)
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    const int exponent = std::atoi(sci.c_str() + e_pos + 1);
    // Python's layout: position of the decimal point counted from the first digit.
    const int decpt = exponent + 1;

    std::string out = negative ? "-" : "";
    // 0.0001 has exponent -4 and decpt -3, so it stays positional; 0.00001 has decpt -4 and
    // becomes 1e-05. At the other end 1e16 has decpt 17 and becomes 1e+16.
    if (decpt <= -4 || decpt > 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const std::string exp_digits = integer_text(std::abs(exponent));
        if (exp_digits.size() < 2)
            out += '0';
        out += exp_digits;
        return out;
    }
    // For 0.0015 the digits are "15" and decpt is -2, so two zeros go between "0." and the digits.
    if (decpt <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-decpt), '0');
        out += digits;
        return out;
    }
    const auto point = static_cast<std::size_t>(decpt);
    // For 1500 the digits are "15" and decpt is 4: two zeros are added, then ".0", giving
    // "1500.0".
    if (digits.size() <= point) {
        out += digits;
        out.append(point - digits.size(), '0');
        out += ".0";
        return out;
    }
    // The point falls inside the digits: "125" with decpt 2 gives "12.5".
    out.append(digits, 0, point);
    out += '.';
    out.append(digits, point, std::string::npos);
    return out;
}

std::string format_fixed(double value, int decimals)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // A double's fixed text never exceeds 309 integer digits plus the decimals asked for.
    std::string buf(static_cast<std::size_t>(330 + (decimals > 0 ? decimals : 0)), '\0');
    // A negative count of decimals is treated as zero.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                                   decimals < 0 ? 0 : decimals);
    buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));
    return buf;
}

QString format_integer_q(std::int64_t value) { return QString::fromStdString(format_integer(value)); }
QString format_unsigned_q(std::uint64_t value) { return QString::fromStdString(format_unsigned(value)); }
QString format_double_q(double value) { return QString::fromStdString(format_double(value)); }
QString format_fixed_q(double value, int decimals) { return QString::fromStdString(format_fixed(value, decimals)); }

}  // namespace vev
