#include "cloud_engine/drive/cloud_item_sort.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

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

bool code_point_less(const QString& a, const QString& b)
{
    return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](QChar x, QChar y) {
        return code_point_order(x.unicode()) < code_point_order(y.unicode());
    });
}

}  // namespace

void sort_cloud_items(std::vector<CloudItem>& items)
{
    // Lower-case each name once, not at every comparison.
    std::vector<QString> keys;
    keys.reserve(items.size());
    for (const CloudItem& item : items)
        keys.push_back(item.name.toLower());

    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (items[a].is_folder != items[b].is_folder)
            return items[a].is_folder;
        return code_point_less(keys[a], keys[b]);
    });

    std::vector<CloudItem> sorted;
    sorted.reserve(items.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

}  // namespace vev
