/*
 * Turns a page's parse events into CloudItems with a stack of frames, one per open object or
 * array, whose role decides how the next event is read. key() notes which member comes next, the
 * value event after it uses that note up, and close() pops the frame and appends the finished
 * item. The fields of the current item gather in the single item_, which is cleared when the next
 * one opens. Shape problems are only recorded on the way, so throw_shape_error() belongs after the
 * last event.
 */
#include "cloud_engine/drive/drive_page_events.h"

#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/drive/drive_item_parser.h"

namespace vev {

namespace {

QString child_prefix_of(QString parent_path)
{
    // Both "/" and "" end up as "/", and "/A//" as "/A/", so a child's name can be appended
    // directly.
    while (parent_path.endsWith(QLatin1Char('/')))
        parent_path.chop(1);
    return parent_path + QLatin1Char('/');
}

}  // namespace

// first_ remembers how many items the caller's vector already held; those are never dropped here.
DrivePageEvents::DrivePageEvents(const QString& parent_path, std::vector<CloudItem>& items)
        : child_prefix_(child_prefix_of(parent_path)), items_(items), first_(items.size())
{
}

// Called whenever another "value" member starts, so that a duplicate replaces the items and errors
// of the one before it.
void DrivePageEvents::drop_value_items()
{
    items_.resize(first_);
    value_not_array_ = false;
    item_error_.reset();
}

// Which kept field the next value of the kept container on top goes to; none when it is not read.
// The container counts as not empty from its first member or element on.
static DriveField next_field(DriveItemFields& item, DriveField container, bool container_is_array, std::size_t& elements,
                             DriveField& member)
{
    if (container != DriveField::none)
        item.mark_filled(container);
    if (container_is_array) {
        // Of an array only the first element of thumbnails is read, as the thumb_set; later
        // elements and other arrays' elements give none.
        const bool first = elements++ == 0;
        return first && container == DriveField::thumbnails ? DriveField::thumb_set : DriveField::none;
    }
    const DriveField field = member;
    // Clearing the note here, before a nested container opens, lets one member_ serve every
    // nesting level.
    member = DriveField::none;
    return field;
}

bool DrivePageEvents::string(std::string_view value)
{
    if (!stack_.empty()) {
        Frame& top = stack_.back();
        if (top.role == Role::page && page_member_ == PageMember::next_link) {
            next_link_.assign(value);
            next_link_not_text_ = false;
            page_member_ = PageMember::none;
            return true;
        }
        if (top.role == Role::item || top.role == Role::kept) {
            // The role is tested first because an item's own frame has no container to look up;
            // only kept frames name one.
            const bool in_array = top.role == Role::kept && item_.at(top.container).kind == DriveValue::Kind::array;
            const DriveField field = next_field(item_, top.container, in_array, top.elements, member_);
            if (field != DriveField::none)
                item_.set_text(field, value);
            return true;
        }
    }
    // Anywhere else the text itself is not needed, so scalar() gets a value without it.
    return scalar(DriveValue());
}

bool DrivePageEvents::scalar(const DriveValue& value)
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
            // A null "value" counts as an absent one: the earlier items are gone, but no error is
            // left.
            value_not_array_ = value.kind != DriveValue::Kind::null;
        } else if (page_member_ == PageMember::next_link) {
            next_link_.clear();
            next_link_not_text_ = value.kind != DriveValue::Kind::null;
        }
        page_member_ = PageMember::none;
        return true;
    case Role::values:
        // The first bad element decides the error text; later ones must not replace it.
        if (!item_error_)
            item_error_ = "Geçersiz sürücü öğesi";
        return true;
    case Role::item:
    case Role::kept: {
        const bool in_array = top.role == Role::kept && item_.at(top.container).kind == DriveValue::Kind::array;
        const DriveField field = next_field(item_, top.container, in_array, top.elements, member_);
        if (field != DriveField::none)
            item_.set(field, value);
        return true;
    }
    }
    return true;
}

bool DrivePageEvents::open(bool is_object)
{
    // Checked before the push, so the stack never holds more than MAX_JSON_DEPTH frames.
    if (stack_.size() >= std::size_t(MAX_JSON_DEPTH)) {
        readable_ = false;
        return false;
    }
    if (stack_.empty()) {
        top_is_object_ = is_object;
        // A top-level array is still walked to its end, but under skip nothing in it is kept.
        stack_.push_back({is_object ? Role::page : Role::skip});
        return true;
    }
    // This reference points into stack_ and may dangle after a push_back, so each push below is
    // followed by a return or comes after its last use.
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
        // Once an item has failed, later objects fall through to skip: they are still parsed, but
        // no longer built.
        if (is_object && !item_error_) {
            item_.clear();
            member_ = DriveField::none;
            stack_.push_back({Role::item});
            return true;
        }
        if (!is_object && !item_error_)
            item_error_ = "Geçersiz sürücü öğesi";
        break;
    case Role::item:
    case Role::kept: {
        const bool in_array = top.role == Role::kept && item_.at(top.container).kind == DriveValue::Kind::array;
        const DriveField field = next_field(item_, top.container, in_array, top.elements, member_);
        if (field != DriveField::none) {
            item_.set_container(field, is_object);
            stack_.push_back({Role::kept, field});
            return true;
        }
        break;
    }
    }
    // Unread containers need a frame too, since close() pops one for every end event.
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
        member_ = DriveItemFields::member_of(top.container, key);
    }
    return true;
}

bool DrivePageEvents::close()
{
    const Role done = stack_.back().role;
    stack_.pop_back();
    if (done == Role::item) {
        // The exception must not leave the parser, so its text is stored. An item opens only while
        // item_error_ is empty, so no earlier error is overwritten here.
        try {
            items_.push_back(item_.to_cloud_item(child_prefix_));
        } catch (const DriveItemError& e) {
            item_error_ = e.what();
        }
    }
    return true;
}

void DrivePageEvents::throw_shape_error() const
{
    // The order of these tests is the order of precedence: a bad item is reported before a bad
    // next link, wherever each stood in the text.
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
