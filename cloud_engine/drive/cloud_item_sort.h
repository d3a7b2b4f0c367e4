#pragma once

#include "cloud_engine/drive/cloud_item.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace vev {

// True when `a` comes before `b` by Unicode code point (not by UTF-16 unit, not by locale).
bool code_point_less(const QString& a, const QString& b);

// Folders before files, then names lower-cased and compared by code point (no locale collation, so
// "ç" comes after "z"); equal keys keep their order. Entry needs `name` and `is_folder`.
template <typename Entry>
void sort_folders_first(std::vector<Entry>& entries)
{
    // Lower-case each name once, not at every comparison.
    std::vector<QString> keys;
    keys.reserve(entries.size());
    for (const Entry& e : entries)
        keys.push_back(e.name.toLower());

    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (entries[a].is_folder != entries[b].is_folder)
            return entries[a].is_folder;
        return code_point_less(keys[a], keys[b]);
    });

    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

// The order above for the drive's own items.
void sort_cloud_items(std::vector<CloudItem>& items);

}  // namespace vev
