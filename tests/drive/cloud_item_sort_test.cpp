/*
 * Sorts small lists in place and compares the resulting order, written out as strings. Folders
 * come before files, and within each group names are compared without regard to case, by code
 * point rather than by language rules. Names that compare equal must stay in their incoming order,
 * so the sort has to be stable.
 */
#include "cloud_engine/drive/cloud_item_sort.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace vev {
namespace {

CloudItem entry(const char* name, bool folder, const char* id = "")
{
    return CloudItem{.id = QString::fromUtf8(id), .name = QString::fromUtf8(name), .path = {}, .is_folder = folder};
}

// Adds "#id" where an id is set; without it, two entries both named "a.txt" would look the same
// and a swap would go unnoticed.
QStringList names(const std::vector<CloudItem>& items)
{
    QStringList out;
    for (const CloudItem& i : items)
        out << i.name + (i.id.isEmpty() ? QString() : QLatin1Char('#') + i.id);
    return out;
}

TEST(SortCloudItems, FoldersFirstThenCodePointOrder)
{
    struct Case {
        const char* label;
        std::vector<CloudItem> in;
        QStringList out;
    };
    // "ç" is U+00E7, above "z" at U+007A. The emoji is U+1F600, but its first UTF-16 unit is
    // 0xD83D, below U+FFFD, so comparing QString units would put it before the replacement
    // character.
    const Case cases[] = {
        {"ç after z",
         {entry("b.txt", false), entry("Zeta", false), entry("A.txt", false), entry("çizim.png", false),
          entry("Resimler", true)},
         {"Resimler", "A.txt", "b.txt", "Zeta", "çizim.png"}},
        {"folders among themselves",
         {entry("z", true), entry("a.txt", false), entry("Ödev", true), entry("belgeler", true)},
         {"belgeler", "z", "Ödev", "a.txt"}},
        {"equal keys keep their order",
         {entry("a.txt", false, "1"), entry("A.TXT", false, "2"), entry("a.txt", false, "3"), entry("A", true, "4"),
          entry("a", true, "5")},
         {"A#4", "a#5", "a.txt#1", "A.TXT#2", "a.txt#3"}},
        {"code points, not UTF-16 units",
         {entry("😀.txt", false), entry("\xEF\xBF\xBD.txt", false), entry("z.txt", false)},
         {"z.txt", "\xEF\xBF\xBD.txt", "😀.txt"}},
        {"prefix first", {entry("abc", false), entry("ab", false), entry("", false)}, {"", "ab", "abc"}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<CloudItem> items = c.in;
        sort_cloud_items(items);
        EXPECT_EQ(names(items), c.out);
    }
}

}  // namespace
}  // namespace vev
