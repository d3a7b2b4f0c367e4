#include "cloud_engine/core/strict_json.h"

#include "cloud_engine/core/number_format.h"
#include "cloud_engine/core/utf8_text.h"

namespace vev {

namespace {

// True when arrays and objects nest no deeper than `limit`. A plain scan is far cheaper than a
// parser callback on every event, and the parser itself then needs none.
bool nesting_within(std::string_view bytes, int limit)
{
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::optional<nlohmann::ordered_json> fail(QString* error, QString text)
{
    if (error)
        *error = std::move(text);
    return std::nullopt;
}

}  // namespace

std::optional<nlohmann::ordered_json> parse_json_strict(std::string_view bytes, QString* error)
{
    if (bytes.empty())
        return fail(error, QStringLiteral("boş metin"));
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return fail(error, QStringLiteral("metin UTF-8 BOM ile başlıyor"));
    if (!is_valid_utf8(bytes))
        return fail(error, QStringLiteral("metin geçerli UTF-8 değil"));
    // nlohmann's lexer takes a NUL byte for the end of the text, which would let what follows it pass.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        return fail(error, QStringLiteral("geçersiz JSON (bayt ") + format_unsigned_q(nul + 1) + QLatin1Char(')'));
    if (!nesting_within(bytes, MAX_JSON_DEPTH))
        return fail(error, QStringLiteral("JSON çok derin iç içe"));
    try {
        return nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::ordered_json::parse_error& e) {
        // e.what() repeats the bytes it last read: only the position is given.
        return fail(error, QStringLiteral("geçersiz JSON (bayt ") + format_unsigned_q(e.byte) + QLatin1Char(')'));
    } catch (const nlohmann::ordered_json::exception&) {
        return fail(error, QStringLiteral("geçersiz JSON"));
    }
}

}  // namespace vev
