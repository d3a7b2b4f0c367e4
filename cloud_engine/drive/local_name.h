#pragma once

#include <QString>

namespace vev {

// True when a name from the server may become one entry inside a local folder: not "", "." or "..",
// and no "/", "\" or NUL (on Windows also no ":" and no reserved device name). Joined to its folder,
// such a name never leaves it.
bool is_safe_local_name(const QString& name);

}  // namespace vev
