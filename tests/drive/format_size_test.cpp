#include "cloud_engine/drive/cloud_item.h"
#include "cloud_engine/drive/format_size.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vev {
namespace {

struct SizeCase {
    double bytes;
    const char* text;
};

TEST(FormatSize, BoundariesAndRounding)
{
    constexpr double KiB = 1024.0;
    constexpr double GiB = KiB * KiB * KiB;
    constexpr double TiB = GiB * KiB;
    const SizeCase cases[] = {
        {0, "0 B"},
        {0.5, "0 B"},
        {-0.5, "0 B"},  // no "-0 B"
        {-5, "-5 B"},
        {-5.7, "-5 B"},  // truncated toward zero
        {-1e30, "-1000000000000000019884624838656 B"},
        {1023, "1023 B"},
        {1023.9, "1023 B"},
        {1024, "1.0 KB"},
        {1280, "1.2 KB"},  // 1.25: an exact tie, goes to the even digit
        {1792, "1.8 KB"},  // 1.75: tie, even digit upwards
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},  // unit picked before rounding
        {1048576, "1.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},
        {1.125 * GiB, "1.12 GB"},
        {1.375 * GiB, "1.38 GB"},
        {5 * TiB, "5.00 TB"},
        {TiB * KiB, "1024.00 TB"},  // no unit above TB
        {TiB * KiB * KiB, "1048576.00 TB"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_size(c.bytes), QString::fromUtf8(c.text));
    }
}

TEST(FormatSize, AcceptsIntegers)
{
    EXPECT_EQ(format_size(std::int64_t{2048}), QStringLiteral("2.0 KB"));
    EXPECT_EQ(format_size(INT64_MAX), QStringLiteral("8388608.00 TB"));
}

TEST(CloudItemRecord, SizeHumanAndDefaults)
{
    const CloudItem bare{.id = "x", .name = "a", .path = "/a", .is_folder = false};
    EXPECT_EQ(bare.size, 0);
    EXPECT_EQ(bare.category, QStringLiteral("Dosya"));
    EXPECT_EQ(bare.modified_ts, 0.0);
    EXPECT_EQ(bare.size_human(), QStringLiteral("0 B"));

    struct Case {
        CloudItem item;
        const char* text;
    };
    const Case cases[] = {
        {{.id = "f", .name = "F", .path = "/F", .is_folder = true}, "Klasör"},
        {{.id = "f", .name = "F", .path = "/F", .is_folder = true, .child_count = 3}, "3 öğe"},
        {{.id = "f", .name = "F", .path = "/F", .is_folder = true, .size = 4096, .child_count = 12}, "12 öğe"},
        {{.id = "d", .name = "d.bin", .path = "/d.bin", .is_folder = false, .size = 2048}, "2.0 KB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.item.size_human(), QString::fromUtf8(c.text));
    }
}

TEST(CloudItemRecord, EqualWhenAllFieldsEqual)
{
    CloudItem a{.id = "1", .name = "a", .path = "/a", .is_folder = false};
    CloudItem b = a;
    EXPECT_EQ(a, b);
    b.thumb_large_url = "http://x/";
    EXPECT_NE(a, b);
    b = a;
    b.modified_ts = 1.5;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vev
