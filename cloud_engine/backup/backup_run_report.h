#pragma once

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <vector>

namespace vev {

// Counts of one backup run, both passes together.
struct BackupRunCounts {
    std::size_t transferred = 0;
    std::size_t skipped = 0;
    std::vector<QString> errors; // "<name>: <failure text>", in the order of the failures
};

// Integer part of (idx / total) * 100 in double precision, division first: idx 29 of 100 gives 28.
int backup_percent(std::size_t idx, std::size_t total);

// True for a file name whose lower-cased extension is a photo or video extension.
bool is_backup_media_name(const QString& name);
// True for a listed OneDrive file whose category marks it as a photo or a video.
bool is_backup_media_category(const QString& category);

// "✓ 3 aktarıldı, 2 güncel" or "⚠ 2 aktarıldı, 7 hata".
QString backup_last_status(const BackupRunCounts& counts);

// "YYYY-mm-dd HH:MM" of a local time, digits without the locale.
QString backup_run_time_text(const QDateTime& local_time);

// The run's report: name and counts, then up to five failures under "Hata Detayları:".
QString backup_summary(const QString& profile_name, const BackupRunCounts& counts);

} // namespace vev
