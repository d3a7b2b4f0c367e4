/*
 * Turns one parsed driveItem object into a CloudItem, or throws DriveItemError naming the member
 * of the wrong kind. The small readers share a rule: a missing or null member gives an empty text,
 * 0 or a null pointer, while another unexpected kind throws. No state is kept between calls.
 * DriveItemFields::to_cloud_item reads the same members in the same order, so a change to the
 * fields, fallbacks or checks here has to be made there as well.
 */
#include "cloud_engine/drive/drive_item_parser.h"

#include "cloud_engine/drive/file_category.h"
#include "cloud_engine/drive/graph_time.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace vev {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void wrong_kind(const char* key)
{
    throw DriveItemError(std::string("Geçersiz sürücü öğesi alanı: ") + key);
}

// The member, or nullptr when it is absent or null.
const Json* member(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    // Points into `obj`, so it is usable only while that tree lives unchanged.
    return &*it;
}

QString text_of(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        return {};
    if (!v->is_string())
        wrong_kind(key);
    return QString::fromStdString(v->get_ref<const std::string&>());
}

// JSON numbers as integers, a fraction truncated toward zero.
qint64 integer_of(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        return 0;
    // nlohmann counts unsigned numbers as integers too; they are left out here so that they reach
    // their own range check below.
    if (v->is_number_integer() && !v->is_number_unsigned())
        return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            wrong_kind(key);
        return qint64(u);
    }
    if (v->is_number_float()) {
        // 7.8 gives 7, while 1e19 is out of range and throws before a cast whose result would be
        // undefined.
        const double t = std::trunc(v->get<double>());
        // -2^63 fits, 2^63 does not.
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
            wrong_kind(key);
        return qint64(t);
    }
    wrong_kind(key);
}

const Json* object_of(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (v && !v->is_object())
        wrong_kind(key);
    return v;
}

// Present but empty counts as absent where the item chooses between members.
bool is_blank(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::null:
        return true;
    case Json::value_t::object:
    case Json::value_t::array:
        return v.empty();
    case Json::value_t::string:
        return v.get_ref<const std::string&>().empty();
    case Json::value_t::boolean:
        return !v.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // All number types can go through double here, since rounding does not turn a non-zero
        // integer into 0.
        return v.get<double>() == 0.0;
    default:
        return false;
    }
}

// "url" of one size in a thumbnail set; "" when the size or its address is missing or empty.
QString thumbnail_url(const Json& set, const char* size)
{
    const auto it = set.find(size);
    // Blankness is tested before the kind, so "medium": "" lets the caller fall back to another
    // size, while "medium": 5 throws.
    if (it == set.end() || is_blank(*it))
        return {};
    if (!it->is_object())
        wrong_kind(size);
    return text_of(*it, "url");
}

QString child_path(const QString& parent_path, const QString& name)
{
    if (parent_path == QLatin1String("/"))
        return QLatin1Char('/') + name;
    QString parent = parent_path;
    // Leaves exactly one slash between the two parts: "/a//" with "b" gives "/a/b", and an empty
    // parent gives "/b".
    while (parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    return parent + QLatin1Char('/') + name;
}

}  // namespace

CloudItem parse_drive_item(const nlohmann::ordered_json& item, const QString& parent_path)
{
    // nlohmann's find matches nothing on a non-object, so without this check an array or a string
    // would pass as an item with empty fields.
    if (!item.is_object())
        throw DriveItemError("Geçersiz sürücü öğesi");

    CloudItem out;
    out.id = text_of(item, "id");
    out.name = text_of(item, "name");
    out.path = child_path(parent_path, out.name);

    // A folder member of any kind marks a folder; only an object one can carry childCount.
    const auto folder = item.find("folder");
    out.is_folder = folder != item.end();
    if (out.is_folder && folder->is_object())
        out.child_count = integer_of(*folder, "childCount");

    out.size = integer_of(item, "size");

    const QString modified = text_of(item, "lastModifiedDateTime");
    if (!modified.isEmpty()) {
        out.modified_str = graph_time_display(modified);
        out.modified_ts = parse_graph_time(modified).value_or(0.0);
    }

    // Uses the name and the folder flag, so both must be set by now.
    out.category = classify_file_category(out.name, out.is_folder);

    if (const Json* file = object_of(item, "file"))
        out.mime_type = text_of(*file, "mimeType");
    out.download_url = text_of(item, "@microsoft.graph.downloadUrl");
    out.web_url = text_of(item, "webUrl");

    const auto thumbs = item.find("thumbnails");
    if (thumbs != item.end() && thumbs->is_array() && !thumbs->empty()) {
        // Only the first set is read. The emptiness test before it is required, as front() on an
        // empty array is undefined.
        const Json& set = thumbs->front();
        if (!set.is_null()) {
            if (!set.is_object())
                wrong_kind("thumbnails");
            out.thumb_small_url = thumbnail_url(set, "medium");
            if (out.thumb_small_url.isEmpty())
                out.thumb_small_url = thumbnail_url(set, "small");
            out.thumb_large_url = thumbnail_url(set, "large");
            if (out.thumb_large_url.isEmpty())
                out.thumb_large_url = out.thumb_small_url;
        }
    }

    for (const char* facet : {"image", "video", "photo"}) {
        const auto it = item.find(facet);
        // An empty "image": {} is passed over so that the video or photo can still give the
        // dimensions.
        if (it == item.end() || is_blank(*it))
            continue;
        if (!it->is_object())
            wrong_kind(facet);
        out.width = integer_of(*it, "width");
        out.height = integer_of(*it, "height");
        break;
    }
    // Read apart from the loop, which may have stopped at the image before reaching the video.
    if (const Json* video = object_of(item, "video"))
        out.duration_ms = integer_of(*video, "duration");

    return out;
}

}  // namespace vev
