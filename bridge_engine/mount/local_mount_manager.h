#pragma once

#include "bridge_engine/webdav_drive/dav_serving_thread.h"
#include "bridge_engine/webdav_drive/dav_server_limits.h"
#include "bridge_engine/webdav_drive/webdav_port.h"
#include "cloud_engine/core/result.h"

#include <QString>

#include <map>
#include <memory>

namespace vev {

class OneDriveEngine;
class ReusableDAVServer;

// The mount folder `OneDrive_Vev` in the home folder, where no setting names another.
QString DEFAULT_MOUNT_DIR();

// Mount folder, live watcher and local WebDAV drive over the window's OneDrive engine.
// Construction touches no file and starts nothing; the watcher and server come with their own calls.
class LocalMountManager {
public:
    explicit LocalMountManager(OneDriveEngine& onedrive);
    LocalMountManager(const LocalMountManager&) = delete;
    LocalMountManager& operator=(const LocalMountManager&) = delete;

    OneDriveEngine& onedrive;  // shared with the window, never owned
    QString mount_dir;
    bool watcher_active = false;
    bool webdav_active = false;
    std::map<QString, double> _known_mtimes;
    QString last_event_msg = QStringLiteral("Hazır");

    // The local WebDAV drive (webdav_drive/): start and stop on the GUI thread.
    MessageResult start_webdav_server();
    MessageResult stop_webdav_server();
    // Tests serve on another port (0: a free one) and with shorter waits; the drive's address stays
    // WEBDAV_PORT otherwise.
    int webdav_port = WEBDAV_PORT;
    DavServerLimits webdav_limits{};
    std::shared_ptr<ReusableDAVServer> _webdav_httpd;  // none while stopped
    DavServingThread _webdav_thread;                   // stopped and joined when the manager goes
};

}  // namespace vev
