#pragma once

#include "cloud_engine/drive/cloud_item.h"

#include <vector>

namespace vev {

// Folders before files, then names lower-cased and compared by code point (no locale
// collation, so "ç" comes after "z"); equal keys keep their order.
void sort_cloud_items(std::vector<CloudItem>& items);

}  // namespace vev
