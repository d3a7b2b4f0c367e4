/*
 * Makes the figures and Turkish texts that describe a backup run, and decides which files count as
 * media. The status line and the summary read the same counts, so they agree on the number of
 * errors. Numbers are put together by hand rather than by a date or locale formatter, which keeps
 * the stored texts alike everywhere.
 */
#include "cloud_engine/backup/backup_run_report.h"

#include "cloud_engine/core/number_format.h"
#include "cloud_engine/drive/file_category.h"

#include <algorithm>

namespace vev {

namespace {

constexpr std::size_t kShownErrors = 5;

QString count_text(std::size_t n)
{
    return format_unsigned_q(n);
}

// `width` is a minimum: 7 at width 2 gives "07", while a longer number is left whole.
QString padded(int value, int width)
{
    QString text = format_integer_q(value);
    while (text.size() < width)
        text.prepend(QLatin1Char('0'));
    return text;
}

} // namespace

int backup_percent(std::size_t idx, std::size_t total)
{
    // `total` must not be 0, because converting the resulting NaN or infinity to int is undefined.
    // The cast drops the fraction, so 2 of 3 gives 66.
    return static_cast<int>(static_cast<double>(idx) / static_cast<double>(total) * 100.0);
}

bool is_backup_media_name(const QString& name)
{
    const QString ext = lower_file_extension(name);
    return !ext.isEmpty() && (PHOTO_EXTENSIONS.contains(ext) || VIDEO_EXTENSIONS.contains(ext));
}

bool is_backup_media_category(const QString& category)
{
    // An exact comparison with the Turkish category texts; if those change where categories are
    // assigned, they must change here too.
    return category == QStringLiteral("Fotoğraf") || category == QStringLiteral("Video");
}

QString backup_last_status(const BackupRunCounts& counts)
{
    if (counts.errors.empty())
        return QStringLiteral("✓ ") + count_text(counts.transferred) + QStringLiteral(" aktarıldı, ") +
               count_text(counts.skipped) + QStringLiteral(" güncel");
    return QStringLiteral("⚠ ") + count_text(counts.transferred) + QStringLiteral(" aktarıldı, ") +
           count_text(counts.errors.size()) + QStringLiteral(" hata");
}

QString backup_run_time_text(const QDateTime& local_time)
{
    const QDate date = local_time.date();
    const QTime time = local_time.time();
    return padded(date.year(), 4) + QLatin1Char('-') + padded(date.month(), 2) + QLatin1Char('-') +
           padded(date.day(), 2) + QLatin1Char(' ') + padded(time.hour(), 2) + QLatin1Char(':') +
           padded(time.minute(), 2);
}

QString backup_summary(const QString& profile_name, const BackupRunCounts& counts)
{
    QString text = QStringLiteral("Yedekleme Profili: ") + profile_name + QStringLiteral("\nYeni Aktarılan Dosya: ") +
                   count_text(counts.transferred) + QStringLiteral("\nZaten Güncel (Atlanan): ") +
                   count_text(counts.skipped) + QStringLiteral("\nHata Sayısı: ") + count_text(counts.errors.size());
    if (!counts.errors.empty()) {
        text += QStringLiteral("\n\nHata Detayları:");
        // Only the details are capped: with 7 errors the count above says 7 and the first five are
        // listed.
        const std::size_t shown = std::min(kShownErrors, counts.errors.size());
        for (std::size_t i = 0; i < shown; ++i)
            text += QLatin1Char('\n') + counts.errors[i];
    }
    return text;
}

} // namespace vev
