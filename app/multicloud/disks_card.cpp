/*
 * Builds the card that lists attached disks and starts cross backups between one of them and the
 * current OneDrive folder. A scan fills the window's _ext_disks and the table together, so a table
 * row number is also the index into that list. The buttons and the context menu both end in
 * _on_usb_cross_backup, which reads the selected row, runs the bridge engine in a worker and
 * reports through cross_backup_done. build must come before the other methods, since it creates
 * the table they use.
 */
#include "app/multicloud/disks_card.h"

#include "app/multicloud/multicloud_widgets_p.h"
#include "app/window/plain_text_widgets.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_buttons.h"
#include "app/window/window_fonts.h"
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace vev {

namespace {

// These direction words go unchanged to run_cross_backup, so they must stay in step with what the
// engine expects.
const char kToTarget[] = "onedrive_to_target";
const char kToOneDrive[] = "target_to_onedrive";

}  // namespace

// Makes up a target from the scan data on the spot. A disk named sdb1 with label YEDEK at
// /media/yedek becomes "usb_sdb1" and "YEDEK (/media/yedek)", with the mount point as the last of
// the four values.
MultiCloudTarget usb_target_for(const ExternalDiskInfo& disk)
{
    MultiCloudTarget t{QStringLiteral("usb_") + disk.name,
                       disk.label + QStringLiteral(" (") + disk.mountpoint + QLatin1Char(')'),
                       QStringLiteral("usb_disk"), disk.mountpoint};
    t.remote_root = QStringLiteral("/Vev_OneDrive_Yedek");
    return t;
}

// Backups to the disk use a folder of their own, the same one usb_target_for sets as remote_root;
// the way back uses "/". Any direction other than kToTarget is treated as the way back.
QString usb_subfolder_for(const QString& direction)
{
    return direction == QLatin1String(kToTarget) ? QStringLiteral("/Vev_OneDrive_Yedek") : QStringLiteral("/");
}

// Both references are kept for the card's whole life, so window and page must outlive its use.
DisksCard::DisksCard(RozEdereZerodo& window, QWidget& page) : window_(window), page_(page) {}

QFrame* DisksCard::build()
{
    const QString& family = window_.font_family;
    const QFont font = reg_font(family, 9);
    QFrame* usb_card = nullptr;
    // usb_card is handed over as a null pointer for section_card to set, while the returned layout
    // takes the card's rows.
    QVBoxLayout* ul = multicloud::section_card(usb_card);

    auto* u_top = new QHBoxLayout();
    QLabel* lbl_u_title = multicloud::styled_label(QStringLiteral("lbl_u_title"),
                                                   QStringLiteral("◆ 2. Takılı USB Bellek ve Harici Diskler"),
                                                   reg_font(family, 10), QStringLiteral("color: #6CB4FF;"));
    lbl_u_title->setToolTip(QStringLiteral("OneDrive <-> USB/Harici Disk arasında tek tıkla çapraz yedekleme yapın."));
    QPushButton* btn_u_ref = make_button(QStringLiteral("btn_u_ref"), QStringLiteral("↻ Diskleri Tara"), font);
    QPushButton* btn_u_od2usb =
        make_button(QStringLiteral("btn_u_od2usb"), QStringLiteral("OneDrive -> USB Diske Yedekle"), font);
    QPushButton* btn_u_usb2od =
        make_button(QStringLiteral("btn_u_usb2od"), QStringLiteral("USB Disk -> OneDrive'a Yedekle"), font);
    // The page is the context object of these connections, so they end when it is destroyed. The
    // lambdas hold a bare this, so the card must live as long as they can fire.
    QObject::connect(btn_u_ref, &QPushButton::clicked, &page_, [this] { _refresh_external_disks_table(); });
    QObject::connect(btn_u_od2usb, &QPushButton::clicked, &page_,
                     [this] { _on_usb_cross_backup(QString::fromUtf8(kToTarget)); });
    QObject::connect(btn_u_usb2od, &QPushButton::clicked, &page_,
                     [this] { _on_usb_cross_backup(QString::fromUtf8(kToOneDrive)); });
    // The stretch of 1 gives the title all spare width and keeps the buttons together at the
    // right.
    u_top->addWidget(lbl_u_title, 1);
    u_top->addWidget(btn_u_ref);
    u_top->addWidget(btn_u_od2usb);
    u_top->addWidget(btn_u_usb2od);
    ul->addLayout(u_top);

    // The order of these six columns is the one fill_disks writes by index, 0 to 5; a column added
    // or moved here has to change there too.
    tbl_usb_disks = multicloud::make_table(QStringLiteral("tbl_usb_disks"),
                                           {{QStringLiteral("Disk / Etiket")},
                                            {QStringLiteral("Model & Tür"), QHeaderView::Stretch},
                                            {QStringLiteral("Bağlantı")},
                                            {QStringLiteral("Toplam Boyut")},
                                            {QStringLiteral("Boş Alan")},
                                            {QStringLiteral("Bağlama Noktası (Sağ Klik)"), QHeaderView::Stretch}},
                                           font);
    tbl_usb_disks->setMaximumHeight(125);
    // With this policy Qt emits customContextMenuRequested, which the next connection needs.
    tbl_usb_disks->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tbl_usb_disks, &QTableWidget::customContextMenuRequested, &page_,
                     [this](const QPoint& pos) { _on_usb_disk_context_menu(pos); });
    ul->addWidget(tbl_usb_disks);
    return usb_card;
}

void DisksCard::_refresh_external_disks_table()
{
    // On the GUI thread, as the window's start-up relies on: the scan gives up on `lsblk` after its time-out.
    fill_disks(window_.multicloud->scan_external_disks());
}

void DisksCard::fill_disks(std::vector<ExternalDiskInfo> disks)
{
    // The list is stored first and then read back from the window, because the parameter is empty
    // or unspecified after the move.
    window_._ext_disks = std::move(disks);
    const auto& list = window_._ext_disks;
    // Shrinking deletes surplus rows, and setItem below replaces and deletes the old cells, so no
    // clearing is needed before a rescan.
    tbl_usb_disks->setRowCount(static_cast<int>(list.size()));
    for (int row = 0; row < static_cast<int>(list.size()); ++row) {
        const ExternalDiskInfo& d = list[static_cast<std::size_t>(row)];
        // One flag picks both marker and colour: a removable sdb1 labelled YEDEK reads "◆ YEDEK
        // (sdb1)" in green, a fixed disk gets "◈" and blue.
        auto* first = new QTableWidgetItem((d.is_removable ? QStringLiteral("◆ ") : QStringLiteral("◈ ")) + d.label +
                                           QStringLiteral(" (") + d.name + QLatin1Char(')'));
        first->setForeground(QBrush(QColor(d.is_removable ? QStringLiteral("#34D399") : QStringLiteral("#6CB4FF"))));
        tbl_usb_disks->setItem(row, 0, first);
        tbl_usb_disks->setItem(row, 1, new QTableWidgetItem(d.model));
        tbl_usb_disks->setItem(row, 2, new QTableWidgetItem(d.transport));
        tbl_usb_disks->setItem(row, 3, new QTableWidgetItem(d.size_str));
        tbl_usb_disks->setItem(row, 4, new QTableWidgetItem(d.avail_str + QStringLiteral(" (Kullanım: ") + d.use_pct +
                                                            QLatin1Char(')')));
        tbl_usb_disks->setItem(row, 5, new QTableWidgetItem(d.mountpoint));
    }
}

void DisksCard::_on_usb_disk_context_menu(const QPoint& pos)
{
    // The row under the pointer is selected because the backup actions look up the selection again
    // instead of receiving a disk. A click on empty space leaves an earlier selection in place,
    // and the menu then concerns that row.
    if (QTableWidgetItem* item = tbl_usb_disks->itemAt(pos))
        tbl_usb_disks->selectRow(item->row());
    const int row = multicloud::selected_row(*tbl_usb_disks, window_._ext_disks.size());
    if (row < 0)
        return;
    // A copy, not a reference: menu.exec runs its own event loop, and a rescan during it would
    // replace the list and leave a reference dangling.
    const ExternalDiskInfo disk = window_._ext_disks[static_cast<std::size_t>(row)];

    QMenu menu(&window_);
    menu.setFont(reg_font(window_.font_family, 9));
    QAction* act_od2u = menu.addAction(plain_menu_text(QStringLiteral("OneDrive ('") + window_.current_remote_dir +
                                                       QStringLiteral("') -> '") + disk.label +
                                                       QStringLiteral("' Diskine Yedekle")));
    QAction* act_u2od =
        menu.addAction(plain_menu_text(QStringLiteral("'") + disk.label + QStringLiteral("' Diski -> OneDrive'a Yedekle")));
    menu.addSeparator();
    QAction* act_open = menu.addAction(
        plain_menu_text(QStringLiteral("▸ '") + disk.mountpoint + QStringLiteral("' Konumunu Gezginde Aç")));
    QObject::connect(act_od2u, &QAction::triggered, &page_, [this] { _on_usb_cross_backup(QString::fromUtf8(kToTarget)); });
    QObject::connect(act_u2od, &QAction::triggered, &page_,
                     [this] { _on_usb_cross_backup(QString::fromUtf8(kToOneDrive)); });
    // The mount point is captured by value, so this action opens the disk named in the menu
    // whatever the selection is by then.
    QObject::connect(act_open, &QAction::triggered, &page_, [this, mountpoint = disk.mountpoint] {
        window_._navigate_local(mountpoint);
        window_.nav_list->setCurrentRow(0);
    });
    // The position is relative to the table's viewport, hence the mapping from there. exec returns
    // once the menu closes, so the menu can live on the stack.
    menu.exec(tbl_usb_disks->viewport()->mapToGlobal(pos));
}

void DisksCard::_on_usb_cross_backup(const QString& direction)
{
    const auto& disks = window_._ext_disks;
    // Without a usable selection the first listed disk is taken; the request to pick one appears
    // just for an empty list.
    int row = multicloud::selected_row(*tbl_usb_disks, disks.size());
    if (row < 0) {
        if (disks.empty()) {
            show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Bilgi"),
                           QStringLiteral("Lütfen listeden bir USB bellek veya disk seçin."));
            return;
        }
        row = 0;
    }
    const ExternalDiskInfo disk = disks[static_cast<std::size_t>(row)];
    MultiCloudBridgeEngine* multicloud = window_.multicloud.get();
    // The values after AsyncOptions are the worker's leading parameters in order: target, OneDrive
    // folder, subfolder, direction. They are worked out here on the GUI thread, so the worker
    // touches no widget or window field, just the engine pointer, which must outlive the run.
    window_._run_async(
        [multicloud](const MultiCloudTarget& target, const QString& onedrive_folder, const QString& subfolder,
                     const QString& dir, const ProgressCallback& progress_cb) {
            return multicloud->run_cross_backup(target, onedrive_folder, subfolder, dir, progress_cb);
        },
        [this](const MessageResult& res) { cross_backup_done(res); },
        QStringLiteral("OneDrive ↔ '") + disk.label + QStringLiteral("' çapraz yedekleme yürütülüyor..."),
        AsyncOptions(&page_, true), usb_target_for(disk), window_.current_remote_dir, usb_subfolder_for(direction),
        direction);
}

// Back on the window's side, the outcome goes to the status line and a box. The history table is
// refreshed after a failure as well as after a success.
void DisksCard::cross_backup_done(const MessageResult& res)
{
    const QString message = res.ok() ? res.value() : res.error();
    window_.lbl_status->setText(multicloud::outcome_text(res.ok(), message));
    window_._refresh_transfer_history_table();
    if (res.ok())
        show_plain_box(&window_, QMessageBox::Information, QStringLiteral("USB / Disk Çapraz Yedekleme Tamamlandı"), message);
    else
        show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Çapraz Yedekleme Hatası"), message);
}

}  // namespace vev
