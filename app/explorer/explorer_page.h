#pragma once

#include "cloud_engine/drive/cloud_item.h"

#include <QString>
#include <QWidget>

class QDropEvent;
class QSplitter;

namespace vev {

class ExplorerTransfers;
class LocalPane;
class RemoteItemActions;
class RemotePane;
class RozEdereZerodo;

// The dual explorer page (navigation row 0): an action bar above the local card and the OneDrive card.
// The window reaches the panes' shared file interface through here.
class ExplorerPage : public QWidget {
    Q_OBJECT

public:
    explicit ExplorerPage(RozEdereZerodo& window);

    void _navigate_local(const QString& target_dir);
    void _refresh_local_files();
    void _navigate_remote(const QString& remote_path);

    void _on_upload_selected_local();
    void _upload_specific_local_path(const QString& local_p, const QString& remote_dest);
    void _on_download_selected_remote();
    void _download_remote_to_custom_dir(const CloudItem& it);
    void _download_specific_remote_item(const CloudItem& it, const QString& dest_dir);
    void _on_quick_sync_current_folders();
    void _on_window_drop(QDropEvent* event);

    // The OneDrive row first, else the local row; nothing when neither table has an accepted current row.
    void _on_open_selected_cloud_or_local();
    void _open_cloud_item(const CloudItem& item);
    void _on_share_remote_item(const CloudItem& item);

    LocalPane* local_pane = nullptr;
    RemotePane* remote_pane = nullptr;
    RemoteItemActions* item_actions = nullptr;
    ExplorerTransfers* transfers = nullptr;
    QSplitter* splitter = nullptr;

private:
    RozEdereZerodo& window_;
};

}  // namespace vev
