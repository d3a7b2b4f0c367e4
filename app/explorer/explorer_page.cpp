/*
 * Assembles the two-pane explorer and routes file actions to the object that carries them out.
 * Navigation goes to the panes, transfers and drops to the transfers object, and opening or
 * sharing cloud items to the item actions. The public methods are thin forwards, except the open
 * action, which chooses between the panes by looking at the table selections and the window's
 * entry lists. The action bar calls these same methods through member pointers, apart from the
 * mount button, which goes straight to the window.
 */
#include "app/explorer/explorer_page.h"

#include "app/explorer/explorer_rows_p.h"
#include "app/explorer/explorer_transfers.h"
#include "app/explorer/local_pane.h"
#include "app/explorer/remote_item_actions.h"
#include "app/explorer/remote_pane.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace vev {

ExplorerPage::ExplorerPage(RozEdereZerodo& window) : QWidget(nullptr), window_(window)
{
    setObjectName(QStringLiteral("page_explorer"));
    // Both helpers are built while the pane members are still null, and the panes are built later
    // with both helpers in place. Constructors that use the page must respect this order.
    item_actions = new RemoteItemActions(window_, this);
    transfers = new ExplorerTransfers(window_, *this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(8);

    auto* action_bar = new QFrame();
    action_bar->setObjectName(QStringLiteral("SectionCard"));
    auto* actions = new QHBoxLayout(action_bar);
    actions->setContentsMargins(12, 8, 12, 8);
    actions->setSpacing(8);
    // The handler type accepts only methods of this page, so a null handler marks the button that
    // the window serves itself.
    struct Action {
        const char* name;
        QString text;
        void (ExplorerPage::*handler)();
    };
    const Action buttons[] = {
        {"btn_upload_selected", QStringLiteral("→ OneDrive'a Yükle"), &ExplorerPage::_on_upload_selected_local},
        {"btn_download_selected", QStringLiteral("← Bilgisayara İndir"), &ExplorerPage::_on_download_selected_remote},
        {"btn_quick_sync", QStringLiteral("⇄ Klasörleri Eşitle"), &ExplorerPage::_on_quick_sync_current_folders},
        {"btn_mount_file_manager", QStringLiteral("Dosya Yöneticisine Bağla"), nullptr},
        {"btn_open_media", QStringLiteral("Fotoğraf / Videoyu Aç"), &ExplorerPage::_on_open_selected_cloud_or_local},
    };
    for (const Action& action : buttons) {
        auto* button = new QPushButton(action.text);
        button->setObjectName(QLatin1String(action.name));
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(reg_font(window_.font_family, 9));
        // The handler is captured by value because the button array is local and gone by the time
        // a click arrives.
        if (action.handler)
            connect(button, &QPushButton::clicked, this, [this, handler = action.handler] { (this->*handler)(); });
        else
            connect(button, &QPushButton::clicked, this, [this] { window_._on_quick_mount_file_manager(); });
        actions->addWidget(button);
    }
    layout->addWidget(action_bar, 0);

    splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("explorer_splitter"));
    local_pane = new LocalPane(window_, *this);
    remote_pane = new RemotePane(window_, *this);
    splitter->addWidget(local_pane);
    splitter->addWidget(remote_pane);
    // Equal numbers ask for equal halves; the splitter scales them to its real width, so 560 is a
    // proportion rather than a fixed size.
    splitter->setSizes({560, 560});
    layout->addWidget(splitter, 1);

    // With the page as context, the connection ends when the page is destroyed. The lambda needs
    // the remote pane, which has been created by this point.
    connect(&window_, &RozEdereZerodo::account_signed_out, this, [this] { remote_pane->clear_after_sign_out(); });
}

void ExplorerPage::_navigate_local(const QString& target_dir) { local_pane->_navigate_local(target_dir); }
void ExplorerPage::_refresh_local_files() { local_pane->_refresh_local_files(); }
void ExplorerPage::_navigate_remote(const QString& remote_path) { remote_pane->_navigate_remote(remote_path); }

void ExplorerPage::_on_upload_selected_local() { transfers->_on_upload_selected_local(); }
void ExplorerPage::_upload_specific_local_path(const QString& local_p, const QString& remote_dest)
{
    transfers->_upload_specific_local_path(local_p, remote_dest);
}
void ExplorerPage::_on_download_selected_remote() { transfers->_on_download_selected_remote(); }
void ExplorerPage::_download_remote_to_custom_dir(const CloudItem& it) { transfers->_download_remote_to_custom_dir(it); }
void ExplorerPage::_download_specific_remote_item(const CloudItem& it, const QString& dest_dir)
{
    transfers->_download_specific_remote_item(it, dest_dir);
}
void ExplorerPage::_on_quick_sync_current_folders() { transfers->_on_quick_sync_current_folders(); }
// Qt owns a drop event and keeps it alive only while it is being delivered, so the pointer must
// not be stored for later.
void ExplorerPage::_on_window_drop(QDropEvent* event) { transfers->_on_window_drop(event); }
void ExplorerPage::_open_cloud_item(const CloudItem& item) { item_actions->_open_cloud_item(item); }
void ExplorerPage::_on_share_remote_item(const CloudItem& item) { item_actions->_on_share_remote_item(item); }

void ExplorerPage::_on_open_selected_cloud_or_local()
{
    // The table row doubles as the index into the window's list, so the list size is passed as the
    // bound. With five items, a leftover current row 5 gives -1 instead of an out-of-range access.
    const int r_row = explorer::accepted_current_row(*remote_pane->tbl_remote, qsizetype(window_._remote_items.size()));
    if (r_row >= 0) {
        // A copy is taken so that the item stays valid even if opening it leads to the window's
        // list being refilled.
        const CloudItem it = window_._remote_items.at(std::size_t(r_row));
        _open_cloud_item(it);
        return;
    }
    // Reached only when no cloud row was accepted. With row 2 selected in both tables, the cloud
    // item opens and the local one is left alone.
    const int l_row = explorer::accepted_current_row(*local_pane->tbl_local, window_._local_entries.size());
    if (l_row >= 0) {
        const QString p = window_._local_entries.at(l_row);
        local_pane->_open_local_path(p);
    }
}

}  // namespace vev
