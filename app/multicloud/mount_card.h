#pragma once

#include "cloud_engine/core/result.h"

#include <QString>

#include <atomic>
#include <memory>

class QFrame;
class QLabel;
class QWidget;

namespace vev {

class RozEdereZerodo;
class WebdavDriveToggle;

// The multi-cloud page's first card: the mount folder, its live watcher and the WebDAV drive's state.
class MountCard {
public:
    MountCard(RozEdereZerodo& window, QWidget& page);

    // Made once; the drive button goes to `drive`.
    QFrame* build(WebdavDriveToggle& drive);

    void _update_mount_status_label();
    // Pairs the explorer's OneDrive folder with the mount folder on a worker, after a sign-in check.
    void _on_start_live_folder_mount();
    void _on_stop_live_mount();
    void _on_open_mount_in_file_manager();

    QLabel* lbl_mount_status = nullptr;

private:
    void start_done(const MessageResult& res);
    QString mount_folder() const;

    RozEdereZerodo& window_;
    QWidget& page_;
    // Set while a start's worker runs: a second start would run a second two-way pass over the same
    // folders at the same time.
    std::shared_ptr<std::atomic<bool>> starting_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vev
