#pragma once

#include <functional>

class QObject;

namespace vev {

class RozEdereZerodo;

// The 60-second tick of the backup center: starts at most one due profile per tick, and none while
// signed out or while any background call of the window runs. Start times live in the window's
// `_last_auto_run_ts`, keyed by profile id, in memory only.
class BackupScheduler {
public:
    // Seconds since the epoch, with fractions.
    using Clock = std::function<double()>;

    // `context` is the object the scheduled run's done step is tied to.
    BackupScheduler(RozEdereZerodo& window, QObject* context);

    void _check_scheduled_backups();

    // The wall clock unless a test hands in its own.
    Clock clock;

private:
    RozEdereZerodo& window_;
    QObject* context_;
};

}  // namespace vev
