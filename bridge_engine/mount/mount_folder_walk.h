#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vev {

// One file met by the walk of the mount folder.
struct MountFile {
    QString path;             // the walked folder's path and the name, joined with the host's separator
    QString name;
    QString relative_folder;  // the folder below the mount folder with "/" separators; "." at the top
};

struct MountFileStatus {
    std::uint64_t size = 0;
    double mtime = 0;  // seconds since the epoch, as the file system keeps it
};

// Size and time of a regular file, links followed; nothing when it vanished, cannot be looked at or is
// no regular file (a pipe or a device is never sent).
std::optional<MountFileStatus> mount_file_status(const QString& path);

// Walks `root` top-down: each folder's files in the order the file system lists them, then its
// sub-folders in that order. Links to folders are not entered, nor a folder that is one of its own
// ancestors (a bind mount back up the tree); a folder that cannot be read is passed over. `visit`
// returns false to end the walk. Exceptions of `visit` pass through.
void walk_mount_folder(const QString& root, const std::function<bool(const MountFile&)>& visit);

}  // namespace vev
