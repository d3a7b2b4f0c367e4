#pragma once

#include "cloud_engine/drive/cloud_item.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vev {

// One JSON value as far as an item reads it: its kind, a scalar, the text of a string, and whether a
// container has anything in it.
struct DriveValue {
    enum class Kind : std::uint8_t { absent, null, boolean, integer, unsigned_integer, floating, string, object, array };
    Kind kind = Kind::absent;
    bool flag = false;
    bool empty = true;  // object or array without members or elements
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0.0;
    std::string text;

    static DriveValue null_value() { return with(Kind::null); }
    static DriveValue boolean(bool b)
    {
        DriveValue v = with(Kind::boolean);
        v.flag = b;
        return v;
    }
    static DriveValue integer(std::int64_t n)
    {
        DriveValue v = with(Kind::integer);
        v.i = n;
        return v;
    }
    static DriveValue unsigned_integer(std::uint64_t n)
    {
        DriveValue v = with(Kind::unsigned_integer);
        v.u = n;
        return v;
    }
    static DriveValue floating(double x)
    {
        DriveValue v = with(Kind::floating);
        v.d = x;
        return v;
    }

private:
    static DriveValue with(Kind k)
    {
        DriveValue v;
        v.kind = k;
        return v;
    }
};

// Every member of a driveItem that an item is made of, at any depth.
enum class DriveField : std::uint8_t {
    none,
    id,
    name,
    size,
    modified,
    web_url,
    download_url,
    folder,
    child_count,
    file,
    mime_type,
    image,
    image_width,
    image_height,
    image_duration,
    video,
    video_width,
    video_height,
    video_duration,
    photo,
    photo_width,
    photo_height,
    photo_duration,
    thumbnails,
    thumb_set,  // the first element of "thumbnails"
    thumb_small,
    thumb_small_url,
    thumb_medium,
    thumb_medium_url,
    thumb_large,
    thumb_large_url,
    count
};

// The kept members of one item; a later duplicate replaces the earlier one with all it held.
class DriveItemFields {
public:
    // The member `key` of the object held in `container` (none: the item itself), or none when unread.
    static DriveField member_of(DriveField container, std::string_view key);

    void clear();
    // Sets a field and forgets whatever an earlier value left below it.
    void set(DriveField field, const DriveValue& value);
    void set_text(DriveField field, std::string_view text);
    void set_container(DriveField field, bool is_object);
    void mark_filled(DriveField container) { slot(container).empty = false; }
    const DriveValue& at(DriveField field) const { return values_[std::size_t(field)]; }

    // The item as parse_drive_item reads the same members in a parsed tree: the same fields, and the
    // same DriveItemError first. `child_prefix` is the folder's path with one "/" after it.
    CloudItem to_cloud_item(const QString& child_prefix) const;

private:
    DriveValue& slot(DriveField field) { return values_[std::size_t(field)]; }
    void clear_below(DriveField field);

    std::array<DriveValue, std::size_t(DriveField::count)> values_{};
};

}  // namespace vev
