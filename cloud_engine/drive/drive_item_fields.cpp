/*
 * Collects the members of one drive item in a flat array of slots indexed by DriveField, then
 * turns them into a CloudItem. member_of maps a key to its slot, the setters store the value, and
 * mark_filled records that a container holds something. Storing a field resets the slots below it,
 * so a container has to be stored before its members. Much of the code counts on the order of the
 * DriveField enumerators, reaching children by adding to the parent's number and clearing them as
 * ranges. Kinds are checked only in the final conversion, which throws DriveItemError at the first
 * mismatch.
 */
#include "cloud_engine/drive/drive_item_fields.h"

#include "cloud_engine/drive/drive_item_parser.h"
#include "cloud_engine/drive/file_category.h"
#include "cloud_engine/drive/graph_time.h"

#include <cmath>
#include <limits>

namespace vev {

namespace {

using Kind = DriveValue::Kind;
using F = DriveField;

[[noreturn]] void wrong_kind(const char* key)
{
    throw DriveItemError(std::string("Geçersiz sürücü öğesi alanı: ") + key);
}

// A JSON null reads like a missing member here. The folder test in to_cloud_item does not use this
// and looks at the raw kind, so a null folder still marks a folder.
bool present(const DriveValue& v) { return v.kind != Kind::absent && v.kind != Kind::null; }

QString text_of(const DriveValue& v, const char* key)
{
    if (!present(v))
        return {};
    if (v.kind != Kind::string)
        wrong_kind(key);
    return QString::fromUtf8(v.text.data(), int(v.text.size()));
}

// JSON numbers as integers, a fraction truncated toward zero.
qint64 integer_of(const DriveValue& v, const char* key)
{
    switch (v.kind) {
    case Kind::absent:
    case Kind::null:
        return 0;
    case Kind::integer:
        return v.i;
    case Kind::unsigned_integer:
        // Anything above 2^63 - 1 would not survive the cast: 9223372036854775808 throws instead
        // of turning negative.
        if (v.u > std::uint64_t(std::numeric_limits<qint64>::max()))
            wrong_kind(key);
        return qint64(v.u);
    case Kind::floating: {
        // 2.9 becomes 2 and -2.9 becomes -2. The range test below is written negated so that NaN,
        // which fails both comparisons, is rejected too before the cast.
        const double t = std::trunc(v.d);
        // -2^63 fits, 2^63 does not.
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
            wrong_kind(key);
        return qint64(t);
    }
    default:
        wrong_kind(key);
    }
}

// Present but empty counts as absent where the item chooses between members.
bool is_blank(const DriveValue& v)
{
    switch (v.kind) {
    case Kind::absent:
    case Kind::null:
        return true;
    case Kind::object:
    case Kind::array:
        // Depends on mark_filled: a container that was stored but not marked counts as blank,
        // whatever the slots below it hold.
        return v.empty;
    case Kind::string:
        return v.text.empty();
    case Kind::boolean:
        return !v.flag;
    case Kind::integer:
        return v.i == 0;
    case Kind::unsigned_integer:
        return v.u == 0;
    case Kind::floating:
        return v.d == 0.0;
    }
    return false;
}

struct Facet {
    F field, width, height;
    const char* key;
};
// The order is the priority: the first facet that is not blank supplies width and height, so an
// item with both an image and a video takes the image's.
constexpr Facet kFacets[] = {{F::image, F::image_width, F::image_height, "image"},
                             {F::video, F::video_width, F::video_height, "video"},
                             {F::photo, F::photo_width, F::photo_height, "photo"}};

}  // namespace

// `none` stands both for the item itself as a container and for a key that is not read. A caller
// must therefore skip the value of an unread key and not descend into it with `none`, or an "id"
// inside an unknown object would map to the item's own id.
DriveField DriveItemFields::member_of(DriveField container, std::string_view key)
{
    switch (container) {
    case F::none:
        if (key == "id")
            return F::id;
        if (key == "name")
            return F::name;
        if (key == "size")
            return F::size;
        if (key == "lastModifiedDateTime")
            return F::modified;
        if (key == "webUrl")
            return F::web_url;
        if (key == "@microsoft.graph.downloadUrl")
            return F::download_url;
        if (key == "folder")
            return F::folder;
        if (key == "file")
            return F::file;
        if (key == "image")
            return F::image;
        if (key == "video")
            return F::video;
        if (key == "photo")
            return F::photo;
        if (key == "thumbnails")
            return F::thumbnails;
        return F::none;
    case F::folder:
        return key == "childCount" ? F::child_count : F::none;
    case F::file:
        return key == "mimeType" ? F::mime_type : F::none;
    case F::image:
    case F::video:
    case F::photo: {
        // The three fields of each facet follow it in the same order.
        const int base = int(container);
        if (key == "width")
            return F(base + 1);
        if (key == "height")
            return F(base + 2);
        if (key == "duration")
            return F(base + 3);
        return F::none;
    }
    case F::thumb_set:
        if (key == "small")
            return F::thumb_small;
        if (key == "medium")
            return F::thumb_medium;
        if (key == "large")
            return F::thumb_large;
        return F::none;
    case F::thumb_small:
    case F::thumb_medium:
    case F::thumb_large:
        // Each address slot directly follows its size, so thumb_medium + 1 is thumb_medium_url.
        return key == "url" ? F(int(container) + 1) : F::none;
    default:
        return F::none;
    }
}

// Resetting kind and text is enough, because the scalars and `empty` are read only after the kind
// has been checked, and the setters for those kinds rewrite them. Clearing the strings in place
// also lets their buffers serve the next item.
void DriveItemFields::clear()
{
    for (DriveValue& v : values_) {
        v.kind = Kind::absent;
        v.text.clear();
    }
}

// Makes a duplicate key replace the whole earlier value: after a full "video", a second "video":
// {} must not keep the first one's width or duration. The ranges are inclusive and follow the
// enumerator order, so a new field placed between existing ones changes what is cleared.
void DriveItemFields::clear_below(DriveField field)
{
    const auto clear_range = [this](F first, F last) {
        for (int f = int(first); f <= int(last); ++f) {
            values_[std::size_t(f)].kind = Kind::absent;
            values_[std::size_t(f)].text.clear();
        }
    };
    switch (field) {
    case F::folder:
        clear_range(F::child_count, F::child_count);
        break;
    case F::file:
        clear_range(F::mime_type, F::mime_type);
        break;
    case F::image:
    case F::video:
    case F::photo:
        clear_range(F(int(field) + 1), F(int(field) + 3));
        break;
    case F::thumbnails:
        clear_range(F::thumb_set, F::thumb_large_url);
        break;
    case F::thumb_set:
        clear_range(F::thumb_small, F::thumb_large_url);
        break;
    case F::thumb_small:
    case F::thumb_medium:
    case F::thumb_large:
        clear_range(F(int(field) + 1), F(int(field) + 1));
        break;
    default:
        break;
    }
}

void DriveItemFields::set(DriveField field, const DriveValue& value)
{
    DriveValue& v = slot(field);
    v.kind = value.kind;
    v.flag = value.flag;
    v.i = value.i;
    v.u = value.u;
    v.d = value.d;
    // The `empty` flag and text of `value` are not copied; strings go through set_text and
    // containers through set_container.
    v.empty = true;
    v.text.clear();
    clear_below(field);
}

void DriveItemFields::set_text(DriveField field, std::string_view text)
{
    DriveValue& v = slot(field);
    v.kind = Kind::string;
    v.text.assign(text);
    clear_below(field);
}

void DriveItemFields::set_container(DriveField field, bool is_object)
{
    DriveValue& v = slot(field);
    v.kind = is_object ? Kind::object : Kind::array;
    // mark_filled has to come after this call, since a container starts out as empty each time it
    // is stored.
    v.empty = true;
    v.text.clear();
    clear_below(field);
}

// The sequence of reads decides which error is thrown when several members have a wrong kind, so
// it has to stay in step with parse_drive_item.
CloudItem DriveItemFields::to_cloud_item(const QString& child_prefix) const
{
    CloudItem out;
    out.id = text_of(at(F::id), "id");
    out.name = text_of(at(F::name), "name");
    out.path = child_prefix + out.name;

    // A folder member of any kind marks a folder; only an object one can carry childCount.
    const DriveValue& folder = at(F::folder);
    out.is_folder = folder.kind != Kind::absent;
    if (folder.kind == Kind::object)
        out.child_count = integer_of(at(F::child_count), "childCount");

    out.size = integer_of(at(F::size), "size");

    const DriveValue& modified = at(F::modified);
    if (present(modified) && modified.kind != Kind::string)
        wrong_kind("lastModifiedDateTime");
    if (present(modified) && !modified.text.empty()) {
        out.modified_str = graph_time_display(std::string_view(modified.text));
        // A time that cannot be parsed leaves the timestamp at 0.0 and does not reject the item.
        out.modified_ts = parse_graph_time(std::string_view(modified.text)).value_or(0.0);
    }

    out.category = classify_file_category(out.name, out.is_folder);

    const DriveValue& file = at(F::file);
    if (present(file)) {
        if (file.kind != Kind::object)
            wrong_kind("file");
        out.mime_type = text_of(at(F::mime_type), "mimeType");
    }
    out.download_url = text_of(at(F::download_url), "@microsoft.graph.downloadUrl");
    out.web_url = text_of(at(F::web_url), "webUrl");

    const DriveValue& thumbs = at(F::thumbnails);
    if (thumbs.kind == Kind::array && !thumbs.empty) {
        const DriveValue& set = at(F::thumb_set);
        // A null first element leaves both addresses empty; a string or number there throws.
        if (set.kind != Kind::null) {
            if (set.kind != Kind::object)
                wrong_kind("thumbnails");
            // "url" of one size; "" when the size or its address is missing or empty.
            const auto url_of = [this](F size, const char* key) -> QString {
                const DriveValue& entry = at(size);
                if (is_blank(entry))
                    return {};
                if (entry.kind != Kind::object)
                    wrong_kind(key);
                return text_of(at(F(int(size) + 1)), "url");
            };
            // The small address prefers "medium" over "small", and the large one falls back to
            // whichever was chosen. With only "small" present, both end up with its address.
            out.thumb_small_url = url_of(F::thumb_medium, "medium");
            if (out.thumb_small_url.isEmpty())
                out.thumb_small_url = url_of(F::thumb_small, "small");
            out.thumb_large_url = url_of(F::thumb_large, "large");
            if (out.thumb_large_url.isEmpty())
                out.thumb_large_url = out.thumb_small_url;
        }
    }

    for (const Facet& facet : kFacets) {
        const DriveValue& v = at(facet.field);
        if (is_blank(v))
            continue;
        if (v.kind != Kind::object)
            wrong_kind(facet.key);
        // The chosen facet gives both numbers even when it lacks one: an image with only a width
        // of 800 yields 800 and 0, and a complete video after it is not consulted.
        out.width = integer_of(at(facet.width), "width");
        out.height = integer_of(at(facet.height), "height");
        break;
    }
    const DriveValue& video = at(F::video);
    // Separate from the loop above, so a video's duration is read even when the image supplied the
    // dimensions. This test is also stricter: "video": false is passed over as blank there but
    // throws here.
    if (present(video)) {
        if (video.kind != Kind::object)
            wrong_kind("video");
        out.duration_ms = integer_of(at(F::video_duration), "duration");
    }
    return out;
}

}  // namespace vev
