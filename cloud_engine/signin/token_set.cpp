/*
 * Checks a token set before it is kept: the expiry must read as a number and the tokens must be
 * plain text. Both functions report a problem through their return value.
 */
#include "cloud_engine/signin/token_set.h"

#include "cloud_engine/signin/signin_text.h"

#include <charconv>
#include <string_view>

namespace vev {

namespace {

std::string_view trim_blanks(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<double> token_expires_at(const nlohmann::ordered_json& set)
{
    const auto it = set.find("expires_at");
    if (it == set.end())
        return 0.0;
    if (it->is_number())
        return it->get<double>();
    if (it->is_string()) {
        std::string_view text = trim_blanks(it->get_ref<const std::string&>());
        // +5 becomes 5, but +-5 and a lone + keep their sign and fail below.
        if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
            text.remove_prefix(1);  // from_chars reads a minus sign only
        double value = 0.0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be used up: 3600.5 is accepted, while 3600s stops at the s and is
        // refused.
        if (!text.empty() && ec == std::errc() && ptr == text.data() + text.size())
            return value;
    }
    return std::nullopt;
}

std::optional<std::string> token_set_problem(const nlohmann::ordered_json& set)
{
    if (!token_expires_at(set))
        return "expires_at sayı olarak okunamadı";
    // Both tokens travel in headers or forms as they are: text without blanks or control characters.
    for (const char* key : {"access_token", "refresh_token"}) {
        const auto it = set.find(key);
        // An absent token is no problem here; a present one must be text, so null is refused.
        if (it == set.end())
            continue;
        if (!it->is_string() || has_blank_or_control(QString::fromStdString(it->get_ref<const std::string&>())))
            return std::string(key) + " geçerli bir anahtar metni değil";
    }
    return std::nullopt;
}

}  // namespace vev
