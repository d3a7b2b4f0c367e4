#pragma once

#include "bridge_engine/records/target_file_item.h"
#include "cloud_engine/core/result.h"

#include <QString>

#include <vector>

namespace vev {

// One folder of a disk target, `remote_path` under `mount_point`: folders first, then by lower-cased name
// by code point; dot names left out; a missing folder is created (and lists empty). The only failure
// returned is a mount point that does not exist; any other throws std::runtime_error with the system's
// text, for the listing's catch-all.
Result<std::vector<TargetFileItem>> list_disk_folder(const QString& mount_point, const QString& remote_path);

}  // namespace vev
