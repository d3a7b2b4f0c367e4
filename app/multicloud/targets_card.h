#pragma once

#include "bridge_engine/records/multi_cloud_target.h"

#include <QString>

class QComboBox;
class QFrame;
class QLineEdit;
class QPoint;
class QTableWidget;
class QWidget;

namespace vev {

class RozEdereZerodo;

// The multi-cloud page's third card: the form for a new target, the stored targets beside the listing
// of the selected one, and the actions on it.
class TargetsCard {
public:
    TargetsCard(RozEdereZerodo& window, QWidget& page);

    QFrame* build();

    void _refresh_multicloud_targets_table();
    void _on_add_multicloud_target();
    // Also every selection change of the targets table.
    void _on_browse_selected_mc_target();
    void _on_run_mc_cross_backup(const QString& direction);
    void _on_delete_selected_mc_target();
    void _on_mc_target_context_menu(const QPoint& pos);
    // A double click in the listing: into a folder, or up from the first row.
    void _on_mc_file_double_clicked(int row);

    QComboBox* cmb_mc_provider = nullptr;
    QLineEdit* inp_mc_name = nullptr;
    QLineEdit* inp_mc_host = nullptr;
    QLineEdit* inp_mc_user = nullptr;
    QLineEdit* inp_mc_secret = nullptr;
    QTableWidget* tbl_mc_targets = nullptr;
    QTableWidget* tbl_mc_files = nullptr;

private:
    void fill_targets_table();
    void list_target_folder(const MultiCloudTarget& target, const QString& path);
    void show_with_notice(const QString& text);

    RozEdereZerodo& window_;
    QWidget& page_;
    // The target and folder that tbl_mc_files shows, once a listing has arrived.
    MultiCloudTarget browsed_target_{{}, {}, {}, {}};
    QString browsed_path_;
};

}  // namespace vev
