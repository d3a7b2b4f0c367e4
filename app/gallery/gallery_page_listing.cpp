// The gallery's listing and the preview of the selected medium.
#include "app/gallery/gallery_page.h"

#include "app/gallery/media_texts.h"
#include "app/window/plain_text_widgets.h"
#include "app/window/roz_edere_zerodo.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/onedrive_engine.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QTableWidget>

namespace vev {

void GalleryPage::_on_load_media_gallery(const QString& media_filter)
{
    OneDriveEngine* engine = window_.engine.get();
    // Returns before the serial is raised, so nothing about the present list changes. Navigation
    // rows count from 0, so row 4 is the fifth entry, the account page where the user can sign in.
    if (!engine->is_authenticated()) {
        show_plain_box(&window_, QMessageBox::Information, QStringLiteral("OneDrive Bağlantısı"),
                       QStringLiteral("Fotoğraf ve videolarınızı görmek için lütfen önce OneDrive hesabınızı bağlayın."));
        window_.nav_list->setCurrentRow(4);
        return;
    }
    // Example: "all" takes serial 1 and a quick click on "video" takes 2. If the answer for "all"
    // arrives last, its 1 no longer matches and the videos stay on show.
    const quint64 serial = ++listing_serial_;
    window_._run_async(
        [engine](const QString& filter, const QString& folder) { return engine->list_media_items(filter, folder); },
        [this, serial](Result<std::vector<CloudItem>> res) { listing_done(serial, std::move(res)); },
        QStringLiteral("OneDrive üzerindeki fotoğraf ve videolar taranıyor..."), this, media_filter,
        window_.current_remote_dir);
}

void GalleryPage::listing_done(quint64 serial, Result<std::vector<CloudItem>> res)
{
    // Only the answer of the latest listing is shown, whatever order they arrive in.
    if (serial != listing_serial_)
        return;
    // A failed scan leaves the earlier records and rows in place, still matching each other.
    if (!res.ok()) {
        window_.lbl_status->setText(QStringLiteral("⚠ Medya tarama hatası: ") + res.error());
        return;
    }
    // The records have to be in the window before the table is filled, because fill_media_table
    // reads them from there.
    window_._media_items = std::move(res).value();
    fill_media_table();
    window_.lbl_status->setText(QStringLiteral("✓ OneDrive üzerinde ") +
                                format_unsigned_q(window_._media_items.size()) +
                                QStringLiteral(" medya dosyası (fotoğraf/video) bulundu."));
}

void GalleryPage::fill_media_table()
{
    const std::vector<CloudItem>& items = window_._media_items;
    // A row number now names another record: no row stays chosen for the actions. The preview keeps
    // what it shows until the next selection.
    tbl_media->clearSelection();
    // Clearing the selection alone would leave a current row behind, which a later selection check
    // could pair with a different record.
    tbl_media->setCurrentCell(-1, -1);
    // Stops repainting while the cells are set one by one. There must be no return before updates
    // are turned on again below, or the table would stay frozen.
    tbl_media->setUpdatesEnabled(false);
    tbl_media->setRowCount(int(items.size()));
    for (int r = 0; r < int(items.size()); ++r) {
        const CloudItem& it = items[std::size_t(r)];
        // Kept in a variable only to set its colour. The table takes ownership of each cell passed
        // to setItem and deletes the one it replaces.
        auto* kind = new QTableWidgetItem(it.category);
        kind->setForeground(gallery::kind_colour(it));
        tbl_media->setItem(r, 0, new QTableWidgetItem(gallery::name_cell(it)));
        tbl_media->setItem(r, 1, kind);
        tbl_media->setItem(r, 2, new QTableWidgetItem(gallery::size_cell(it)));
        tbl_media->setItem(r, 3, new QTableWidgetItem(it.modified_str));
        tbl_media->setItem(r, 4, new QTableWidgetItem(it.path));
    }
    tbl_media->resizeColumnsToContents();
    tbl_media->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tbl_media->setUpdatesEnabled(true);
}

void GalleryPage::_on_media_selection_changed()
{
    const int row = selected_media_row();
    if (row < 0)
        return;
    // A copy, because the answer for the thumbnail comes later and `_media_items` may have been
    // replaced by then.
    const CloudItem item = window_._media_items.at(std::size_t(row));
    lbl_media_meta->setText(gallery::meta_text(item));
    // A QLabel shows either a picture or a text, and setting one removes the other. The old
    // picture therefore goes first; in the opposite order the loading text would be wiped.
    lbl_media_preview_img->setPixmap(QPixmap());
    lbl_media_preview_img->setText(QStringLiteral("Küçük resim (Thumbnail) yükleniyor..."));

    const quint64 serial = ++thumbnail_serial_;
    OneDriveEngine* engine = window_.engine.get();
    window_._run_async(
        [engine](const CloudItem& it, bool large) { return engine->fetch_thumbnail_cached(it, large); },
        [this, serial, item](std::optional<QString> thumb_path) { thumbnail_done(serial, item, thumb_path); },
        QLatin1Char('\'') + item.name + QStringLiteral("' önizlemesi getiriliyor..."), this, item, true);
}

void GalleryPage::thumbnail_done(quint64 serial, const CloudItem& item, const std::optional<QString>& thumb_path)
{
    // A picture of an item the user has moved away from never covers the one now selected.
    if (serial != thumbnail_serial_)
        return;
    // A picture is shown only if a path came back, it names an existing file and Qt can decode it.
    // If one of these fails, the fallback text below replaces the loading message.
    if (thumb_path && QFileInfo(*thumb_path).isFile()) {
        const QPixmap picture(*thumb_path);
        if (!picture.isNull()) {
            // Fits the picture into 320 by 250 without distorting it: 800 by 600 becomes 320 by
            // 240, as the width reaches its limit first.
            lbl_media_preview_img->setPixmap(picture.scaled(320, 250, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            return;
        }
    }
    lbl_media_preview_img->setText(gallery::preview_fallback_text(item));
}

int GalleryPage::selected_media_row() const
{
    // The table and the records are checked against each other: with 3 records, rows 0 to 2 pass,
    // while 3 or the -1 of an empty table gives -1.
    const int row = tbl_media->currentRow();
    if (row < 0 || row >= int(window_._media_items.size()))
        return -1;
    const QItemSelectionModel* selection = tbl_media->selectionModel();
    // The current row need not be selected: a Ctrl-click can deselect a row and leave it current.
    // Such a row gives -1, so nothing acts on an item that is not highlighted.
    return selection && selection->isRowSelected(row, QModelIndex()) ? row : -1;
}

}  // namespace vev
