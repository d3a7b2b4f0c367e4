#pragma once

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

    QComboBox* cmb_mc_provider = nullptr;
    QLineEdit* inp_mc_name = nullptr;
    QLineEdit* inp_mc_host = nullptr;
    QLineEdit* inp_mc_user = nullptr;
    QLineEdit* inp_mc_secret = nullptr;
    QTableWidget* tbl_mc_targets = nullptr;
    QTableWidget* tbl_mc_files = nullptr;

private:
    RozEdereZerodo& window_;
    QWidget& page_;
};

}  // namespace vev
