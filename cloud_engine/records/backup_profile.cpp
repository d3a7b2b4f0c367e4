/*
 * Converts a BackupProfile to a JSON object and back. Reading is strict: the required keys are
 * checked first, then every member is matched against a known key and its type, and the first
 * mismatch rejects the whole object. A new field needs a line in to_json and a branch in the
 * reader, or the reader refuses what to_json wrote.
 */
#include "cloud_engine/records/backup_profile.h"

#include "cloud_engine/records/record_json_p.h"

#include <array>
#include <limits>
#include <string_view>

namespace vev {

using record_json::read_text;
using record_json::text;

nlohmann::ordered_json to_json(const BackupProfile& p)
{
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["id"] = text(p.id);
    o["name"] = text(p.name);
    o["local_dir"] = text(p.local_dir);
    o["remote_dir"] = text(p.remote_dir);
    o["direction"] = text(p.direction);
    o["only_media"] = p.only_media;
    o["auto_interval_min"] = p.auto_interval_min;
    o["last_run"] = text(p.last_run);
    o["last_status"] = text(p.last_status);
    return o;
}

std::optional<BackupProfile> backup_profile_from_json(const nlohmann::ordered_json& value)
{
    if (!value.is_object())
        return std::nullopt;
    static constexpr std::array<std::string_view, 5> required = {"id", "name", "local_dir", "remote_dir",
                                                                 "direction"};
    // Checked apart from the loop below, which visits only keys that are present and so can't
    // notice one that is absent.
    for (const auto key : required)
        if (!value.contains(key))
            return std::nullopt;

    BackupProfile p;
    for (const auto& [key, member] : value.items()) {
        bool ok = true;
        if (key == "id")
            ok = read_text(member, p.id);
        else if (key == "name")
            ok = read_text(member, p.name);
        else if (key == "local_dir")
            ok = read_text(member, p.local_dir);
        else if (key == "remote_dir")
            ok = read_text(member, p.remote_dir);
        else if (key == "direction")
            ok = read_text(member, p.direction);
        else if (key == "only_media")
            ok = member.is_boolean() && (p.only_media = member.get<bool>(), true);
        else if (key == "auto_interval_min") {
            // is_number_integer refuses 5.0 and "5"; the range is tested in 64 bits before
            // narrowing, so 2147483648 is refused instead of wrapping to a negative int.
            ok = member.is_number_integer() && member.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                 member.get<std::int64_t>() <= std::numeric_limits<int>::max();
            if (ok)
                p.auto_interval_min = static_cast<int>(member.get<std::int64_t>());
        } else if (key == "last_run")
            ok = read_text(member, p.last_run);
        else if (key == "last_status")
            ok = read_text(member, p.last_status);
        else
            ok = false;
        if (!ok)
            return std::nullopt;
    }
    return p;
}

}  // namespace vev
