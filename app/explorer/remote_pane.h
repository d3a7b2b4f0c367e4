#pragma once

#include "cloud_engine/core/result.h"
#include "cloud_engine/drive/cloud_item.h"

#include <QFrame>
#include <QString>

#include <vector>

class QLineEdit;
class QPoint;
class QTableWidget;

namespace vev {

class ExplorerPage;
class RozEdereZerodo;

// The explorer's OneDrive card: one OneDrive folder, listed on a worker. The folder shown and the records
// behind the rows are the window's `current_remote_dir` and `_remote_items`.
class RemotePane : public QFrame {
    Q_OBJECT

public:
    RemotePane(RozEdereZerodo& window, ExplorerPage& page);

    // Sets the folder (normal form) at once and lists it in the background; only the answer of the
    // latest navigation is shown.
    void _navigate_remote(const QString& remote_path);
    // The same listing after an item change or an upload, which keeps that action's outcome line in the
    // status line: a "⚠ " outcome stays whatever the listing says, a "✓ " one gives way only to the
    // listing's own failure or sign-in hint.
    void relist_after_action(const QString& remote_path, const QString& outcome);
    void _populate_remote_table(std::vector<CloudItem> items);
    // Sign-out: no rows, no records, and no answer of a listing still under way.
    void clear_after_sign_out();
    void _on_remote_up();

    // The menu and the double-click act on the accepted current row; new folder asks for a name.
    void _on_remote_context_menu(const QPoint& pos);
    void _on_remote_double_clicked();
    void _on_create_remote_folder();

    QLineEdit* inp_remote_path = nullptr;
    QTableWidget* tbl_remote = nullptr;

protected:
    // Row tool tips are shown as plain text, whatever the names in them look like.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start_listing(const QString& remote_path, const QString& outcome);
    void listing_done(quint64 serial, const QString& outcome, Result<std::vector<CloudItem>> res);

    RozEdereZerodo& window_;
    ExplorerPage& page_;
    quint64 listing_serial_ = 0;  // raised by every navigation; older answers are dropped
};

}  // namespace vev
