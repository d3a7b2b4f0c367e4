#pragma once

#include <string>

namespace vev {

// State files are written with the system's own line ends: "\r\n" on Windows, unchanged elsewhere.
void to_native_line_ends(std::string& bytes);

}  // namespace vev
