#include "cloud_engine/drive/drive_page_reader.h"

#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/drive/drive_item_parser.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vev {

namespace {

using Json = nlohmann::ordered_json;

// Where a node sits inside one item; it decides which members are kept.
enum class Place {
    item,       // the driveItem object
    folder,     // "folder"
    file,       // "file"
    facet,      // "image", "video", "photo"
    thumbnails, // "thumbnails" (an array: only its first set is read)
    thumb_set,  // "thumbnails"[0]
    thumb_size, // "thumbnails"[0]."small" / "medium" / "large"
    other,      // any other kept container: only its kind and whether it is empty count
};

// The place of a kept member, or nothing when the item reading never looks at it.
std::optional<Place> kept_member(Place parent, std::string_view key)
{
    switch (parent) {
    case Place::item:
        if (key == "folder")
            return Place::folder;
        if (key == "file")
            return Place::file;
        if (key == "image" || key == "video" || key == "photo")
            return Place::facet;
        if (key == "thumbnails")
            return Place::thumbnails;
        if (key == "id" || key == "name" || key == "size" || key == "lastModifiedDateTime" || key == "webUrl" ||
            key == "@microsoft.graph.downloadUrl")
            return Place::other;
        return std::nullopt;
    case Place::folder:
        return key == "childCount" ? std::optional(Place::other) : std::nullopt;
    case Place::file:
        return key == "mimeType" ? std::optional(Place::other) : std::nullopt;
    case Place::facet:
        return key == "width" || key == "height" || key == "duration" ? std::optional(Place::other) : std::nullopt;
    case Place::thumb_set:
        return key == "small" || key == "medium" || key == "large" ? std::optional(Place::thumb_size) : std::nullopt;
    case Place::thumb_size:
        return key == "url" ? std::optional(Place::other) : std::nullopt;
    case Place::thumbnails:
    case Place::other:
        return std::nullopt;
    }
    return std::nullopt;
}

// The parse events of one page. Items are built as small trees of their kept members only and read by
// parse_drive_item, so an item means exactly what it means in a parsed page. Shape errors wait for the
// end of the text: a page that is not JSON fails as such, whatever came before.
class PageEvents {
public:
    PageEvents(const QString& parent_path, std::vector<CloudItem>& items)
        : parent_path_(parent_path), items_(items), first_(items.size())
    {
    }

    bool null() { return scalar(Json()); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(std::int64_t value) { return scalar(Json(value)); }
    bool number_unsigned(std::uint64_t value) { return scalar(Json(value)); }
    bool number_float(double value, const std::string&) { return scalar(Json(value)); }
    bool string(std::string& value);
    bool binary(Json::binary_t&) { return scalar(Json()); }  // never in JSON text
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool key(std::string& key);
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        readable_ = false;
        return false;
    }

    bool readable() const { return readable_; }
    // Throws the first shape error in the order a parsed page is read.
    void throw_shape_error() const;
    QString next_link() const { return QString::fromStdString(next_link_); }

private:
    enum class Role { page, values, item, kept, skip };
    enum class PageMember { none, value, next_link };
    struct Frame {
        Role role;
        Place place = Place::other;
        Json* node = nullptr;
        std::size_t elements = 0;
    };

    bool scalar(Json value);
    bool open(Json container);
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

bool PageEvents::string(std::string& value)
{
    if (!stack_.empty() && stack_.back().role == Role::page && page_member_ == PageMember::next_link) {
        next_link_ = value;
        next_link_not_text_ = false;
        page_member_ = PageMember::none;
        return true;
    }
    return scalar(Json(value));
}

void PageEvents::drop_value_items()
{
    items_.resize(first_);
    value_not_array_ = false;
    item_error_.reset();
}

Json* PageEvents::slot_in_kept(Frame& top, bool container, Place& place)
{
    if (top.node->is_array()) {
        const std::size_t index = top.elements++;
        if (index > 0)
            return nullptr;  // only whether the array is empty counts, or its first set
        if (top.place == Place::thumbnails && container) {
            top.node->push_back(Json());
            place = Place::thumb_set;
            return &top.node->back();
        }
        if (top.place == Place::thumbnails)
            return &top.node->emplace_back();
        top.node->push_back(Json());  // a stand-in element: the array is not empty
        return nullptr;
    }
    if (!member_place_) {
        // Not read, but an object with members is not an empty one.
        if (top.place != Place::item && top.node->empty())
            (*top.node)[member_key_] = nullptr;
        return nullptr;
    }
    place = *member_place_;
    member_place_.reset();
    return &(*top.node)[member_key_];
}

bool PageEvents::scalar(Json value)
{
    if (stack_.empty())
        return true;  // a page that is a lone value: not an object
    Frame& top = stack_.back();
    switch (top.role) {
    case Role::skip:
        return true;
    case Role::page:
        if (page_member_ == PageMember::value) {
            drop_value_items();
            value_not_array_ = !value.is_null();
        } else if (page_member_ == PageMember::next_link) {
            next_link_.clear();
            next_link_not_text_ = !value.is_null();
        }
        page_member_ = PageMember::none;
        return true;
    case Role::values:
        if (!item_error_)
            item_error_ = "Geçersiz sürücü öğesi";
        return true;
    case Role::item:
    case Role::kept: {
        Place place = Place::other;
        if (Json* slot = slot_in_kept(top, false, place))
            *slot = std::move(value);
        return true;
    }
    }
    return true;
}

bool PageEvents::open(Json container)
{
    if (stack_.size() >= std::size_t(MAX_JSON_DEPTH)) {
        readable_ = false;
        return false;
    }
    const bool is_object = container.is_object();
    if (stack_.empty()) {
        top_is_object_ = is_object;
        stack_.push_back({is_object ? Role::page : Role::skip});
        return true;
    }
    Frame& top = stack_.back();
    switch (top.role) {
    case Role::skip:
        break;
    case Role::page: {
        const PageMember member = page_member_;
        page_member_ = PageMember::none;
        if (member == PageMember::value) {
            drop_value_items();
            if (!is_object) {
                stack_.push_back({Role::values});
                return true;
            }
            value_not_array_ = true;
        } else if (member == PageMember::next_link) {
            next_link_.clear();
            next_link_not_text_ = true;
        }
        break;
    }
    case Role::values:
        if (is_object && !item_error_) {
            item_ = Json::object();
            stack_.push_back({Role::item, Place::item, &item_});
            return true;
        }
        if (!is_object && !item_error_)
            item_error_ = "Geçersiz sürücü öğesi";
        break;
    case Role::item:
    case Role::kept: {
        Place place = Place::other;
        if (Json* slot = slot_in_kept(top, true, place)) {
            *slot = std::move(container);
            stack_.push_back({Role::kept, place, slot});
            return true;
        }
        break;
    }
    }
    stack_.push_back({Role::skip});
    return true;
}

bool PageEvents::key(std::string& key)
{
    Frame& top = stack_.back();
    if (top.role == Role::page) {
        page_member_ = key == "value"             ? PageMember::value
                       : key == "@odata.nextLink" ? PageMember::next_link
                                                  : PageMember::none;
    } else if (top.role == Role::item || top.role == Role::kept) {
        member_place_ = kept_member(top.place, key);
        member_key_ = key;
    }
    return true;
}

bool PageEvents::close()
{
    const Frame done = stack_.back();
    stack_.pop_back();
    if (done.role == Role::item) {
        try {
            items_.push_back(parse_drive_item(item_, parent_path_));
        } catch (const DriveItemError& e) {
            item_error_ = e.what();
        }
    }
    return true;
}

void PageEvents::throw_shape_error() const
{
    if (!top_is_object_)
        throw DriveItemError("Geçersiz liste yanıtı");
    if (value_not_array_)
        throw DriveItemError("Geçersiz sayfa alanı: value");
    if (item_error_)
        throw DriveItemError(*item_error_);
    if (next_link_not_text_)
        throw DriveItemError("Geçersiz sayfa alanı: @odata.nextLink");
}

}  // namespace

DrivePage read_drive_page(std::string_view body, const QString& parent_path, std::vector<CloudItem>& items)
{
    DrivePage page;
    if (body.empty()) {
        page.readable = true;
        return page;
    }
    // The parser would pass over a byte-order mark without a word; a Graph answer never has one.
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        return page;
    const std::size_t before = items.size();
    PageEvents events(parent_path, items);
    const bool parsed = Json::sax_parse(body.begin(), body.end(), &events, nlohmann::json::input_format_t::json, true);
    if (!parsed || !events.readable()) {
        items.resize(before);
        return page;
    }
    try {
        events.throw_shape_error();
    } catch (...) {
        items.resize(before);
        throw;
    }
    page.readable = true;
    page.next_link = events.next_link();
    return page;
}

}  // namespace vev
