#include "app/backup/backup_center_page.h"

#include "app/window/roz_edere_zerodo.h"

#include <QVBoxLayout>

namespace vev {

BackupCenterPage::BackupCenterPage(RozEdereZerodo& window) : QWidget(nullptr), window_(window)
{
    setObjectName(QStringLiteral("page_backup_center"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void BackupCenterPage::_refresh_backup_profiles_table() {}

void BackupCenterPage::_check_scheduled_backups() {}

}  // namespace vev
