#include "cloud_engine/drive/drive_page_reader.h"

#include "cloud_engine/drive/drive_item_parser.h"
#include "cloud_engine/drive/drive_page_events.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace vev {

namespace {

namespace od = simdjson::ondemand;

// nlohmann's SAX interface in front of the page events.
class SaxEvents {
public:
    explicit SaxEvents(DrivePageEvents& events) : events_(events) {}

    bool null() { return events_.null(); }
    bool boolean(bool value) { return events_.boolean(value); }
    bool number_integer(std::int64_t value) { return events_.number_integer(value); }
    bool number_unsigned(std::uint64_t value) { return events_.number_unsigned(value); }
    bool number_float(double value, const std::string&) { return events_.number_float(value); }
    bool string(std::string& value) { return events_.string(value); }
    bool binary(nlohmann::json::binary_t&) { return events_.null(); }  // never in JSON text
    bool start_object(std::size_t) { return events_.start_object(); }
    bool start_array(std::size_t) { return events_.start_array(); }
    bool key(std::string& key) { return events_.key(key); }
    bool end_object() { return events_.end_object(); }
    bool end_array() { return events_.end_array(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        failed_ = true;
        return false;
    }

    bool failed() const { return failed_; }

private:
    DrivePageEvents& events_;
    bool failed_ = false;
};

bool read_with_sax(std::string_view body, DrivePageEvents& events)
{
    // nlohmann takes a NUL byte for the end of the text and would read past the junk after it.
    if (body.find('\0') != std::string_view::npos)
        return false;
    SaxEvents sax(events);
    const bool parsed =
        nlohmann::json::sax_parse(body.begin(), body.end(), &sax, nlohmann::json::input_format_t::json, true);
    return parsed && !sax.failed();
}

// An integer too long for 64 bits, which the On-Demand reader refuses, is a float to nlohmann (and so
// to a parsed page): the same text must read the same way. Anything else it refused is no number.
bool long_integer_as_float(std::string_view token, double& out)
{
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '-')
        digits.remove_prefix(1);
    if (digits.size() < 19 || digits.front() == '0')
        return false;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return false;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
    return ec == std::errc() && end == token.data() + token.size() && std::isfinite(out);
}

// Walks every value of the page, so what the page does not use is checked as strictly as what it does
// (On-Demand alone would skip it unread). False: the text is not JSON, or the events stopped.
class OnDemandWalk {
public:
    explicit OnDemandWalk(DrivePageEvents& events) : events_(events) {}

    bool value(od::value& v)
    {
        od::json_type type;
        if (v.type().get(type))
            return false;
        switch (type) {
        case od::json_type::object: {
            od::object object;
            return !v.get_object().get(object) && this->object(object);
        }
        case od::json_type::array: {
            od::array array;
            return !v.get_array().get(array) && this->array(array);
        }
        case od::json_type::string: {
            std::string_view text;
            return !v.get_string().get(text) && events_.string(text);
        }
        case od::json_type::boolean: {
            bool flag = false;
            return !v.get_bool().get(flag) && events_.boolean(flag);
        }
        case od::json_type::null: {
            bool is_null = false;
            return !v.is_null().get(is_null) && is_null && events_.null();
        }
        case od::json_type::number:
            return number(v);
        }
        return false;
    }

    bool object(od::object& object)
    {
        if (!events_.start_object())
            return false;
        for (auto member : object) {
            od::field field;
            std::string_view key;
            if (std::move(member).get(field) || field.unescaped_key().get(key) || !events_.key(key))
                return false;
            od::value v = field.value();
            if (!value(v))
                return false;
        }
        return events_.end_object();
    }

    bool array(od::array& array)
    {
        if (!events_.start_array())
            return false;
        for (auto element : array) {
            od::value v;
            if (std::move(element).get(v) || !value(v))
                return false;
        }
        return events_.end_array();
    }

private:
    // get_number_type, then the one getter: get_number itself loses floats on its slow path (3.0).
    bool number(od::value& v)
    {
        od::number_type type;
        if (v.get_number_type().get(type))
            return false;
        switch (type) {
        case od::number_type::signed_integer: {
            std::int64_t i = 0;
            if (v.get_int64().get(i))
                return long_integer(v);
            // nlohmann hands out every integer from 0 up as unsigned.
            return i >= 0 ? events_.number_unsigned(std::uint64_t(i)) : events_.number_integer(i);
        }
        case od::number_type::unsigned_integer: {
            std::uint64_t u = 0;
            if (v.get_uint64().get(u))
                return long_integer(v);
            return events_.number_unsigned(u);
        }
        case od::number_type::floating_point_number: {
            double d = 0.0;
            return !v.get_double().get(d) && events_.number_float(d);
        }
        }
        return false;
    }

    bool long_integer(od::value& v)
    {
        double as_float = 0.0;
        return long_integer_as_float(v.raw_json_token(), as_float) && events_.number_float(as_float);
    }

    DrivePageEvents& events_;
};

// One parser and one padded copy of the page per thread: their memory is reused page after page. A
// document is done with before the thread starts the next one.
struct OnDemandState {
    od::parser parser;
    std::string padded;
};

bool iterate_page(std::string_view body, od::document& doc)
{
    thread_local OnDemandState state;
    state.padded.assign(body);
    state.padded.append(simdjson::SIMDJSON_PADDING, ' ');
    return !state.parser.iterate(state.padded.data(), body.size(), state.padded.size()).get(doc);
}

bool read_on_demand(std::string_view body, DrivePageEvents& events)
{
    od::document doc;
    od::json_type type;
    if (!iterate_page(body, doc) || doc.type().get(type))
        return false;
    OnDemandWalk walk(events);
    if (type == od::json_type::object) {
        od::object object;
        if (doc.get_object().get(object) || !walk.object(object))
            return false;
    } else if (type == od::json_type::array) {
        od::array array;
        if (doc.get_array().get(array) || !walk.array(array))
            return false;
    } else {
        // A lone value is no page whatever it is; the SAX reader tells which.
        return read_with_sax(body, events);
    }
    // Text after the page's value is no JSON either: the walk must have used every token.
    const char* left = nullptr;
    return doc.current_location().get(left) == simdjson::OUT_OF_BOUNDS;
}

// Only the top level's next links; every other value is passed over by the iteration unread.
QString peek_on_demand(std::string_view body)
{
    od::document doc;
    od::object object;
    if (!iterate_page(body, doc) || doc.get_object().get(object))
        return QString();
    QString link;
    for (auto member : object) {
        od::field field;
        std::string_view key;
        if (std::move(member).get(field) || field.unescaped_key().get(key))
            return QString();
        if (key != "@odata.nextLink")
            continue;
        od::value& value = field.value();
        od::json_type type;
        if (value.type().get(type))
            return QString();
        std::string_view text;
        if (type == od::json_type::null) {
            bool is_null = false;
            if (value.is_null().get(is_null) || !is_null)
                return QString();
            link.clear();
        } else if (type == od::json_type::string && !value.get_string().get(text)) {
            link = QString::fromUtf8(text.data(), int(text.size()));
        } else {
            return QString();
        }
    }
    return link;
}

}  // namespace

QString peek_next_link(std::string_view body)
{
    if (body.empty() || body.substr(0, 3) == "\xEF\xBB\xBF")
        return QString();
    return peek_on_demand(body);
}

DrivePage read_drive_page(std::string_view body, const QString& parent_path, std::vector<CloudItem>& items,
                          PageParser parser)
{
    DrivePage page;
    if (body.empty()) {
        page.readable = true;
        return page;
    }
    // nlohmann would pass over a byte-order mark without a word; a Graph answer never has one.
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        return page;
    const std::size_t before = items.size();
    DrivePageEvents events(parent_path, items);
    const bool parsed = parser == PageParser::sax ? read_with_sax(body, events) : read_on_demand(body, events);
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
