#pragma once

#include <QWidget>

namespace vev {

class RozEdereZerodo;

// The backup center page (navigation row 2); for now an empty frame.
class BackupCenterPage : public QWidget {
    Q_OBJECT

public:
    explicit BackupCenterPage(RozEdereZerodo& window);

    // Filled in with the backup center: the profiles table and the scheduler tick.
    void _refresh_backup_profiles_table();
    void _check_scheduled_backups();

private:
    RozEdereZerodo& window_;
};

}  // namespace vev
