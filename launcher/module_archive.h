#pragma once

#include <memory>
#include <set>
#include <string>

#include "launcher/platform_seam.h"

namespace vev {

// A zip archive of modules, opened once and kept open for the run. Entry names use "/".
class ModuleArchive {
public:
    // Throws std::runtime_error when the archive cannot be opened or read.
    explicit ModuleArchive(const std::string& path);
    ~ModuleArchive();
    ModuleArchive(const ModuleArchive&) = delete;
    ModuleArchive& operator=(const ModuleArchive&) = delete;

    const std::string& path() const { return m_path; }
    bool has_file(const std::string& entry) const { return m_files.count(entry) > 0; }
    // True when some entry lies below `folder` (given without a trailing "/").
    bool has_folder(const std::string& folder) const { return m_folders.count(folder) > 0; }
    // Streams an entry into a memory image; throws std::runtime_error on a read failure.
    void extract(const std::string& entry, seam::MemoryImage& image) const;

private:
    std::string m_path;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    std::set<std::string> m_files;
    std::set<std::string> m_folders;
};

}  // namespace vev
