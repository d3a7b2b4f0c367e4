#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vev {

// What a local path names once links are followed.
struct LocalPathInfo {
    enum class Kind { missing, folder, file, other };

    Kind kind = Kind::missing;
    std::uint64_t size = 0;
    // Identity of the object itself, so a folder walk can tell a link back into its own path.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool same_object(const LocalPathInfo& other) const { return device == other.device && inode == other.inode; }
};

// Follows links. A broken link, a link loop or a path that cannot be looked at counts as missing.
LocalPathInfo stat_local_path(const QString& path);

// The folder's entry names as the file system lists them, without "." and "..".
// Throws LocalFileError when the folder cannot be read to its end.
std::vector<QString> list_local_folder(const QString& path);

// Stable order by the lower-cased name (Unicode case mapping), compared code point by code point:
// no locale collation, and names whose lower-cased forms are equal keep their listing order.
void sort_entry_names(std::vector<QString>& names);

// The last component of a local path, trailing separators left out ("a/b/" gives "b").
QString local_entry_name(const QString& path);

// folder + "/" + name, without doubling a trailing separator of the folder.
QString join_local_path(const QString& folder, const QString& name);

}  // namespace vev
