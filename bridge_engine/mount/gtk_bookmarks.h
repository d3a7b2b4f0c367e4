#pragma once

#include <QString>

#include <stdexcept>

namespace vev {

// A mount folder or bookmark step that failed; the text is the Turkish cause.
class MountFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `bookmarks` in .config/gtk-3.0 under `home`.
QString gtk_bookmarks_path(const QString& home);

// The file URI of an absolute local path (RFC 8089): "/" separators, every byte of the UTF-8 path that a
// URI path may not hold percent-encoded. Throws MountFolderError for a relative path, which has none.
QString local_file_uri(const QString& path);

// Appends `line` (without its line end) to the bookmarks file unless `uri` already occurs anywhere in
// its text, as the file managers' own check does. The file must be UTF-8; it is rewritten whole through
// a temp file and a rename, so a crash never leaves it cut short, and a linked file is written at its
// target. Concurrent calls for one file are serialised. Throws MountFolderError, the file untouched.
void add_bookmark_once(const QString& bookmarks_path, const QString& uri, const QString& line);

}  // namespace vev
