/*
 * Turns a transfer history entry into a JSON object and back. Writing relies on ordered_json
 * keeping insertion order; reading is strict and gives a whole record or none.
 */
#include "cloud_engine/records/transfer_record.h"

#include "cloud_engine/records/record_json_p.h"

namespace vev {

using record_json::read_text;
using record_json::text;

nlohmann::ordered_json to_json(const TransferRecord& r)
{
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["timestamp"] = text(r.timestamp);
    o["direction"] = text(r.direction);
    o["filename"] = text(r.filename);
    o["size_str"] = text(r.size_str);
    o["status"] = text(r.status);
    o["detail"] = text(r.detail);
    return o;
}

std::optional<TransferRecord> transfer_record_from_json(const nlohmann::ordered_json& value)
{
    // Keys in an object are unique, so six members plus six successful lookups below leave no room
    // for a foreign key.
    if (!value.is_object() || value.size() != 6)
        return std::nullopt;
    TransferRecord r;
    const std::pair<const char*, QString*> fields[] = {
        {"timestamp", &r.timestamp}, {"direction", &r.direction}, {"filename", &r.filename},
        {"size_str", &r.size_str},   {"status", &r.status},       {"detail", &r.detail},
    };
    // Writes straight into r; a failure halfway drops the partly filled record with it.
    for (const auto& [key, field] : fields) {
        const auto it = value.find(key);
        if (it == value.end() || !read_text(*it, *field))
            return std::nullopt;
    }
    return r;
}

}  // namespace vev
