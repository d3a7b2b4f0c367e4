#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace vev {

// Numbers as text, independent of the process locale (a Turkish locale would write "1,5" through printf).

std::string format_integer(std::int64_t value);
std::string format_unsigned(std::uint64_t value);

// Shortest text that reads back to the same double, laid out like Python's repr():
// "5.0", "0.1", "1e-05", "1e+16", "-0.0", "nan", "inf".
std::string format_double(double value);

// Fixed number of decimals, rounded correctly from the binary value ("%.2f" without the locale).
std::string format_fixed(double value, int decimals);

QString format_integer_q(std::int64_t value);
QString format_unsigned_q(std::uint64_t value);
QString format_double_q(double value);
QString format_fixed_q(double value, int decimals);

}  // namespace vev
