#pragma once

#include <QString>
#include <vector>

namespace vev {

// The folders of a backup run, taken from a profile's texts.

// `local_dir` with a leading "~" (alone or before a separator) standing for `home`; nothing else changes:
// the path is neither made absolute nor resolved.
QString backup_local_root(const QString& local_dir, const QString& home);

// "/" when only slashes (or nothing) are left after trimming them off both ends, else "/" + the rest.
// Blanks and doubled slashes inside stay.
QString backup_remote_root(const QString& remote_dir);

// The non-empty pieces of `remote_root` between slashes, in order.
std::vector<QString> backup_remote_segments(const QString& remote_root);

// A folder path and one segment: the parent's trailing slashes removed, then "/" and the segment.
QString backup_child_remote_path(const QString& parent, const QString& segment);

} // namespace vev
