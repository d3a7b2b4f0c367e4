#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/backup/record_file.h"
#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/json_state_file.h"
#include "cloud_engine/platform/native_line_ends.h"

#include <QDir>

namespace vev {

namespace {

OneDriveEngine::Json default_settings()
{
    const QString home = engine_module_config().home;
    OneDriveEngine::Json d = OneDriveEngine::Json::object();
    d["client_id"] = DEFAULT_CLIENT_ID;
    d["redirect_uri"] = DEFAULT_REDIRECT_URI;
    d["default_local_dir"] = QDir::toNativeSeparators(home).toStdString();
    d["default_backup_local_dir"] =
        QDir::toNativeSeparators(QDir(home).filePath(QStringLiteral("OneDrive_Vev_Yedek"))).toStdString();
    d["chunk_size_mb"] = 5;
    return d;
}

}  // namespace

OneDriveEngine::JsonSnapshot OneDriveEngine::settings() const
{
    std::lock_guard guard(snapshot_mutex_);
    return settings_;
}

OneDriveEngine::Json OneDriveEngine::_load_settings() const
{
    Json merged = default_settings();
    const StateFileRead file = read_json_state_file(SETTINGS_FILE());
    // Anything but a readable object leaves the defaults; the file stays as it is until the next save.
    if (file.status == StateFileStatus::read && file.value.is_object())
        for (const auto& [key, value] : file.value.items())
            merged[key] = value;
    return merged;
}

void OneDriveEngine::save_settings(const Json& new_settings)
{
    if (!new_settings.is_object())
        throw InvalidValueError("Ayarlar bir JSON nesnesi olmalı");

    // One save at a time, so the file always ends up holding the last merged set.
    std::lock_guard file_guard(lock_for(SETTINGS_FILE()));
    Json merged = *settings();
    for (const auto& [key, value] : new_settings.items())
        merged[key] = value;
    auto snapshot = std::make_shared<const Json>(std::move(merged));
    {
        std::lock_guard guard(snapshot_mutex_);
        settings_ = snapshot;
    }

    std::string bytes;
    try {
        bytes = serialise_state(*snapshot);
    } catch (const nlohmann::ordered_json::exception&) {
        throw InvalidValueError("Ayarlar yazılabilir bir biçime çevrilemedi");
    }
    to_native_line_ends(bytes);
    // A file that was not read as settings (cut short, BOM, not UTF-8, not an object) may be the user's
    // only copy of them: it goes aside before the new set takes its name.
    const StateFileRead on_disk = read_json_state_file(SETTINGS_FILE());
    if (on_disk.status == StateFileStatus::malformed ||
        (on_disk.status == StateFileStatus::read && !on_disk.value.is_object()))
        set_aside_unreadable_file(SETTINGS_FILE(), QStringLiteral("⚠ Bozuk ayar dosyası kenara alındı: "));
    write_file_atomically(SETTINGS_FILE(), bytes);
}

}  // namespace vev
