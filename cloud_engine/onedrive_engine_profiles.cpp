/*
 * Keeps the list of backup profiles in one JSON file and hands out ids for new ones. Loading,
 * saving and updating each hold the lock belonging to the file's path from the first read to the
 * last write, and pass through the same read and store helpers. The status found while reading
 * travels on to the store step, which uses it to decide whether the old file must be moved aside
 * first.
 */
#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/backup/default_backup_profiles.h"
#include "cloud_engine/backup/record_file.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/json_state_file.h"
#include "cloud_engine/core/number_format.h"

#include <QDateTime>

#include <algorithm>

namespace vev {

namespace {

struct ProfilesFile {
    StateFileStatus status = StateFileStatus::missing;  // read only when every element made a profile
    std::vector<BackupProfile> profiles;
};

ProfilesFile read_profiles_file(const QString& path)
{
    StateFileRead file = read_json_state_file(path);
    if (file.status != StateFileStatus::read)
        return {file.status, {}};
    if (!file.value.is_array())
        return {StateFileStatus::malformed, {}};
    ProfilesFile result{StateFileStatus::read, {}};
    result.profiles.reserve(file.value.size());
    for (const auto& element : file.value) {
        auto profile = backup_profile_from_json(element);
        // One bad element voids the whole list, so nothing half-read is ever saved back.
        if (!profile)
            return {StateFileStatus::malformed, {}};
        result.profiles.push_back(std::move(*profile));
    }
    return result;
}

// `current` is what the file held when the caller looked, under the same lock.
void store_profiles(const QString& path, const std::vector<BackupProfile>& profiles, StateFileStatus current)
{
    // The bytes are complete before the disk is touched, so a profile that cannot be serialised
    // throws while the old file is still in its place.
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const auto& profile : profiles)
        records.push_back(to_json(profile));
    const std::string bytes = record_file_bytes(records);
    if (current == StateFileStatus::malformed)
        set_aside_unreadable_file(path, QStringLiteral("⚠ Bozuk yedekleme profilleri dosyası kenara alındı: "));
    write_file_atomically(path, bytes);
}

// Load with the lock held: the defaults are written only when there is no file at all.
std::vector<BackupProfile> load_locked(const QString& path, StateFileStatus& status)
{
    ProfilesFile file = read_profiles_file(path);
    status = file.status;
    if (file.status == StateFileStatus::missing) {
        auto defaults = default_backup_profiles(engine_module_config().home);
        store_profiles(path, defaults, StateFileStatus::missing);
        status = StateFileStatus::read;
        return defaults;
    }
    // The move is needed because a member of a local struct is not moved out on return by itself.
    // After a malformed read this list is empty and the status tells why.
    return std::move(file.profiles);
}

}  // namespace

std::vector<BackupProfile> OneDriveEngine::load_backup_profiles()
{
    const QString& path = BACKUP_PROFILES_FILE();
    std::lock_guard guard(lock_for(path));
    StateFileStatus status = StateFileStatus::missing;
    return load_locked(path, status);
}

void OneDriveEngine::save_backup_profiles(const std::vector<BackupProfile>& profiles)
{
    const QString& path = BACKUP_PROFILES_FILE();
    std::lock_guard guard(lock_for(path));
    // The old content is read only for its status, so that a malformed file is set aside and not
    // overwritten.
    store_profiles(path, profiles, read_profiles_file(path).status);
}

std::vector<BackupProfile> OneDriveEngine::update_backup_profiles(
    const std::function<bool(std::vector<BackupProfile>&)>& change)
{
    const QString& path = BACKUP_PROFILES_FILE();
    std::lock_guard guard(lock_for(path));
    StateFileStatus status = StateFileStatus::missing;
    std::vector<BackupProfile> profiles = load_locked(path, status);
    // The callback edits the list in place with the lock held, so no other load or save comes
    // between read and write. When it returns false nothing is written, yet the caller still gets
    // the list as the callback left it.
    if (change(profiles))
        store_profiles(path, profiles, status);
    return profiles;
}

QString OneDriveEngine::make_backup_profile_id(const std::vector<BackupProfile>& stored)
{
    return make_backup_profile_id(stored, QDateTime::currentSecsSinceEpoch());
}

QString OneDriveEngine::make_backup_profile_id(const std::vector<BackupProfile>& stored, std::int64_t epoch_seconds)
{
    // Counts up from the given second until an id is free: if the id for 100 is stored, the one
    // for 101 is tried. Uniqueness holds only against the list passed in.
    for (std::int64_t n = epoch_seconds;; ++n) {
        QString id = QStringLiteral("prof_") + format_integer_q(n);
        const bool taken =
            std::any_of(stored.begin(), stored.end(), [&id](const BackupProfile& p) { return p.id == id; });
        if (!taken)
            return id;
    }
}

QString OneDriveEngine::take_state_file_notice() { return take_record_file_notice(); }

}  // namespace vev
