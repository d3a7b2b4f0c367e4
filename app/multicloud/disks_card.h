#pragma once

#include "bridge_engine/records/external_disk_info.h"
#include "bridge_engine/records/multi_cloud_target.h"
#include "cloud_engine/core/result.h"

#include <QString>

#include <vector>

class QFrame;
class QPoint;
class QTableWidget;
class QWidget;

namespace vev {

class RozEdereZerodo;

// The unsaved target a disk cross backup works on, and the disk folder of a direction.
MultiCloudTarget usb_target_for(const ExternalDiskInfo& disk);
QString usb_subfolder_for(const QString& direction);

// The multi-cloud page's second card: the attached disks and the cross backups between a disk and the
// explorer's OneDrive folder.
class DisksCard {
public:
    DisksCard(RozEdereZerodo& window, QWidget& page);

    QFrame* build();

    // A fresh scan; the table and the window's disk list are replaced together.
    void _refresh_external_disks_table();
    void _on_usb_disk_context_menu(const QPoint& pos);
    void _on_usb_cross_backup(const QString& direction);

    QTableWidget* tbl_usb_disks = nullptr;

private:
    void fill_disks(std::vector<ExternalDiskInfo> disks);
    void cross_backup_done(const MessageResult& res);

    RozEdereZerodo& window_;
    QWidget& page_;
};

}  // namespace vev
