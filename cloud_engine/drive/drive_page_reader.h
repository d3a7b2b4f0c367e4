#pragma once

#include "cloud_engine/drive/cloud_item.h"

#include <QString>

#include <string_view>
#include <vector>

namespace vev {

// What a listing page gave besides its items.
struct DrivePage {
    bool readable = false;  // false: not JSON (syntax, ill-formed UTF-8, a byte-order mark, nesting too deep)
    QString next_link;      // "@odata.nextLink"; empty when absent, null or ""
};

// The parser that turns the page's text into events. Both give the same pages, items and errors;
// simdjson's On-Demand reader is the faster one (bench_engine page-parse measures them side by side).
enum class PageParser { on_demand, sax };

// Reads one Graph listing page as a stream of parse events, appending each driveItem of its "value" to
// `items` as parse_drive_item reads it; no tree of the page is built, only the few members of one item
// that an item is made of. An empty body is a page without items.
// A page that is not JSON leaves `items` as it was and comes back unreadable. A readable page of the
// wrong shape throws DriveItemError with the text the whole-page parse gives: the page not an object,
// "value" not an array, an item or one of its members of the wrong kind (the first one), then a next
// link that is not text. Duplicate members count as the last one, as a parsed tree has them.
DrivePage read_drive_page(std::string_view body, const QString& parent_path, std::vector<CloudItem>& items,
                          PageParser parser = PageParser::on_demand);

// The page's "@odata.nextLink" read ahead of the page itself, passing over its items: the text of the
// last such member when the page is an object and every one of them is text or null. Empty when there
// is none or when anything stands in the way; only a guess, which read_drive_page confirms or refutes.
QString peek_next_link(std::string_view body);

}  // namespace vev
