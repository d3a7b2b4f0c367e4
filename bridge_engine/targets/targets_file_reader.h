#pragma once

#include "bridge_engine/records/multi_cloud_target.h"

#include <string>
#include <string_view>
#include <vector>

namespace vev {

struct TargetsFileContent {
    std::vector<MultiCloudTarget> targets;  // in file order, up to the first bad element
    bool whole = false;                     // every element made a target
};

// The targets file's bytes as targets. Strict: not UTF-8, a byte-order mark, malformed JSON or a top-level
// value other than an array give no targets; an element that is not an object, has a member of another
// name or of another type, or lacks id, name, provider or host_or_path ends the list before it.
// Never throws for any input.
TargetsFileContent parse_targets_file(std::string_view bytes);

// The file's bytes for `targets`, every secret written as "": indent 2, non-ASCII as is, the platform's
// line ends, nothing after the closing bracket.
std::string targets_file_bytes(const std::vector<MultiCloudTarget>& targets);

}  // namespace vev
