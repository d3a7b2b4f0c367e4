#pragma once

#include "app/window/cloud_worker.h"
#include "cloud_engine/core/result.h"
#include "cloud_engine/drive/cloud_item.h"

#include <QString>

#include <vector>

namespace vev {

class OneDriveEngine;

namespace gallery {

// The folder under home that "Tümünü Bilgisayara Yedekle" fills.
QString media_backup_dir();

// Worker side of the backup of all listed media: each item in turn into dest_dir under its own name
// (a later item of the same name replaces an earlier one), reporting before each. A failed item is
// only left out of the count; the answer is always a success carrying the summary. The engine's
// exceptions pass through.
MessageResult backup_media_items(OneDriveEngine& engine, const std::vector<CloudItem>& items, const QString& dest_dir,
                                 const ProgressCallback& progress_cb = {});

}  // namespace gallery
}  // namespace vev
