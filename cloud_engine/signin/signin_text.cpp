#include "cloud_engine/signin/signin_text.h"

#include "cloud_engine/core/number_format.h"

namespace vev {

namespace {

// Pasted texts come from anywhere; a sane token is a few levels deep.
constexpr int kMaxJsonDepth = 256;

struct TooDeep {};

// Length of the valid UTF-8 sequence at bytes[i], or 0.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > bytes.size())
        return 0;
    if (b(i + 1) < lo || b(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF)
            return 0;
    return n;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8_sequence_length(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

QString utf8_dropping_invalid(std::string_view bytes)
{
    std::string kept;
    kept.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8_sequence_length(bytes, i);
        if (n == 0) {
            ++i;
            continue;
        }
        kept.append(bytes.data() + i, n);
        i += n;
    }
    return QString::fromUtf8(kept.data(), static_cast<int>(kept.size()));
}

std::optional<nlohmann::ordered_json> parse_json_strict(std::string_view bytes, QString& error)
{
    if (bytes.empty()) {
        error = QStringLiteral("boş metin");
        return std::nullopt;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        error = QStringLiteral("metin UTF-8 BOM ile başlıyor");
        return std::nullopt;
    }
    if (!is_valid_utf8(bytes)) {
        error = QStringLiteral("metin geçerli UTF-8 değil");
        return std::nullopt;
    }
    try {
        const auto depth_guard = [](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
            if (depth > kMaxJsonDepth)
                throw TooDeep{};
            return true;
        };
        return nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), depth_guard);
    } catch (const TooDeep&) {
        error = QStringLiteral("JSON çok derin iç içe");
    } catch (const nlohmann::ordered_json::parse_error& e) {
        // e.what() repeats the bytes it last read: only the position is given.
        error = QStringLiteral("geçersiz JSON (bayt ") + format_unsigned_q(e.byte) +
                QLatin1Char(')');
    } catch (const nlohmann::ordered_json::exception&) {
        error = QStringLiteral("geçersiz JSON");
    }
    return std::nullopt;
}

QString json_as_text(const nlohmann::ordered_json& value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::string member_text(const nlohmann::ordered_json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

bool has_blank_or_control(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSpace())
            return true;
        const auto cat = c.category();
        if (cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph || cat == QChar::Separator_Space ||
            cat == QChar::Other_Format)
            return true;
    }
    return false;
}

}  // namespace vev
