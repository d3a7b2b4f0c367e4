/*
 * Shows the transfer history in a six-column table and colours the direction and status cells by
 * their text. The constructor only builds the empty table; rows appear once the refresh method
 * runs, from the button wired here or from other code. A refresh reads the whole history and
 * replaces the cells, so the table is the only place the page shows or holds that data.
 */
#include "app/backup/transfer_history_page.h"

#include "app/backup/backup_widgets_p.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_fonts.h"
#include "cloud_engine/onedrive_engine.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vev {

TransferHistoryPage::TransferHistoryPage(RozEdereZerodo& window) : QWidget(nullptr), window_(window)
{
    setObjectName(QStringLiteral("page_transfer_history"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(8);

    auto* title_row = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("OneDrive ↔ Bilgisayar Transfer ve Yedekleme Günlüğü"));
    title->setObjectName(QStringLiteral("lbl_history_title"));
    title->setFont(reg_font(window_.font_family, 10));
    title->setStyleSheet(QStringLiteral("color: #6CB4FF;"));
    title_row->addWidget(title, 1);
    auto* btn_refresh = new QPushButton(QStringLiteral("↻ Kayıtları Yenile"));
    btn_refresh->setObjectName(QStringLiteral("btn_history_refresh"));
    btn_refresh->setCursor(Qt::PointingHandCursor);
    connect(btn_refresh, &QPushButton::clicked, this, [this] { _refresh_transfer_history_table(); });
    title_row->addWidget(btn_refresh);
    layout->addLayout(title_row);

    // The six columns must stay in step with the header labels and with the column numbers used in
    // the refresh.
    tbl_history = new QTableWidget(0, 6);
    tbl_history->setObjectName(QStringLiteral("tbl_history"));
    tbl_history->verticalHeader()->setVisible(false);
    tbl_history->setHorizontalHeaderLabels({QStringLiteral("Tarih / Saat"), QStringLiteral("İşlem Yönü"),
                                            QStringLiteral("Dosya / Profil Adı"), QStringLiteral("Boyut / Adet"),
                                            QStringLiteral("Durum"), QStringLiteral("Hedef Konum / Detay")});
    // Name and detail vary most in length, so these two columns share the spare width while the
    // others keep their own.
    tbl_history->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    tbl_history->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
    tbl_history->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_history->setFont(reg_font(window_.font_family, 9));
    layout->addWidget(tbl_history, 1);
}

QColor TransferHistoryPage::direction_colour(const QString& direction)
{
    if (direction.contains(QChar(0x2191)))
        return backup::GREEN;
    // Only the exact arrow character counts. A combined arrow such as "↔" is a different
    // character, matches neither test and ends up purple.
    if (direction.contains(QChar(0x2193)))
        return backup::BLUE;
    return backup::PURPLE;
}

QColor TransferHistoryPage::status_colour(const QString& status)
{
    // The whole text is compared, case included, so an empty status or one with a trailing blank
    // turns red.
    return status == QStringLiteral("Başarılı") ? backup::GREEN : backup::RED;
}

void TransferHistoryPage::_refresh_transfer_history_table()
{
    // The read is synchronous and the cells are changed right after it, so call this on the GUI
    // thread.
    const std::vector<TransferRecord> records = OneDriveEngine::load_transfer_history();
    // Cells can only be set in rows that exist, so the count comes first. Going from 10 records to
    // 7 drops the last three rows with their items; an empty history leaves just the headers.
    tbl_history->setRowCount(static_cast<int>(records.size()));
    int r = 0;
    for (const TransferRecord& rec : records) {
        // The table takes ownership of the new item and deletes the one it replaces, so repeated
        // refreshes do not pile up items. Sorting stays off; if it were on, a row could move while
        // it is being filled.
        tbl_history->setItem(r, 0, new QTableWidgetItem(rec.timestamp));
        auto* direction = new QTableWidgetItem(rec.direction);
        direction->setForeground(direction_colour(rec.direction));
        tbl_history->setItem(r, 1, direction);
        tbl_history->setItem(r, 2, new QTableWidgetItem(rec.filename));
        tbl_history->setItem(r, 3, new QTableWidgetItem(rec.size_str));
        auto* status = new QTableWidgetItem(rec.status);
        status->setForeground(status_colour(rec.status));
        tbl_history->setItem(r, 4, status);
        tbl_history->setItem(r, 5, new QTableWidgetItem(rec.detail));
        ++r;
    }
}

}  // namespace vev
