#pragma once
// What the gallery writes about one medium: its table cells, the details card and the backup's texts.

#include "cloud_engine/drive/cloud_item.h"

#include <QColor>
#include <QString>

#include <cstddef>

namespace vev::gallery {

inline const QString PHOTO_CATEGORY = QStringLiteral("Fotoğraf");

// Table cells: "◈ " before a photo's name, "▸ " before any other; the kind drawn in purple or amber.
QString name_cell(const CloudItem& item);
QColor kind_colour(const CloudItem& item);
// "4032x3024 • 2.1 MB", or the size alone when the width is 0.
QString size_cell(const CloudItem& item);

// "1920 x 1080 piksel" or "Standart", then "  |  Süre: 12 sn" when the duration is known.
QString resolution_text(const CloudItem& item);
// Four lines: name, kind with size, resolution, OneDrive path.
QString meta_text(const CloudItem& item);
// What the preview shows when there is no picture.
QString preview_fallback_text(const CloudItem& item);

// The backup's report before item idx (0-based) of total: the percent in double precision, truncated,
// and the line naming the item.
int backup_percent(std::size_t idx, std::size_t total);
QString backup_progress_text(std::size_t idx, std::size_t total, const QString& name);
QString backup_summary(std::size_t ok_cnt, std::size_t count, const QString& dest_dir);

}  // namespace vev::gallery
