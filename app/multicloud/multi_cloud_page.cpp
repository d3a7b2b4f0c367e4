#include "app/multicloud/multi_cloud_page.h"

#include "app/window/roz_edere_zerodo.h"

#include <QVBoxLayout>

namespace vev {

MultiCloudPage::MultiCloudPage(RozEdereZerodo& window) : QWidget(nullptr), window_(window)
{
    setObjectName(QStringLiteral("page_multicloud"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void MultiCloudPage::_refresh_external_disks_table() {}

void MultiCloudPage::_refresh_multicloud_targets_table() {}

}  // namespace vev
