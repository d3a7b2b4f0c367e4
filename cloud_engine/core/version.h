#pragma once

namespace vev {

inline constexpr const char* APP_VERSION = "1.1.0";

}  // namespace vev
