/*
 * Keeps one process-wide set of temporary paths and a closing flag behind a single mutex; once the
 * final removal has raised the flag, a newly tracked path is unlinked on the spot instead of being
 * listed.
 */
#include "cloud_engine/core/running_temp_files.h"

#include <QFile>

#include <mutex>
#include <set>

#include <unistd.h>

namespace vev {

namespace {

struct Registry {
    std::mutex lock;
    std::multiset<QString> paths;
    bool closing = false;
};

Registry& registry()
{
    // Never destroyed: workers may still use it while the process ends.
    static Registry* r = new Registry;
    return *r;
}

void unlink_path(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }

}  // namespace

void track_temp_file(const QString& path)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Read under the lock that the removal also holds, so a file reported by a running worker is
    // either in the set before the sweep or unlinked here.
    if (r.closing)
        unlink_path(path);
    else
        r.paths.insert(path);
}

void untrack_temp_file(const QString& path)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const auto it = r.paths.find(path);
    if (it != r.paths.end())
        r.paths.erase(it);
}

void remove_running_temp_files()
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.closing = true;
    for (const QString& path : r.paths)
        unlink_path(path);
    r.paths.clear();
}

}  // namespace vev
