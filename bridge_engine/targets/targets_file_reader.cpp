/*
 * Converts between the JSON array kept on disk and the list of targets. Reading goes from strict
 * JSON through target_from(), which checks every member by name and type and gives up on the
 * element at the first mismatch. Writing builds one ordered object per target and leaves the final
 * layout to record_file_bytes(). The two directions share their member names, so a new member has
 * to be added to both target_from() and to_json(), or files written here would be refused when
 * read back.
 */
#include "bridge_engine/targets/targets_file_reader.h"

#include "cloud_engine/backup/record_file.h"
#include "cloud_engine/core/strict_json.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>

namespace vev {

namespace {

using Json = nlohmann::ordered_json;

std::optional<QString> text_member(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// nlohmann stores a parsed non-negative integer as unsigned and a negative one as signed, hence
// two range checks against int. 8080 and -1 pass; 2147483648 does not fit, and 22.0 is a float, so
// both give nothing.
std::optional<int> port_member(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return static_cast<int>(n);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return static_cast<int>(n);
    }
    return std::nullopt;
}

// One element as a target; nothing when it is not one.
std::optional<MultiCloudTarget> target_from(const Json& element)
{
    if (!element.is_object())
        return std::nullopt;
    // Only presence is checked here, the types follow in the loop. A member outside this list may
    // be absent and then keeps the default of MultiCloudTarget.
    for (const char* required : {"id", "name", "provider", "host_or_path"})
        if (!element.contains(required))
            return std::nullopt;

    MultiCloudTarget t;
    for (const auto& [key, value] : element.items()) {
        // Stays null for "port" and for unknown names, which the branches below tell apart.
        QString* text = nullptr;
        if (key == "id")
            text = &t.id;
        else if (key == "name")
            text = &t.name;
        else if (key == "provider")
            text = &t.provider;
        else if (key == "host_or_path")
            text = &t.host_or_path;
        else if (key == "username")
            text = &t.username;
        else if (key == "secret_or_token")
            text = &t.secret_or_token;
        else if (key == "remote_root")
            text = &t.remote_root;
        else if (key == "extra_json")
            text = &t.extra_json;

        if (text) {
            std::optional<QString> v = text_member(value);
            if (!v)
                return std::nullopt;
            *text = std::move(*v);
        } else if (key == "port") {
            const std::optional<int> port = port_member(value);
            if (!port)
                return std::nullopt;
            t.port = *port;
        } else {
            return std::nullopt;
        }
    }
    return t;
}

// The ordered JSON type keeps the members in the file in the order given here.
Json to_json(const MultiCloudTarget& t)
{
    return Json{
        {"id", t.id.toStdString()},
        {"name", t.name.toStdString()},
        {"provider", t.provider.toStdString()},
        {"host_or_path", t.host_or_path.toStdString()},
        {"port", t.port},
        {"username", t.username.toStdString()},
        {"secret_or_token", ""},
        {"remote_root", t.remote_root.toStdString()},
        {"extra_json", t.extra_json.toStdString()},
    };
}

}  // namespace

TargetsFileContent parse_targets_file(std::string_view bytes)
{
    TargetsFileContent content;
    const std::optional<Json> document = parse_json_strict(bytes);
    if (!document || !document->is_array())
        return content;
    for (const Json& element : *document) {
        std::optional<MultiCloudTarget> target = target_from(element);
        if (!target)
            return content;
        content.targets.push_back(std::move(*target));
    }
    // Reached for "[]" as well: an empty list is whole, unlike bytes that gave no array.
    content.whole = true;
    return content;
}

std::string targets_file_bytes(const std::vector<MultiCloudTarget>& targets)
{
    // Made an array explicitly: a default Json is null, and an empty list would then be written as
    // something the parser refuses.
    Json records = Json::array();
    for (const MultiCloudTarget& t : targets)
        records.push_back(to_json(t));
    return record_file_bytes(records);
}

}  // namespace vev
