#pragma once

#include "bridge_engine/records/external_disk_info.h"

#include <string_view>
#include <vector>

namespace vev {

// lsblk's JSON ("-J") as disk records: mounted devices that look external, and the one mounted at "/",
// removable first, then by mount point. A bad element ends the walk; what was found before it stays.
// Never throws for any input.
std::vector<ExternalDiskInfo> parse_lsblk_output(std::string_view bytes);

}  // namespace vev
