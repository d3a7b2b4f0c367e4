#pragma once

#include "bridge_engine/webdav_drive/dav_serving_thread.h"
#include "bridge_engine/webdav_drive/dav_server_limits.h"
#include "bridge_engine/records/bridge_constants.h"
#include "cloud_engine/core/result.h"
#include "cloud_engine/upload/progress_callback.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vev {

class OneDriveEngine;
class ReusableDAVServer;

// The mount folder `OneDrive_Vev` in the home folder, where no setting names another.
QString DEFAULT_MOUNT_DIR();

// Mount folder, live watcher and local WebDAV drive over the window's OneDrive engine.
// Construction touches no file and starts nothing; the watcher and server come with their own calls.
// The GUI thread, the worker that starts the live mount and the watcher thread share it: the flag is
// atomic, the map and the message are handed out as copies.
class LocalMountManager {
public:
    explicit LocalMountManager(OneDriveEngine& onedrive);
    // Ends the watcher and waits for its thread (an upload in flight runs to its end first).
    ~LocalMountManager();
    LocalMountManager(const LocalMountManager&) = delete;
    LocalMountManager& operator=(const LocalMountManager&) = delete;

    OneDriveEngine& onedrive;  // shared with the window, never owned
    QString mount_dir;         // fixed by the constructor
    std::atomic<bool> watcher_active{false};
    bool webdav_active = false;

    // Copies taken under the lock that the watcher writes them under.
    std::map<QString, double> _known_mtimes() const;
    QString last_event_msg() const;

    // Makes the mount folder and adds its line to the GTK-3 bookmarks file once. Never throws.
    MessageResult ensure_mount_folder_and_bookmark();
    // Prepares the folder and hands it to the desktop's opener; a failed opener leaves its message in
    // last_event_msg. Never throws.
    void open_in_file_manager();

    // Live mount: one two-way run, a snapshot of the local times, then one watcher thread.
    MessageResult start_live_folder_mount(const QString& remote_subpath = QStringLiteral("/"), bool initial_pull = true,
                                          const ProgressCallback& progress_cb = {});
    // Returns at once; the watcher ends at its next check, without uploading anything more.
    MessageResult stop_live_folder_mount();
    void _scan_local_state();
    // The body of the watcher thread numbered `generation`: it runs while no stop or newer start came.
    void _watch_loop(const QString& remote_subpath, std::uint64_t generation);

    // How often the watcher looks, and a call on the watcher thread after each look (tests).
    struct WatchTuning {
        std::chrono::milliseconds poll_interval{4000};
        std::function<void()> after_poll;
    };
    // Takes effect at the watcher's next wait.
    void set_watch_tuning(WatchTuning tuning);

    // The local WebDAV drive (webdav_drive/): start and stop on the GUI thread.
    MessageResult start_webdav_server();
    MessageResult stop_webdav_server();
    // Tests serve on another port (0: a free one) and with shorter waits; the drive's address stays
    // WEBDAV_PORT otherwise.
    int webdav_port = WEBDAV_PORT;
    DavServerLimits webdav_limits{};
    std::shared_ptr<ReusableDAVServer> _webdav_httpd;  // none while stopped
    DavServingThread _webdav_thread;                   // stopped and joined when the manager goes

private:
    struct LiveMount;

    void set_last_event_msg(const QString& text);
    std::map<QString, double> scan_local_times() const;
    void run_watch_pass(const QString& remote_subpath, std::uint64_t generation);
    bool is_current(std::uint64_t generation) const;

    std::unique_ptr<LiveMount> live_;
};

}  // namespace vev
