#pragma once

#include "cloud_engine/records/backup_profile.h"

#include <QString>

#include <vector>

namespace vev {

// The three profiles a first start offers, with their folders under `home`.
std::vector<BackupProfile> default_backup_profiles(const QString& home);

}  // namespace vev
