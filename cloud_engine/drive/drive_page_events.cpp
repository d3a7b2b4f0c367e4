#include "cloud_engine/drive/drive_page_events.h"

#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/drive/drive_item_parser.h"

namespace vev {

namespace {

using Place = DrivePageEvents::Place;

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

}  // namespace

DrivePageEvents::DrivePageEvents(const QString& parent_path, std::vector<CloudItem>& items)
    : parent_path_(parent_path), items_(items), first_(items.size())
{
}

bool DrivePageEvents::null() { return scalar(Json()); }
bool DrivePageEvents::boolean(bool value) { return scalar(Json(value)); }
bool DrivePageEvents::number_integer(std::int64_t value) { return scalar(Json(value)); }
bool DrivePageEvents::number_unsigned(std::uint64_t value) { return scalar(Json(value)); }
bool DrivePageEvents::number_float(double value) { return scalar(Json(value)); }
bool DrivePageEvents::start_object() { return open(true); }
bool DrivePageEvents::start_array() { return open(false); }

bool DrivePageEvents::string(std::string_view value)
{
    if (!stack_.empty() && stack_.back().role == Role::page && page_member_ == PageMember::next_link) {
        next_link_ = value;
        next_link_not_text_ = false;
        page_member_ = PageMember::none;
        return true;
    }
    return scalar(Json(std::string(value)));
}

void DrivePageEvents::drop_value_items()
{
    items_.resize(first_);
    value_not_array_ = false;
    item_error_.reset();
}

DrivePageEvents::Json* DrivePageEvents::slot_in_kept(Frame& top, bool container, Place& place)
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

bool DrivePageEvents::scalar(Json value)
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

bool DrivePageEvents::open(bool is_object)
{
    if (stack_.size() >= std::size_t(MAX_JSON_DEPTH)) {
        readable_ = false;
        return false;
    }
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
            *slot = is_object ? Json::object() : Json::array();
            stack_.push_back({Role::kept, place, slot});
            return true;
        }
        break;
    }
    }
    stack_.push_back({Role::skip});
    return true;
}

bool DrivePageEvents::key(std::string_view key)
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

bool DrivePageEvents::close()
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

void DrivePageEvents::throw_shape_error() const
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


}  // namespace vev
