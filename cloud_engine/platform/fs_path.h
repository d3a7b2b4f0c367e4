#pragma once

#include <QString>

#include <filesystem>

namespace vev {

// The file-system path for a Qt path, in the bytes (or wide text on Windows) the system uses for names.
std::filesystem::path fs_path(const QString& path);

}  // namespace vev
