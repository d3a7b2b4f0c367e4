#pragma once

#include "cloud_engine/core/result.h"
#include "cloud_engine/drive/cloud_item.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPoint;
class QTableWidget;

namespace vev {

class MediaTransfers;
class RozEdereZerodo;

// The photo and video gallery page (navigation row 1): a toolbar, the media table and a preview card.
// The records behind the rows are the window's `_media_items`; single items travel through the
// window's shared file interface, the uploads and the backup of everything through `transfers`.
class GalleryPage : public QWidget {
    Q_OBJECT

public:
    explicit GalleryPage(RozEdereZerodo& window);

    // Lists the photos and videos of the folder the explorer shows; only the latest listing is shown.
    void _on_load_media_gallery(const QString& media_filter = QStringLiteral("all"));
    // Details of the selected medium at once, its large thumbnail from a worker.
    void _on_media_selection_changed();

    // Act on the selected row; without one they do nothing.
    void _on_open_selected_media();
    void _on_download_selected_media();
    void _on_media_context_menu(const QPoint& pos);

    void _on_upload_media_files_dialog();
    void _on_backup_all_cloud_media_to_pc();

    // The row the actions take: inside `_media_items`, current and visibly selected; else -1.
    int selected_media_row() const;

    QTableWidget* tbl_media = nullptr;
    QLabel* lbl_media_preview_img = nullptr;
    QLabel* lbl_media_meta = nullptr;
    MediaTransfers* transfers = nullptr;

private:
    void listing_done(quint64 serial, Result<std::vector<CloudItem>> res);
    void fill_media_table();
    void thumbnail_done(quint64 serial, const CloudItem& item, const std::optional<QString>& thumb_path);
    void clear_media_list();

    RozEdereZerodo& window_;
    quint64 listing_serial_ = 0;    // raised by every listing; older answers are dropped
    quint64 thumbnail_serial_ = 0;  // raised by every accepted selection; so is an older picture
};

}  // namespace vev
