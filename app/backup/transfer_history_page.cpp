#include "app/backup/transfer_history_page.h"

#include "app/window/roz_edere_zerodo.h"

#include <QVBoxLayout>

namespace vev {

TransferHistoryPage::TransferHistoryPage(RozEdereZerodo& window) : QWidget(nullptr), window_(window)
{
    setObjectName(QStringLiteral("page_transfer_history"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TransferHistoryPage::_refresh_transfer_history_table() {}

}  // namespace vev
