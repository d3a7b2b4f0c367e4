// The targets table's right-click menu: listing, both cross backups, deletion.
#include "app/multicloud/multicloud_widgets_p.h"
#include "app/multicloud/targets_card.h"
#include "app/window/plain_text_widgets.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_fonts.h"

#include <QAction>
#include <QMenu>
#include <QTableWidget>

namespace vev {

void TargetsCard::_on_mc_target_context_menu(const QPoint& pos)
{
    if (QTableWidgetItem* item = tbl_mc_targets->itemAt(pos))
        tbl_mc_targets->selectRow(item->row());
    const int row = multicloud::selected_row(*tbl_mc_targets, window_._mc_targets.size());
    if (row < 0)
        return;
    const QString name = window_._mc_targets[static_cast<std::size_t>(row)].name;

    QMenu menu(&window_);
    menu.setFont(reg_font(window_.font_family, 9));
    QAction* act_list =
        menu.addAction(plain_menu_text(QStringLiteral("▸ '") + name + QStringLiteral("' Dosyalarını Listele")));
    QAction* act_od2t = menu.addAction(plain_menu_text(QStringLiteral("OneDrive ('") + window_.current_remote_dir +
                                                       QStringLiteral("') -> '") + name +
                                                       QStringLiteral("' Hedefine Yedekle")));
    QAction* act_t2od = menu.addAction(
        plain_menu_text(QStringLiteral("⇄ '") + name + QStringLiteral("' Hedefinden ➔ OneDrive'a Yedekle")));
    menu.addSeparator();
    QAction* act_del = menu.addAction(QStringLiteral("⊖ Bu Hedefi Sil"));
    QObject::connect(act_list, &QAction::triggered, &page_, [this] { _on_browse_selected_mc_target(); });
    QObject::connect(act_od2t, &QAction::triggered, &page_,
                     [this] { _on_run_mc_cross_backup(QStringLiteral("onedrive_to_target")); });
    QObject::connect(act_t2od, &QAction::triggered, &page_,
                     [this] { _on_run_mc_cross_backup(QStringLiteral("target_to_onedrive")); });
    QObject::connect(act_del, &QAction::triggered, &page_, [this] { _on_delete_selected_mc_target(); });
    menu.exec(tbl_mc_targets->viewport()->mapToGlobal(pos));
}

}  // namespace vev
