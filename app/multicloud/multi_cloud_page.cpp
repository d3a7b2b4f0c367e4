#include "app/multicloud/multi_cloud_page.h"

#include "app/multicloud/disks_card.h"
#include "app/multicloud/mount_card.h"
#include "app/multicloud/targets_card.h"
#include "app/multicloud/webdav_drive_toggle.h"
#include "app/window/roz_edere_zerodo.h"

#include <QFrame>
#include <QVBoxLayout>

namespace vev {

MultiCloudPage::MultiCloudPage(RozEdereZerodo& window) : QWidget(nullptr), window_(window)
{
    setObjectName(QStringLiteral("page_multicloud"));
    mount = std::make_unique<MountCard>(window_, *this);
    drive = std::make_unique<WebdavDriveToggle>(window_, *mount);
    disks = std::make_unique<DisksCard>(window_, *this);
    targets = std::make_unique<TargetsCard>(window_, *this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(8);
    layout->addWidget(mount->build(*drive), 0);
    layout->addWidget(disks->build(), 0);
    layout->addWidget(targets->build(), 1);

    lbl_mount_status = mount->lbl_mount_status;
    tbl_usb_disks = disks->tbl_usb_disks;
    cmb_mc_provider = targets->cmb_mc_provider;
    inp_mc_name = targets->inp_mc_name;
    inp_mc_host = targets->inp_mc_host;
    inp_mc_user = targets->inp_mc_user;
    inp_mc_secret = targets->inp_mc_secret;
    tbl_mc_targets = targets->tbl_mc_targets;
    tbl_mc_files = targets->tbl_mc_files;
}

MultiCloudPage::~MultiCloudPage() = default;

void MultiCloudPage::_refresh_external_disks_table() { disks->_refresh_external_disks_table(); }
void MultiCloudPage::_refresh_multicloud_targets_table() { targets->_refresh_multicloud_targets_table(); }
void MultiCloudPage::_on_start_live_folder_mount() { mount->_on_start_live_folder_mount(); }

}  // namespace vev
