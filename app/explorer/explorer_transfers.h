#pragma once

#include "app/window/cloud_worker.h"
#include "cloud_engine/core/result.h"
#include "cloud_engine/drive/cloud_item.h"

#include <QObject>
#include <QStringList>

class QDropEvent;

namespace vev {

class ExplorerPage;
class OneDriveEngine;
class RozEdereZerodo;

// The explorer's transfers: the entry of the current local row up, the item of the current OneDrive row
// down, the quick two-way sync of the two folders shown, and the upload of what is dropped on the window.
class ExplorerTransfers : public QObject {
    Q_OBJECT

public:
    ExplorerTransfers(RozEdereZerodo& window, ExplorerPage& page);

    void _on_upload_selected_local();
    void _upload_specific_local_path(const QString& local_p, const QString& remote_dest);
    void _on_download_selected_remote();
    void _download_remote_to_custom_dir(const CloudItem& it);
    void _download_specific_remote_item(const CloudItem& it, const QString& dest_dir);
    void _on_quick_sync_current_folders();
    void _on_window_drop(QDropEvent* event);

    // The drop's batch, on its worker: each path in turn into remote_dir, one progress step before each.
    static MessageResult _upload_batch(OneDriveEngine& engine, const QStringList& paths, const QString& remote_dir,
                                       const ProgressCallback& progress_cb = {});
    // The existing local files and folders of a drop, in drag order (duplicates kept); web links skipped.
    static QStringList drop_list(const QList<QUrl>& urls);

private:
    // The sign-in gate of upload, quick sync and drop: the warning, then the account page.
    bool signed_in_or_warn(const QString& text);

    RozEdereZerodo& window_;
    ExplorerPage& page_;
};

}  // namespace vev
