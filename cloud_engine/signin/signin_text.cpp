/*
 * Makes text from the sign-in exchange fit to show or check. identity_error_text picks the useful
 * fields from an error answer and passes each through cleaned_identity_text, which drops bad
 * bytes, scrubs addresses, masks the sent values, folds blanks and cuts the length, in that order.
 */
#include "cloud_engine/signin/signin_text.h"

#include "cloud_engine/net/url_codec.h"

namespace vev {

QString json_as_text(const nlohmann::ordered_json& value)
{
    // With the replace handler, dump does not throw on invalid UTF-8.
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

QString cleaned_identity_text(std::string_view text, const std::vector<std::string>& sent)
{
    std::string out = scrub_urls_in_text(utf8_dropping_invalid_bytes(std::string(text)));
    for (const std::string& value : sent)
        if (value.size() >= 4)
            for (std::size_t at; (at = out.find(value)) != std::string::npos;)
                out.replace(at, value.size(), "***");
    std::string line;
    for (const char ch : out) {
        // Unsigned, or UTF-8 bytes from 0x80 up could count as negative and so as blanks.
        const auto c = static_cast<unsigned char>(ch);
        const bool blank = c < 0x20 || c == 0x7F || c == ' ';
        if (blank) {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else {
            line += ch;
        }
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    constexpr std::size_t kShownChars = 300;
    return QString::fromStdString(first_utf8_chars(line, kShownChars));
}

QString identity_error_text(const std::string& body, const std::vector<std::string>& sent)
{
    const std::optional<nlohmann::ordered_json> parsed = parse_json_strict(utf8_dropping_invalid_bytes(body));
    if (!parsed || !parsed->is_object() || !parsed->contains("error"))
        return cleaned_identity_text(body, sent);
    const auto& error = (*parsed)["error"];
    // An error that is not text counts as empty, and the description then stands alone; otherwise
    // the two join, as in invalid_grant: expired.
    QString text = cleaned_identity_text(error.is_string() ? error.get<std::string>() : std::string(), sent);
    const std::string description = member_text(*parsed, "error_description");
    if (!description.empty()) {
        const QString cleaned = cleaned_identity_text(description, sent);
        text = text.isEmpty() ? cleaned : text + QStringLiteral(": ") + cleaned;
    }
    return text;
}

bool has_blank_or_control(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSpace())
            return true;
        const auto cat = c.category();
        // Catches format characters such as the zero-width space U+200B, which isSpace does not
        // report.
        if (cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph || cat == QChar::Separator_Space ||
            cat == QChar::Other_Format)
            return true;
    }
    return false;
}

}  // namespace vev
