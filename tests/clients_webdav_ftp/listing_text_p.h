#pragma once
// A listing as text, one "name|path|d or f|size|date" line per entry, so a case table can state it.

#include "bridge_engine/records/target_file_item.h"

#include <string>
#include <vector>

namespace clients_test {

inline std::string listing_text(const std::vector<vev::TargetFileItem>& items)
{
    std::string out;
    for (const auto& i : items) {
        out += i.name.toStdString() + "|" + i.path.toStdString() + "|" + (i.is_folder ? "d" : "f") + "|" +
               std::to_string(i.size) + "|" + i.modified_str.toStdString() + "\n";
    }
    return out;
}

}  // namespace clients_test
