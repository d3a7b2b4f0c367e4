// The selected target's folders in tbl_mc_files: its root on selection, deeper by double click.
#include "app/multicloud/multicloud_widgets_p.h"
#include "app/multicloud/targets_card.h"
#include "app/window/roz_edere_zerodo.h"
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"
#include "cloud_engine/core/number_format.h"

#include <QLabel>
#include <QTableWidget>

namespace vev {

namespace {

bool is_root(const QString& path) { return path.isEmpty() || path == QStringLiteral("/"); }

QString parent_path(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const int cut = p.lastIndexOf(QLatin1Char('/'));
    return cut <= 0 ? QStringLiteral("/") : p.left(cut);
}

// Below the root the first row leads one folder up.
int first_entry_row(const QString& browsed_path) { return is_root(browsed_path) ? 0 : 1; }

}  // namespace

void TargetsCard::_on_browse_selected_mc_target()
{
    const int row = multicloud::selected_row(*tbl_mc_targets, window_._mc_targets.size());
    if (row < 0)
        return;
    list_target_folder(window_._mc_targets[static_cast<std::size_t>(row)], QStringLiteral("/"));
}

void TargetsCard::_on_mc_file_double_clicked(int row)
{
    if (browsed_path_.isEmpty() || row < 0)
        return;
    const int offset = first_entry_row(browsed_path_);
    if (row < offset) {
        list_target_folder(browsed_target_, parent_path(browsed_path_));
        return;
    }
    const auto index = static_cast<std::size_t>(row - offset);
    if (index >= window_._mc_target_files.size())
        return;
    const TargetFileItem& entry = window_._mc_target_files[index];
    if (entry.is_folder)
        list_target_folder(browsed_target_, entry.path);
}

void TargetsCard::list_target_folder(const MultiCloudTarget& target, const QString& path)
{
    const bool root = is_root(path);
    const QString where = target.name + QStringLiteral("' (") + target.provider_label() + QStringLiteral(") ");
    MultiCloudBridgeEngine* multicloud = window_.multicloud.get();
    window_._run_async(
        [multicloud](const MultiCloudTarget& t, const QString& p) { return multicloud->list_target_directory(t, p); },
        [this, target, path, root](const TargetListing& res) {
            if (!res.ok()) {
                window_.lbl_status->setText(QStringLiteral("⚠ ") + without_target_secret(res.error(), target));
                return;
            }
            window_._mc_target_files = res.value();
            browsed_target_ = target;
            browsed_path_ = root ? QStringLiteral("/") : path;
            const auto& files = window_._mc_target_files;
            const int offset = first_entry_row(browsed_path_);
            tbl_mc_files->setRowCount(static_cast<int>(files.size()) + offset);
            if (offset > 0) {
                tbl_mc_files->setItem(0, 0, new QTableWidgetItem(QStringLiteral("▴ ..")));
                tbl_mc_files->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Üst Klasör")));
                tbl_mc_files->setItem(0, 2, new QTableWidgetItem(QString()));
                tbl_mc_files->setItem(0, 3, new QTableWidgetItem(QString()));
            }
            for (int i = 0; i < static_cast<int>(files.size()); ++i) {
                const TargetFileItem& f = files[static_cast<std::size_t>(i)];
                const int r = i + offset;
                tbl_mc_files->setItem(
                    r, 0, new QTableWidgetItem((f.is_folder ? QStringLiteral("▸ ") : QStringLiteral("• ")) + f.name));
                tbl_mc_files->setItem(r, 1, new QTableWidgetItem(f.is_folder ? QStringLiteral("Klasör") : QStringLiteral("Dosya")));
                tbl_mc_files->setItem(r, 2, new QTableWidgetItem(f.size_human()));
                tbl_mc_files->setItem(r, 3, new QTableWidgetItem(f.modified_str));
            }
            const QString count = format_integer_q(static_cast<std::int64_t>(files.size()));
            window_.lbl_status->setText(
                root ? QStringLiteral("✓ '") + target.name + QStringLiteral("' üzerinde ") + count +
                           QStringLiteral(" öğe listelendi.")
                     : QStringLiteral("✓ '") + target.name + QStringLiteral("' üzerinde '") + path +
                           QStringLiteral("' klasöründe ") + count + QStringLiteral(" öğe listelendi."));
        },
        root ? QStringLiteral("'") + where + QStringLiteral("dosyaları listeleniyor...")
             : QStringLiteral("'") + where + QStringLiteral("'") + path + QStringLiteral("' klasörü listeleniyor..."),
        // The newest listing wins: an older one arriving late would show a folder the user has left.
        AsyncOptions(&page_, ListingKind(QStringLiteral("mc_target_files"))), target, path);
}

}  // namespace vev
