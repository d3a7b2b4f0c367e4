// Cross backup between the explorer's OneDrive folder and the selected target's root.
#include "app/multicloud/multicloud_widgets_p.h"
#include "app/multicloud/targets_card.h"
#include "app/window/plain_text_widgets.h"
#include "app/window/roz_edere_zerodo.h"
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

#include <QLabel>
#include <QTableWidget>

namespace vev {

void TargetsCard::_on_run_mc_cross_backup(const QString& direction)
{
    const int row = multicloud::selected_row(*tbl_mc_targets, window_._mc_targets.size());
    if (row < 0) {
        show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Bilgi"),
                       QStringLiteral("Lütfen sol tablodan bir bulut veya sunucu hedefi seçin."));
        return;
    }
    // A copy: the run goes on with it even when the target is deleted meanwhile.
    const MultiCloudTarget target = window_._mc_targets[static_cast<std::size_t>(row)];
    MultiCloudBridgeEngine* multicloud = window_.multicloud.get();
    window_._run_async(
        [multicloud](const MultiCloudTarget& t, const QString& onedrive_folder, const QString& subfolder,
                     const QString& dir, const ProgressCallback& progress_cb) {
            return multicloud->run_cross_backup(t, onedrive_folder, subfolder, dir, progress_cb);
        },
        [this, target, direction](const MessageResult& res) {
            const QString message = without_target_secret(res.ok() ? res.value() : res.error(), target);
            window_.lbl_status->setText(multicloud::outcome_text(res.ok(), message));
            window_._refresh_transfer_history_table();
            // The side that received the copies, as it is now.
            if (direction == QLatin1String("onedrive_to_target"))
                _on_browse_selected_mc_target();
            else
                window_._navigate_remote(window_.current_remote_dir);
            if (res.ok())
                show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Çoklu Zozod Çapraz Yedekleme"), message);
            else
                show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Çapraz Yedekleme Hatası"), message);
        },
        QStringLiteral("OneDrive ↔ '") + target.name + QStringLiteral("' çapraz yedekleme yürütülüyor..."),
        AsyncOptions(&page_, true), target, window_.current_remote_dir, QStringLiteral("/"), direction);
}

}  // namespace vev
