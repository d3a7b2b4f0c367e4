/*
 * Hands the first profile in list order whose interval has elapsed to the window's asynchronous
 * runner. The profile list and the start times are read from the window, and the start is stamped
 * before the launch. The completion step reloads both tables, then shows a state file notice if
 * there is one.
 */
#include "app/backup/backup_scheduler.h"

#include "app/window/roz_edere_zerodo.h"
#include "cloud_engine/onedrive_engine.h"

#include <QDateTime>
#include <QLabel>

namespace vev {

BackupScheduler::BackupScheduler(RozEdereZerodo& window, QObject* context)
    : clock([] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }),
      window_(window),
      context_(context)
{
}

void BackupScheduler::_check_scheduled_backups()
{
    if (!window_.engine->is_authenticated() || !window_._active_workers.isEmpty())
        return;
    const double now = clock();
    for (const BackupProfile& p : window_._backup_profiles) {
        if (p.auto_interval_min <= 0)
            continue;
        const auto it = window_._last_auto_run_ts.find(p.id);
        // A profile with no recorded start counts as last run at 0, so by the wall clock it is due
        // on its first check.
        const double last_t = it == window_._last_auto_run_ts.end() ? 0.0 : it->second;
        // In double: a hand-edited interval near INT_MAX must not overflow into "due".
        if (now - last_t < static_cast<double>(p.auto_interval_min) * 60.0)
            continue;
        // Stamped at the start and not undone here on failure, so a failed 30-minute profile also
        // waits 1800 seconds.
        window_._last_auto_run_ts[p.id] = now;
        OneDriveEngine* engine = window_.engine.get();
        RozEdereZerodo* window = &window_;
        // The worker holds a bare engine pointer, so the engine must outlive the run.
        window_._run_async([engine](const BackupProfile& prof) { return engine->run_backup_profile(prof); },
                           [window](const MessageResult&) {
                               window->_refresh_backup_profiles_table();
                               window->_refresh_transfer_history_table();
                               const QString notice = OneDriveEngine::take_state_file_notice();
                               if (!notice.isEmpty())
                                   window->lbl_status->setText(notice);
                           },
                           QStringLiteral("Otomatik yedekleme çalışıyor: ") + p.name + QStringLiteral("..."),
                           AsyncOptions(context_), p);
        return;
    }
}

}  // namespace vev
