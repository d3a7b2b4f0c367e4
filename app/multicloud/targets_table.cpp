// The stored targets in their table, and the deletion of one.
#include "app/multicloud/multicloud_widgets_p.h"
#include "app/multicloud/targets_card.h"
#include "app/window/plain_text_widgets.h"
#include "app/window/roz_edere_zerodo.h"
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

#include <QBrush>
#include <QColor>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>
#include <exception>

namespace vev {

namespace {

bool same_target(const MultiCloudTarget& a, const MultiCloudTarget& b)
{
    return a.id == b.id && a.name == b.name && a.provider == b.provider && a.host_or_path == b.host_or_path &&
           a.username == b.username;
}

// The stored target the row showed: by id in the list just read, so a target added meanwhile stays. A
// hand-edited file may repeat an id; then the one that also shows the same fields.
std::vector<MultiCloudTarget>::iterator stored_match(std::vector<MultiCloudTarget>& stored, const MultiCloudTarget& shown)
{
    const auto exact = std::find_if(stored.begin(), stored.end(), [&](const MultiCloudTarget& t) { return same_target(t, shown); });
    if (exact != stored.end())
        return exact;
    return std::find_if(stored.begin(), stored.end(), [&](const MultiCloudTarget& t) { return t.id == shown.id; });
}

}  // namespace

void TargetsCard::_refresh_multicloud_targets_table()
{
    window_._mc_targets = window_.multicloud->load_targets();
    fill_targets_table();
    // A set-aside file or an unreachable credential store is worth a line; otherwise the line stays.
    const QString notice = window_.multicloud->take_notice();
    if (!notice.isEmpty() && window_.lbl_status)
        window_.lbl_status->setText(notice);
}

void TargetsCard::fill_targets_table()
{
    const auto& targets = window_._mc_targets;
    tbl_mc_targets->setRowCount(static_cast<int>(targets.size()));
    for (int row = 0; row < static_cast<int>(targets.size()); ++row) {
        const MultiCloudTarget& t = targets[static_cast<std::size_t>(row)];
        tbl_mc_targets->setItem(row, 0, new QTableWidgetItem(t.name));
        auto* provider = new QTableWidgetItem(t.provider_label());
        provider->setForeground(QBrush(QColor(QStringLiteral("#A78BFA"))));
        tbl_mc_targets->setItem(row, 1, provider);
        // An address typed as "scheme://user:password@host" keeps its password off the screen.
        tbl_mc_targets->setItem(row, 2, new QTableWidgetItem(without_url_passwords(t.host_or_path)));
        tbl_mc_targets->setItem(row, 3, new QTableWidgetItem(t.username.isEmpty() ? QStringLiteral("—") : t.username));
    }
}

void TargetsCard::show_with_notice(const QString& text)
{
    const QString notice = window_.multicloud->take_notice();
    window_.lbl_status->setText(notice.isEmpty() ? text : text + QLatin1Char(' ') + notice);
}

void TargetsCard::_on_delete_selected_mc_target()
{
    const int row = multicloud::selected_row(*tbl_mc_targets, window_._mc_targets.size());
    if (row < 0)
        return;
    const MultiCloudTarget shown = window_._mc_targets[static_cast<std::size_t>(row)];
    // The target and its stored password go for good: one slip of the mouse must not do that.
    if (!ask_plain_yes_no(&window_, QStringLiteral("Hedefi Sil"),
                          QStringLiteral("'") + shown.name +
                              QStringLiteral("' hedefi ve kayıtlı parolası silinsin mi? Bu işlem geri alınamaz.")))
        return;

    std::vector<MultiCloudTarget> stored = window_.multicloud->load_targets();
    const auto match = stored_match(stored, shown);
    QString outcome = QStringLiteral("✓ Seçili çoklu bulut/sunucu hedefi silindi.");
    if (match != stored.end()) {
        stored.erase(match);
        try {
            window_.multicloud->save_targets(stored);
        } catch (const std::exception& e) {
            outcome = QStringLiteral("⚠ Hedef silinemedi: ") + QString::fromStdString(e.what());
        }
    }
    tbl_mc_files->setRowCount(0);
    browsed_path_.clear();
    window_._mc_targets = window_.multicloud->load_targets();
    fill_targets_table();
    show_with_notice(outcome);
}

}  // namespace vev
