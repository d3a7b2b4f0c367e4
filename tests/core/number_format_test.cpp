/*
 * Checks the number formatting against fixed texts: shortest round-trip doubles laid out like
 * Python's repr, fixed decimals, and integers at the ends of their ranges. The last test runs the
 * functions under a Turkish C locale and first proves that this locale does change printf.
 */
#include <gtest/gtest.h>

#include "cloud_engine/core/number_format.h"
#include "tests/core/turkish_locale_p.h"

#include <cstdio>
#include <limits>

namespace {

struct DoubleCase {
    double value;
    const char* shortest;  // what Python's repr() writes
};

// The layout changes with size: 0.0001 is written out but 0.00001 becomes 1e-05, and 1e16 is the
// first power of ten with an exponent. The exponent has a sign and at least two digits, and whole
// numbers keep a .0.
const DoubleCase kDoubles[] = {
    {0.0, "0.0"},
    {-0.0, "-0.0"},
    {5.0, "5.0"},
    {0.1, "0.1"},
    {1.5, "1.5"},
    {-2.25, "-2.25"},
    {100000.0, "100000.0"},
    {1712345678.123456, "1712345678.123456"},
    {0.0001, "0.0001"},
    {0.00001, "1e-05"},
    {1.5e-7, "1.5e-07"},
    {1234567890123456.0, "1234567890123456.0"},
    {1e16, "1e+16"},
    {1.25e17, "1.25e+17"},
    {1e100, "1e+100"},
    {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    {5e-324, "5e-324"},
    {std::numeric_limits<double>::infinity(), "inf"},
};

TEST(NumberFormat, DoublesShortestRoundTripInPythonLayout)
{
    for (const auto& c : kDoubles) {
        SCOPED_TRACE(c.shortest);
        EXPECT_EQ(vev::format_double(c.value), c.shortest);
    }
    EXPECT_EQ(vev::format_double(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(NumberFormat, FixedDecimalsRoundFromTheBinaryValue)
{
    // Exact halves go to the even digit, so 0.5 gives 0 and 1.5 gives 2. Rounding may carry into
    // the whole part (1023.999 to 1024.00), and a negative value keeps its sign even when it
    // rounds to -0.00.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {1.0, 1, "1.0"},     {1.25, 1, "1.2"},  // 1.25 is exact: ties go to even
        {1.35, 1, "1.4"},                       // 1.35 is stored slightly above
        {2.675, 2, "2.67"},                     // stored slightly below
        {1023.999, 2, "1024.00"}, {-0.001, 2, "-0.00"}, {12345.0, 0, "12345"}, {0.5, 0, "0"}, {1.5, 0, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vev::format_fixed(c.value, c.decimals), c.text);
    }
}

TEST(NumberFormat, Integers)
{
    EXPECT_EQ(vev::format_integer(0), "0");
    EXPECT_EQ(vev::format_integer(-42), "-42");
    // The smallest value has no positive counterpart in 64 bits, so code that negates before
    // writing the digits would overflow here.
    EXPECT_EQ(vev::format_integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(vev::format_unsigned(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(vev::format_integer_q(1234567), QStringLiteral("1234567"));
}

TEST(NumberFormat, TurkishLocaleChangesNothing)
{
    TurkishLocale tr;
    SKIP_WITHOUT_TURKISH_LOCALE(tr);
    // The trap itself: printf now writes a decimal comma.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    // Fatal on purpose: if printf still wrote a point, the checks below would prove nothing.
    ASSERT_STREQ(buf, "1,5");

    EXPECT_EQ(vev::format_double(1.5), "1.5");
    EXPECT_EQ(vev::format_fixed(1234.5678, 2), "1234.57");
    EXPECT_EQ(vev::format_integer(1234567), "1234567");
    EXPECT_EQ(vev::format_fixed_q(0.25, 2), QStringLiteral("0.25"));
    EXPECT_EQ(vev::format_double_q(1e-05), QStringLiteral("1e-05"));
}

}  // namespace
