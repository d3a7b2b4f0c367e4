/*
 * Downloads a list of cloud items one after another into a folder on this computer and counts the
 * ones that arrive. The optional callback hears of each item before its download begins, and the
 * count ends up in the returned message.
 */
#include "app/gallery/media_backup.h"

#include "app/gallery/media_texts.h"
#include "cloud_engine/onedrive_engine.h"

#include <QDir>

#include <algorithm>

namespace vev::gallery {

QString media_backup_dir() { return QDir::homePath() + QStringLiteral("/OneDrive_Vev_Yedek/Medya_Yedek"); }

MessageResult backup_media_items(OneDriveEngine& engine, const std::vector<CloudItem>& items, const QString& dest_dir,
                                 const ProgressCallback& progress_cb)
{
    // Keeps the divisor of backup_percent above 0. The summary takes the real size instead, so an
    // empty list reads 0/0.
    const std::size_t total = std::max<std::size_t>(items.size(), 1);
    std::size_t ok_cnt = 0;
    for (std::size_t idx = 0; idx < items.size(); ++idx) {
        const CloudItem& item = items[idx];
        if (progress_cb)
            progress_cb(backup_percent(idx, total), backup_progress_text(idx, total, item.name));
        // Through the engine's hidden temp file: a cut transfer never replaces an earlier copy.
        if (engine.download_item(item, dest_dir).ok())
            ++ok_cnt;
    }
    return MessageResult::success(backup_summary(ok_cnt, items.size(), dest_dir));
}

}  // namespace vev::gallery
