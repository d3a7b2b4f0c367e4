#pragma once

#include "cloud_engine/drive/cloud_item.h"

#include <QObject>

namespace vev {

class RozEdereZerodo;

// What the explorer changes on OneDrive (new folder, rename, delete, share link) and how it has a
// OneDrive item opened on the computer. Each action asks on the GUI thread, then hands one engine
// operation to the window's background call; records are captured by value.
class RemoteItemActions : public QObject {
    Q_OBJECT

public:
    RemoteItemActions(RozEdereZerodo& window, QObject* parent);

    void _on_create_remote_folder();
    void _on_rename_remote_item(const CloudItem& item);
    void _on_delete_remote_item(const CloudItem& item);
    void _on_share_remote_item(const CloudItem& item);
    void _open_cloud_item(const CloudItem& item);

private:
    // Create, rename and delete end alike: the folder shown when the answer arrives is listed again.
    void change_done(bool ok, const QString& msg);

    RozEdereZerodo& window_;
};

}  // namespace vev
