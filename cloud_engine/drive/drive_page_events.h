#pragma once

#include "cloud_engine/drive/cloud_item.h"
#include "cloud_engine/drive/drive_item_fields.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vev {

// The parse events of one Graph listing page, in text order, from whichever JSON parser reads it.
// Each item keeps only the members an item is made of (DriveItemFields) and becomes a CloudItem when
// its object closes, read exactly as parse_drive_item reads a parsed item. Shape errors wait for the
// end of the text: a page that is not JSON fails as such, whatever came before. A false return stops
// the parse (nesting too deep).
class DrivePageEvents {
public:
    DrivePageEvents(const QString& parent_path, std::vector<CloudItem>& items);

    bool null() { return scalar(DriveValue::null_value()); }
    bool boolean(bool value) { return scalar(DriveValue::boolean(value)); }
    bool number_integer(std::int64_t value) { return scalar(DriveValue::integer(value)); }
    bool number_unsigned(std::uint64_t value) { return scalar(DriveValue::unsigned_integer(value)); }
    bool number_float(double value) { return scalar(DriveValue::floating(value)); }
    bool string(std::string_view value);
    bool key(std::string_view key);
    bool start_object() { return open(true); }
    bool start_array() { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool readable() const { return readable_; }
    // Throws the first shape error in the order a parsed page is read.
    void throw_shape_error() const;
    QString next_link() const { return QString::fromStdString(next_link_); }

private:
    enum class Role { page, values, item, kept, skip };
    enum class PageMember { none, value, next_link };
    struct Frame {
        Role role;
        DriveField container = DriveField::none;  // the kept container this frame fills
        std::size_t elements = 0;
    };

    bool scalar(const DriveValue& value);
    bool open(bool is_object);
    bool close();
    void drop_value_items();

    const QString child_prefix_;  // the parent path with one "/" after it
    std::vector<CloudItem>& items_;
    const std::size_t first_;
    std::vector<Frame> stack_;
    bool readable_ = true;
    bool top_is_object_ = false;

    // The member of the page whose value comes next.
    PageMember page_member_ = PageMember::none;
    // The kept member of an item whose value comes next (none: not read).
    DriveField member_ = DriveField::none;

    DriveItemFields item_;
    bool value_not_array_ = false;
    std::optional<std::string> item_error_;
    bool next_link_not_text_ = false;
    std::string next_link_;
};

}  // namespace vev
