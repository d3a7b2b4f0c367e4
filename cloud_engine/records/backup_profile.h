#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vev {

// One backup profile; stored as an object with these keys in this order.
struct BackupProfile {
    QString id;
    QString name;
    QString local_dir;
    QString remote_dir;
    QString direction;  // "pc_to_cloud", "cloud_to_pc" or "two_way"
    bool only_media = false;
    int auto_interval_min = 0;  // 0: run by hand only
    QString last_run = QStringLiteral("Henüz çalıştırılmadı");
    QString last_status = QStringLiteral("Bekliyor");

    bool operator==(const BackupProfile&) const = default;
};

nlohmann::ordered_json to_json(const BackupProfile& profile);

// Keys in any order; absent optional keys take their defaults. No profile for: not an object, a required
// key missing, a key that names no field, or a value of another JSON type than the field's.
std::optional<BackupProfile> backup_profile_from_json(const nlohmann::ordered_json& value);

}  // namespace vev
