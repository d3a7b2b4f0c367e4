/*
 * Builds the card that links a OneDrive folder to a local one and shows the state of the live
 * watcher and the WebDAV drive. The LocalMountManager in the window holds that state; the card
 * asks it to start, stop or open things and then rewrites its label from the manager's flags.
 * Starting runs in a worker, with the shared starting_ flag refusing a second start until the
 * first has ended, and start_done shows the result. Stopping and opening run directly in the
 * click. build must come first, because it creates the label the other methods write to.
 */
#include "app/multicloud/mount_card.h"

#include "app/multicloud/multicloud_widgets_p.h"
#include "app/multicloud/webdav_drive_toggle.h"
#include "app/window/plain_text_widgets.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_buttons.h"
#include "app/window/window_fonts.h"
#include "bridge_engine/mount/local_mount_manager.h"
#include "cloud_engine/onedrive_engine.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace vev {

namespace {

// Shared by both state words below, so that watcher and drive read the same when off.
const char kOff[] = "Kapalı";

QString watcher_word(bool on) { return on ? QStringLiteral("Aktif (Otomatik Yükleme Açık)") : QString::fromUtf8(kOff); }
QString drive_word(bool on) { return on ? QStringLiteral("Aktif (dav://127.0.0.1:53685/)") : QString::fromUtf8(kOff); }

// Clears the start flag when the worker's operation ends, by return or by throw.
struct StartingGuard {
    // A share of the flag rather than a pointer into the card, so clearing it stays valid if the
    // card is destroyed during the run.
    std::shared_ptr<std::atomic<bool>> flag;
    ~StartingGuard() { *flag = false; }
};

}  // namespace

MountCard::MountCard(RozEdereZerodo& window, QWidget& page) : window_(window), page_(page) {}

// Asks the manager on each call instead of keeping a copy, so a changed mount_dir shows up in the
// next text.
QString MountCard::mount_folder() const { return QDir::toNativeSeparators(window_.mount_mgr->mount_dir); }

QFrame* MountCard::build(WebdavDriveToggle& drive)
{
    const QString& family = window_.font_family;
    QFrame* mount_card = nullptr;
    QVBoxLayout* ml = multicloud::section_card(mount_card);

    ml->addWidget(multicloud::styled_label(
        QStringLiteral("lbl_m_title"),
        QStringLiteral("▸ 1. Dosya Yöneticisi Entegrasyonu (Yerel Klasör Bağlama / Mount  •  WebDAV Ağ Diski  •  "
                       "Sürükle-Bırak)"),
        reg_font(family, 10), QStringLiteral("color: #34D399;")));

    // This first text says "Kapalı" for both parts without asking the manager. Later texts come
    // from _update_mount_status_label, which repeats the layout, so a change of wording belongs in
    // both places.
    lbl_mount_status = multicloud::styled_label(
        QStringLiteral("lbl_mount_status"),
        QStringLiteral("Bağlama Klasörü: ") + mount_folder() +
            QStringLiteral("   |   Canlı İzleyici: Kapalı   |   WebDAV Sürücü: Kapalı (dav://127.0.0.1:53685/)"),
        reg_font(family, 9), QStringLiteral("color: #EAEAEA;"));
    ml->addWidget(lbl_mount_status);

    auto* m_btns = new QHBoxLayout();
    m_btns->setSpacing(8);
    const QFont font = reg_font(family, 9);
    QPushButton* btn_m_live =
        make_button(QStringLiteral("btn_m_live"), QStringLiteral("⚡ Yerel Klasöre Bağla (~/OneDrive_Vev)"), font);
    QPushButton* btn_m_open = make_button(QStringLiteral("btn_m_open"), QStringLiteral("Dosya Yöneticisinde Aç"), font);
    QPushButton* btn_m_webdav =
        make_button(QStringLiteral("btn_m_webdav"), QStringLiteral("WebDAV Sürücüyü Başlat (53685)"), font);
    QPushButton* btn_m_stop = make_button(QStringLiteral("btn_m_stop"), QStringLiteral("⊗ Bağlantıyı Durdur"), font);
    QObject::connect(btn_m_live, &QPushButton::clicked, &page_, [this] { _on_start_live_folder_mount(); });
    QObject::connect(btn_m_open, &QPushButton::clicked, &page_, [this] { _on_open_mount_in_file_manager(); });
    // drive is captured by reference and used at each click, so it must live as long as this
    // connection, which ends with the page.
    QObject::connect(btn_m_webdav, &QPushButton::clicked, &page_, [&drive] { drive._on_toggle_webdav_drive(); });
    QObject::connect(btn_m_stop, &QPushButton::clicked, &page_, [this] { _on_stop_live_mount(); });
    for (QPushButton* b : {btn_m_live, btn_m_open, btn_m_webdav, btn_m_stop})
        m_btns->addWidget(b);
    ml->addLayout(m_btns);
    return mount_card;
}

// Nothing calls this when the manager's flags change, so each action that may change them has to
// call it afterwards.
void MountCard::_update_mount_status_label()
{
    const LocalMountManager& mgr = *window_.mount_mgr;
    lbl_mount_status->setText(QStringLiteral("Bağlama Klasörü: ") + mount_folder() +
                              QStringLiteral("   |   Canlı İzleyici: ") + watcher_word(mgr.watcher_active) +
                              QStringLiteral("   |   WebDAV Sürücü: ") + drive_word(mgr.webdav_active));
}

void MountCard::_on_start_live_folder_mount()
{
    if (!window_.engine->is_authenticated()) {
        show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Bağlantı Gerekli"),
                       QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın."));
        // The target is fixed by its row number, so reordering the entries of nav_list changes
        // where this leads.
        window_.nav_list->setCurrentRow(4);
        return;
    }
    // Test and set both happen on the GUI thread with no event handling in between, so two quick
    // clicks cannot both pass.
    if (*starting_) {
        window_.lbl_status->setText(
            QStringLiteral("ℹ Canlı klasör bağlantısı zaten başlatılıyor; lütfen bitmesini bekleyin."));
        return;
    }
    // Read once, so the progress text and the worker's argument name the same folder.
    const QString folder = window_.current_remote_dir;
    *starting_ = true;
    LocalMountManager* mgr = window_.mount_mgr.get();
    // The folder and the final true after AsyncOptions arrive as remote_subpath and initial_pull.
    window_._run_async(
        [mgr, flag = starting_](const QString& remote_subpath, bool initial_pull, const ProgressCallback& progress_cb) {
            // Its destructor runs as the lambda is left, also by an exception; without it one
            // failed start would block all later ones.
            const StartingGuard guard{flag};
            return mgr->start_live_folder_mount(remote_subpath, initial_pull, progress_cb);
        },
        [this](const MessageResult& res) { start_done(res); },
        QStringLiteral("OneDrive '") + folder + QStringLiteral("' klasörü '") + mount_folder() +
            QStringLiteral("' konumuna bağlanıyor..."),
        AsyncOptions(&page_, true), folder, true);
}

void MountCard::start_done(const MessageResult& res)
{
    const QString message = res.ok() ? res.value() : res.error();
    // Done before the result is looked at, so the label shows the manager's real flags after a
    // failed start too.
    _update_mount_status_label();
    window_.lbl_status->setText(multicloud::outcome_text(res.ok(), message));
    if (!res.ok()) {
        show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Bağlama Hatası"), message);
        return;
    }
    // Reached after a success alone; a failed start has returned above and opens no file manager.
    window_.mount_mgr->open_in_file_manager();
    window_._refresh_transfer_history_table();
    show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Linux Dosya Yöneticisi Bağlantısı Aktif"),
                   message +
                       QStringLiteral("\n\n• Dosya Yöneticisi (Nautilus) sol menüsüne 'Vev_OneDrive_Bulut' kısayolu "
                                      "eklendi.\n• '") +
                       mount_folder() +
                       QStringLiteral("' klasörüne kopyalayacağınız her yeni dosya otomatik olarak OneDrive'a "
                                      "yüklenecektir."));
}

// Stops watcher and drive together, without checking which of them is running.
void MountCard::_on_stop_live_mount()
{
    window_.mount_mgr->stop_live_folder_mount();
    window_.mount_mgr->stop_webdav_server();
    // Has to follow both stops, since the label is built from the flags as they are at this
    // moment.
    _update_mount_status_label();
    window_.lbl_status->setText(QStringLiteral("✓ Canlı klasör izleyicisi ve WebDAV sanal sürücüsü durduruldu."));
}

void MountCard::_on_open_mount_in_file_manager()
{
    // Comes before the opening so that the folder can exist by then. The file manager is asked to
    // open even if this step fails, and the status line then carries the error.
    const MessageResult prepared = window_.mount_mgr->ensure_mount_folder_and_bookmark();
    window_.mount_mgr->open_in_file_manager();
    window_.lbl_status->setText(multicloud::outcome_text(prepared.ok(), prepared.ok() ? prepared.value() : prepared.error()));
    _update_mount_status_label();
}

}  // namespace vev
