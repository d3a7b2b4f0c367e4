#pragma once

#include "bridge_engine/mount/local_mount_manager.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vev {

// Size and time of a file as one pass saw it: a file is sent only once a whole poll left both alone.
struct SeenFile {
    std::uint64_t size = 0;
    double mtime = 0;

    bool operator==(const SeenFile&) const = default;
};

// What the GUI thread, the starting worker and the watcher threads share.
struct LocalMountManager::LiveMount {
    mutable std::mutex mutex;  // guards the members up to `pass_mutex`
    std::condition_variable wake;
    // Each start and stop takes a new number; a watcher runs only while its own is the current one.
    std::uint64_t generation = 0;
    std::map<QString, double> known_mtimes;
    QString last_event_msg = QStringLiteral("Hazır");
    WatchTuning tuning;
    struct WatcherThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<WatcherThread> threads;

    // One pass at a time, also across a stopped watcher still finishing its upload and its successor;
    // the start holds it across its pull and snapshot.
    std::mutex pass_mutex;
    std::map<QString, SeenFile> waiting;  // under pass_mutex: files seen changed by the last pass
};

}  // namespace vev
