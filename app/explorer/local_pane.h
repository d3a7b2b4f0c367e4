#pragma once

#include <QFrame>
#include <QString>

class QLineEdit;
class QPoint;
class QTableWidget;

namespace vev {

class ExplorerPage;
class RozEdereZerodo;

// The explorer's local card: one folder of the computer, its path field, quick buttons and table.
// The folder shown and the paths behind the rows are the window's `current_local_dir` and `_local_entries`.
// Everything here runs on the GUI thread and reads the disk directly.
class LocalPane : public QFrame {
    Q_OBJECT

public:
    LocalPane(RozEdereZerodo& window, ExplorerPage& page);

    // The one way to change the folder shown: "~", relative and link paths are resolved first; a target
    // that is not an existing folder only sets the status line.
    void _navigate_local(const QString& target_dir);
    // Lists `current_local_dir` again, all or nothing.
    void _refresh_local_files();
    void _on_local_up();
    void _on_browse_local_dir();

    void _open_local_path(const QString& p);
    void _on_local_double_clicked();
    void _on_local_context_menu(const QPoint& pos);
    void _on_create_local_folder();

    QLineEdit* inp_local_path = nullptr;
    QTableWidget* tbl_local = nullptr;

private:
    RozEdereZerodo& window_;
    ExplorerPage& page_;
};

}  // namespace vev
