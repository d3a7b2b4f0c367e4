/*
 * The main window creates the engine and the two bridges built on it, holds the current local and
 * remote folders, and passes most requests on to its pages. The constructor's order matters:
 * engine, bridges and start folders first, then the pages, then the first refresh of each view,
 * and last the backup timer. The forwarding methods call through the page pointers without a
 * check, so they may run only once the interface is built.
 */
#include "app/window/roz_edere_zerodo.h"

#include "app/account/account_page.h"
#include "app/backup/backup_center_page.h"
#include "app/backup/transfer_history_page.h"
#include "app/explorer/explorer_page.h"
#include "app/multicloud/multi_cloud_page.h"
#include "app/start/module_load.h"
#include "app/window/window_fonts.h"
#include "app/window/window_style_sheet.h"
#include "bridge_engine/mount/local_mount_manager.h"
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"
#include "cloud_engine/onedrive_engine.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>

namespace vev {

namespace {

// The setting as a path text; a missing key, or a value that is not text, counts as the home folder.
QString starting_local_dir(const OneDriveEngine& engine)
{
    const QString home = QDir::homePath();
    // The snapshot is held in a local so that the iterator found in it stays valid while it is
    // read.
    const OneDriveEngine::JsonSnapshot settings = engine.settings();
    const auto it = settings->find("default_local_dir");
    // The type is tested first because get<std::string>() throws on any other JSON type, and
    // nothing here or in the constructor would catch it.
    if (it == settings->end() || !it->is_string())
        return home;
    const QString path = QString::fromStdString(it->get<std::string>());
    // Only existence counts: an existing file passes, and the explorer reports that it cannot list it.
    return !path.isEmpty() && QFileInfo::exists(path) ? path : home;
}

}  // namespace

RozEdereZerodo::RozEdereZerodo() : QMainWindow(nullptr)
{
    font_family = pick_font_family();
    // Both bridges below take the engine by reference, so it has to exist before them.
    engine = std::make_unique<OneDriveEngine>();
    mount_mgr = std::make_unique<LocalMountManager>(*engine);
    multicloud = std::make_unique<MultiCloudBridgeEngine>(*engine);
    current_local_dir = starting_local_dir(*engine);
    current_remote_dir = QStringLiteral("/");

    setAcceptDrops(true);
    setWindowTitle(QString::fromUtf8(WINDOW_TITLE_PREFIX) + QString::fromUtf8(VEV_VERSION));
    setMinimumSize(1180, 750);
    resize(1240, 800);
    // This icon remains only when main finds no icon of its own; otherwise main replaces it right
    // after construction.
    const QString icon_path = asset_path("icon_256.png");
    if (QFileInfo::exists(icon_path))
        setWindowIcon(QIcon(icon_path));

    // The theme and the refreshes below depend on this call: each refresh goes straight to a page,
    // which must exist by then.
    _build_ui();
    _apply_pastel_theme();

    _refresh_local_files();
    _refresh_backup_profiles_table();
    _refresh_transfer_history_table();
    _refresh_external_disks_table();
    _refresh_multicloud_targets_table();
    _refresh_account_status();

    // The interval is 60000 ms, so schedules are checked once a minute, and the first check comes
    // a minute after the start, not during it. The timer fires on the GUI thread and is deleted
    // with the window as its child.
    _auto_backup_timer = new QTimer(this);
    connect(_auto_backup_timer, &QTimer::timeout, this, &RozEdereZerodo::_check_scheduled_backups);
    _auto_backup_timer->start(60000);
}

// Workers are created without a Qt parent, so the window's own child cleanup does not reach them
// and this loop has to. Qt aborts the process when a QThread is destroyed while running, which is
// why isFinished() is asked first and an unfinished worker is left undeleted.
RozEdereZerodo::~RozEdereZerodo()
{
    // A running worker is never destroyed (its operation may still use the engines); main ends the
    // process before this point when one is left. Finished ones go with the window.
    for (CloudWorker* worker : unreleased_workers_)
        if (worker->isFinished())
            delete worker;
}

void RozEdereZerodo::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepting here is what makes Qt deliver the drop later; a drag without URLs, such as
    // selected text, is refused. hasUrls() is also true for web links, so the drop handler cannot
    // assume local files.
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// A drop that reaches the window goes to the explorer page, whichever page is showing.
void RozEdereZerodo::dropEvent(QDropEvent* event) { explorer_page->_on_window_drop(event); }

void RozEdereZerodo::_navigate_local(const QString& target_dir) { explorer_page->_navigate_local(target_dir); }
void RozEdereZerodo::_navigate_remote(const QString& remote_path) { explorer_page->_navigate_remote(remote_path); }
void RozEdereZerodo::_upload_specific_local_path(const QString& local_p, const QString& remote_dest)
{
    explorer_page->_upload_specific_local_path(local_p, remote_dest);
}
void RozEdereZerodo::_download_specific_remote_item(const CloudItem& it, const QString& dest_dir)
{
    explorer_page->_download_specific_remote_item(it, dest_dir);
}
void RozEdereZerodo::_download_remote_to_custom_dir(const CloudItem& it) { explorer_page->_download_remote_to_custom_dir(it); }
void RozEdereZerodo::_open_cloud_item(const CloudItem& item) { explorer_page->_open_cloud_item(item); }
void RozEdereZerodo::_on_share_remote_item(const CloudItem& item) { explorer_page->_on_share_remote_item(item); }
void RozEdereZerodo::_on_quick_mount_file_manager()
{
    // This only navigates and starts no mount. The row numbers follow the order of the entries in
    // nav_list, so reordering that list means changing them here too.
    nav_list->setCurrentRow(5);
    if (!engine->is_authenticated()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Bağlantı Gerekli"),
                        QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın."), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        // Reached only after the box is closed, since exec() blocks; until then row 5 stays
        // selected behind it. A user who is already signed in remains on row 5.
        nav_list->setCurrentRow(4);
    }
}
void RozEdereZerodo::_refresh_local_files() { explorer_page->_refresh_local_files(); }
void RozEdereZerodo::_refresh_backup_profiles_table() { backup_center_page->_refresh_backup_profiles_table(); }
void RozEdereZerodo::_refresh_transfer_history_table() { transfer_history_page->_refresh_transfer_history_table(); }
void RozEdereZerodo::_refresh_external_disks_table() { multicloud_page->_refresh_external_disks_table(); }
void RozEdereZerodo::_refresh_multicloud_targets_table() { multicloud_page->_refresh_multicloud_targets_table(); }
void RozEdereZerodo::_refresh_account_status() { account_page->_refresh_account_status(); }
void RozEdereZerodo::_check_scheduled_backups() { backup_center_page->_check_scheduled_backups(); }
void RozEdereZerodo::_execute_backup_profile(const BackupProfile& prof)
{
    backup_center_page->_execute_backup_profile(prof);
}

// Needs font_family, which the constructor picks first. Set on the window, the sheet also applies
// to the widgets inside it.
void RozEdereZerodo::_apply_pastel_theme() { setStyleSheet(window_style_sheet(font_family)); }

}  // namespace vev
