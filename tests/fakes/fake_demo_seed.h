#pragma once

#include "tests/fakes/fake_drive_tree.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vev::fake {

// The sample drive that `fake_graph_server --demo` serves to scripts/demo.sh: folders with Turkish
// names, photos and videos with their facets and thumbnail sets, documents from empty to tens of
// MiB, and one folder large enough to page.
inline constexpr std::string_view kDemoBigFolder = "/Belgeler/Taranmış Belgeler";
inline constexpr int kDemoBigFolderItems = 1200;

// Fills `drive` (normally an empty one) the same way on every call. Thumbnails are pre-authenticated
// addresses like downloads, so `thumbnail_origin` is the fake's second origin, whose /thumb/ route
// serves them.
void seed_demo_drive(FakeDriveTree& drive, std::string_view thumbnail_origin);

// "<origin>/thumb/<bytes>/<item id>-<small|medium|large>": a body of that many bytes.
std::string demo_thumbnail_url(std::string_view origin, std::string_view item_id, std::string_view size,
                               std::uint64_t bytes);

}  // namespace vev::fake
