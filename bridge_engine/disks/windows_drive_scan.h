#pragma once

#include "bridge_engine/disks/windows_drive_functions.h"
#include "bridge_engine/records/external_disk_info.h"

#include <vector>

namespace vev {

// The removable drives (type 2) among A: to Z:, in letter order. A drive whose usage cannot be read is
// listed with "—" for size, free space and use; a failing drive function ends the walk with what was found.
std::vector<ExternalDiskInfo> scan_windows_drives(WindowsDriveFunctions& drives);

}  // namespace vev
