#pragma once

#include <QString>

namespace vev {

// The hidden temporary files of transfers under way, so that a quit that cannot wait for its workers
// (std::quick_exit skips their destructors) still leaves none in the user's folders. Any thread.

// A temporary file was just created. After remove_running_temp_files it is removed at once instead.
void track_temp_file(const QString& path);
// It was renamed into place or removed by its transfer.
void untrack_temp_file(const QString& path);
// Removes every tracked file; called on the way out, with workers possibly still running.
void remove_running_temp_files();

}  // namespace vev
