#include "cloud_engine/drive/cloud_item_sort.h"

#include <algorithm>

namespace vev {

namespace {

// UTF-16 units reordered so that comparing them unit by unit gives code point order
// (surrogates, which carry code points above U+FFFF, must sort after U+E000..U+FFFF).
inline ushort code_point_order(ushort u)
{
    if (u >= 0xE000)
        return ushort(u - 0x800);
    if (u >= 0xD800)
        return ushort(u + 0x2000);
    return u;
}

}  // namespace

bool code_point_less(const QString& a, const QString& b)
{
    return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](QChar x, QChar y) {
        return code_point_order(x.unicode()) < code_point_order(y.unicode());
    });
}

void sort_cloud_items(std::vector<CloudItem>& items)
{
    sort_folders_first(items);
}

}  // namespace vev
