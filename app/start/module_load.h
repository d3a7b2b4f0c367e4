#pragma once

#include <QString>

#include <exception>

namespace vev {

inline constexpr const char* VEV_VERSION = "1.1.0";

// The folder that holds the application module, symbolic links resolved; its `assets` holds the icons.
const QString& BASE_DIR();

// The path of an icon in BASE_DIR/assets.
QString asset_path(const char* file_name);

// What ended the module's load-time steps, or null when they completed. The entry rethrows it
// before `main`, so a failed load is reported as a failed start and `main` never runs.
std::exception_ptr module_load_failure();

}  // namespace vev
