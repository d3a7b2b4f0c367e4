#include "cloud_engine/core/json_body_writer.h"

#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/number_format.h"

#include <cmath>

namespace vev {

namespace {

void append_u_escape(std::string& out, unsigned unit)
{
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    out += hex[(unit >> 12) & 0xF];
    out += hex[(unit >> 8) & 0xF];
    out += hex[(unit >> 4) & 0xF];
    out += hex[unit & 0xF];
}

// Decodes one UTF-8 sequence at s[i]; advances i. Rejects overlongs, surrogates and values past U+10FFFF.
char32_t next_code_point(const std::string& s, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    int extra = 0;
    char32_t cp = 0;
    // The smallest code point that needs this sequence length; a decoded value below it was
    // encoded with too many bytes.
    char32_t min = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        throw InvalidValueError("JSON gövdesinde geçersiz UTF-8 metni");
    }
    // The last byte of the sequence sits at i + extra and must exist before it is read. A
    // three-byte lead at index 4 of a six-byte string needs index 6, so it throws.
    if (i + static_cast<std::size_t>(extra) >= s.size())
        throw InvalidValueError("JSON gövdesinde geçersiz UTF-8 metni");
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + static_cast<std::size_t>(k));
        if ((b & 0xC0) != 0x80)
            throw InvalidValueError("JSON gövdesinde geçersiz UTF-8 metni");
        // Each continuation byte adds six low bits. For C3 A9, 0x03 shifted by six is 0xC0, and
        // adding 0x29 gives U+00E9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 80, for instance, decodes to 0, which is below 0x80 and is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        throw InvalidValueError("JSON gövdesinde geçersiz UTF-8 metni");
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void write_string(std::string& out, const std::string& s)
{
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t cp = next_code_point(s, i);
        switch (cp) {
        case U'"': out += "\\\""; break;
        case U'\\': out += "\\\\"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        case U'\b': out += "\\b"; break;
        case U'\f': out += "\\f"; break;
        default:
            if (cp < 0x20) {
                append_u_escape(out, static_cast<unsigned>(cp));
            } else if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp <= 0xFFFF) {
                append_u_escape(out, static_cast<unsigned>(cp));
            } else {
                // Beyond the BMP the offset from 0x10000 has 20 bits, split ten and ten. U+1F600
                // gives v = 0xF600, so the units are 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
                // 0xDE00.
                const char32_t v = cp - 0x10000;
                append_u_escape(out, static_cast<unsigned>(0xD800 + (v >> 10)));
                append_u_escape(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
            }
        }
    }
    out += '"';
}

// Calls itself for each member and element, so stack use grows with nesting depth. Object members
// keep their insertion order because the type is ordered_json.
void write_value(std::string& out, const nlohmann::ordered_json& v)
{
    using value_t = nlohmann::ordered_json::value_t;
    switch (v.type()) {
    case value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : v.items()) {
            if (!first)
                out += ", ";
            first = false;
            write_string(out, key);
            out += ": ";
            write_value(out, member);
        }
        out += '}';
        break;
    }
    case value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : v) {
            if (!first)
                out += ", ";
            first = false;
            write_value(out, element);
        }
        out += ']';
        break;
    }
    case value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
    case value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case value_t::number_integer: out += format_integer(v.get<std::int64_t>()); break;
    case value_t::number_unsigned: out += format_unsigned(v.get<std::uint64_t>()); break;
    case value_t::number_float: {
        const double d = v.get<double>();
        // Caught before format_double, which would spell these values "nan" and "inf".
        if (std::isnan(d))
            out += "NaN";
        else if (std::isinf(d))
            out += d < 0 ? "-Infinity" : "Infinity";
        else
            out += format_double(d);
        break;
    }
    case value_t::null:
    case value_t::discarded: out += "null"; break;
    case value_t::binary: throw InvalidValueError("JSON gövdesine ikili veri yazılamaz");
    }
}

}  // namespace

std::string write_json_body(const nlohmann::ordered_json& value)
{
    std::string out;
    write_value(out, value);
    return out;
}

}  // namespace vev
