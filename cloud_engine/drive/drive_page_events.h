#pragma once

#include "cloud_engine/drive/cloud_item.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vev {

// The parse events of one Graph listing page, in text order, from whichever JSON parser reads it.
// Items are built as small trees of their kept members only and read by parse_drive_item, so an item
// means exactly what it means in a parsed page. Shape errors wait for the end of the text: a page that
// is not JSON fails as such, whatever came before. A false return stops the parse (nesting too deep).
class DrivePageEvents {
public:
    DrivePageEvents(const QString& parent_path, std::vector<CloudItem>& items);

    bool null();
    bool boolean(bool value);
    bool number_integer(std::int64_t value);
    bool number_unsigned(std::uint64_t value);
    bool number_float(double value);
    bool string(std::string_view value);
    bool key(std::string_view key);
    bool start_object();
    bool start_array();
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool readable() const { return readable_; }
    // Throws the first shape error in the order a parsed page is read.
    void throw_shape_error() const;
    QString next_link() const { return QString::fromStdString(next_link_); }

    // Where a node sits inside one item; it decides which members are kept.
    enum class Place { item, folder, file, facet, thumbnails, thumb_set, thumb_size, other };

private:
    using Json = nlohmann::ordered_json;
    enum class Role { page, values, item, kept, skip };
    enum class PageMember { none, value, next_link };
    struct Frame {
        Role role;
        Place place = Place::other;
        Json* node = nullptr;
        std::size_t elements = 0;
    };

    bool scalar(Json value);
    bool open(bool is_object);
    bool close();
    // Where the next value of the kept container on top goes; null when it is not kept.
    Json* slot_in_kept(Frame& top, bool container, Place& place);
    void drop_value_items();

    const QString& parent_path_;
    std::vector<CloudItem>& items_;
    const std::size_t first_;
    std::vector<Frame> stack_;
    bool readable_ = true;
    bool top_is_object_ = false;

    // The member of the page whose value comes next.
    PageMember page_member_ = PageMember::none;
    // The kept member of an item object whose value comes next (nothing: skipped).
    std::optional<Place> member_place_;
    std::string member_key_;

    Json item_;
    bool value_not_array_ = false;
    std::optional<std::string> item_error_;
    bool next_link_not_text_ = false;
    std::string next_link_;
};

}  // namespace vev
