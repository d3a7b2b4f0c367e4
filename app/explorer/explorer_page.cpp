#include "app/explorer/explorer_page.h"

#include "app/window/roz_edere_zerodo.h"

#include <QVBoxLayout>

namespace vev {

ExplorerPage::ExplorerPage(RozEdereZerodo& window) : QWidget(nullptr), window_(window)
{
    setObjectName(QStringLiteral("page_explorer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ExplorerPage::_refresh_local_files() {}

void ExplorerPage::_on_window_drop(QDropEvent* event) { (void)event; }

}  // namespace vev
