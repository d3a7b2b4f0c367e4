#pragma once

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace vev {

class DisksCard;
class MountCard;
class RozEdereZerodo;
class TargetsCard;
class WebdavDriveToggle;

// The multi-cloud, USB and mount page (navigation row 5): three cards, one class each.
class MultiCloudPage : public QWidget {
    Q_OBJECT

public:
    explicit MultiCloudPage(RozEdereZerodo& window);
    ~MultiCloudPage() override;

    void _refresh_external_disks_table();
    void _refresh_multicloud_targets_table();
    void _on_start_live_folder_mount();

    std::unique_ptr<MountCard> mount;
    std::unique_ptr<WebdavDriveToggle> drive;
    std::unique_ptr<DisksCard> disks;
    std::unique_ptr<TargetsCard> targets;

    // The widgets the actions read or fill.
    QLabel* lbl_mount_status = nullptr;
    QTableWidget* tbl_usb_disks = nullptr;
    QComboBox* cmb_mc_provider = nullptr;
    QLineEdit* inp_mc_name = nullptr;
    QLineEdit* inp_mc_host = nullptr;
    QLineEdit* inp_mc_user = nullptr;
    QLineEdit* inp_mc_secret = nullptr;
    QTableWidget* tbl_mc_targets = nullptr;
    QTableWidget* tbl_mc_files = nullptr;

private:
    RozEdereZerodo& window_;
};

}  // namespace vev
