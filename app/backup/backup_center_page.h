#pragma once

#include "app/backup/backup_scheduler.h"
#include "cloud_engine/records/backup_profile.h"

#include <QString>
#include <QWidget>

class QPoint;
class QTableWidget;

namespace vev {

class BackupProfileForm;
class RozEdereZerodo;

// The backup center page (navigation row 2): the new-profile card, the three run/delete buttons and the
// profiles table. Row r of `tbl_backups` is entry r of the window's `_backup_profiles`.
class BackupCenterPage : public QWidget {
    Q_OBJECT

public:
    explicit BackupCenterPage(RozEdereZerodo& window);

    // Reloads the store into the window's `_backup_profiles` and rebuilds every row.
    void _refresh_backup_profiles_table();

    // Adding and deleting, on the GUI thread, each one locked read-modify-write of the store.
    void _on_add_backup_profile();
    void _on_delete_selected_backup_profile();

    // Runs: any profile (stored or not, e.g. the explorer's quick sync), the selected one, all of them.
    void _execute_backup_profile(const BackupProfile& prof);
    void _on_run_selected_backup_profile();
    void _on_run_all_backup_profiles();

    // `pos` in the viewport's coordinates of the table.
    void _on_backup_context_menu(const QPoint& pos);

    void _check_scheduled_backups();

    // "Her 30 dk", "Manuel (Medya)", …
    static QString schedule_text(const BackupProfile& profile);
    static QString direction_label(const QString& direction);

    BackupProfileForm* form = nullptr;
    QTableWidget* tbl_backups = nullptr;
    BackupScheduler scheduler;

private:
    // The row of the table's current item when it is also visibly selected and inside the list; else -1.
    int selected_profile_row() const;
    // Shows a moved-aside state file in the status line; `text` is the status line's own text, if any.
    void set_status_with_notice(const QString& text);

    RozEdereZerodo& window_;
};

}  // namespace vev
