// What the gallery does with one listed medium: open or play it, download it, and the table's menu.
#include "app/gallery/gallery_page.h"

#include "app/gallery/media_texts.h"
#include "app/window/plain_text_widgets.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_fonts.h"

#include <QDir>
#include <QMenu>
#include <QTableWidget>

namespace vev {

void GalleryPage::_on_open_selected_media()
{
    const int row = selected_media_row();
    if (row < 0)
        return;
    window_._open_cloud_item(window_._media_items.at(std::size_t(row)));
}

void GalleryPage::_on_download_selected_media()
{
    const int row = selected_media_row();
    if (row < 0)
        return;
    const CloudItem item = window_._media_items.at(std::size_t(row));
    // Literally these folders under home, as the user's file manager names them; the download makes them.
    const QString folder = QDir::homePath() + (item.category == gallery::PHOTO_CATEGORY ? QStringLiteral("/Pictures")
                                                                                        : QStringLiteral("/Videos"));
    window_._download_specific_remote_item(item, folder);
}

void GalleryPage::_on_media_context_menu(const QPoint& pos)
{
    if (QTableWidgetItem* cell = tbl_media->itemAt(pos))
        tbl_media->selectRow(cell->row());
    const int row = selected_media_row();
    if (row < 0)
        return;
    // Entries 3 and 4 act on this copy, even when a listing refills the table while the menu is open.
    const CloudItem item = window_._media_items.at(std::size_t(row));

    QMenu menu(&window_);
    menu.setObjectName(QStringLiteral("menu_media"));
    menu.setFont(reg_font(window_.font_family, 9));
    auto add = [&menu](const char* object_name, const QString& text) {
        QAction* action = menu.addAction(text);
        action->setObjectName(QLatin1String(object_name));
        return action;
    };
    QAction* act_open = add("act_media_open", QStringLiteral("▸ '") + plain_menu_text(item.name) + QStringLiteral("' Aç / Oynat"));
    connect(act_open, &QAction::triggered, this, [this] { _on_open_selected_media(); });
    QAction* act_dl = add("act_media_dl", QStringLiteral("← Bilgisayarın Resimler/Videolar Klasörüne İndir"));
    connect(act_dl, &QAction::triggered, this, [this] { _on_download_selected_media(); });
    QAction* act_dl_custom = add("act_media_dl_custom", QStringLiteral("↓ Farklı Klasöre Yedekle..."));
    connect(act_dl_custom, &QAction::triggered, this, [this, item] { window_._download_remote_to_custom_dir(item); });
    QAction* act_share = add("act_media_share", QStringLiteral("✦ Paylaşım Bağlantısı Oluştur"));
    connect(act_share, &QAction::triggered, this, [this, item] { window_._on_share_remote_item(item); });

    menu.exec(tbl_media->viewport()->mapToGlobal(pos));
}

}  // namespace vev
