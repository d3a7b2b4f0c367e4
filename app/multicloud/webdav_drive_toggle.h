#pragma once

namespace vev {

class MountCard;
class RozEdereZerodo;

// The mount card's one button that starts the local WebDAV drive, or stops it when it runs.
class WebdavDriveToggle {
public:
    WebdavDriveToggle(RozEdereZerodo& window, MountCard& mount);

    // On the GUI thread: the server binds and its own thread serves, so a start returns at once.
    void _on_toggle_webdav_drive();

private:
    RozEdereZerodo& window_;
    MountCard& mount_;
};

}  // namespace vev
