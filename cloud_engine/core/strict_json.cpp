#include "cloud_engine/core/strict_json.h"

#include "cloud_engine/core/number_format.h"
#include "cloud_engine/core/utf8_text.h"

namespace vev {

namespace {

struct TooDeep {};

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
    const auto depth_guard = [](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
        if (depth > MAX_JSON_DEPTH)
            throw TooDeep{};
        return true;
    };
    try {
        return nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), depth_guard);
    } catch (const TooDeep&) {
        return fail(error, QStringLiteral("JSON çok derin iç içe"));
    } catch (const nlohmann::ordered_json::parse_error& e) {
        // e.what() repeats the bytes it last read: only the position is given.
        return fail(error, QStringLiteral("geçersiz JSON (bayt ") + format_unsigned_q(e.byte) + QLatin1Char(')'));
    } catch (const nlohmann::ordered_json::exception&) {
        return fail(error, QStringLiteral("geçersiz JSON"));
    }
}

}  // namespace vev
