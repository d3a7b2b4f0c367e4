#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vev {

// Texts that arrive during sign-in: answers of the identity platform, pasted tokens, rclone.conf lines.

// Strict UTF-8 JSON (a BOM counts as malformed). On failure `error` gets a description that quotes
// nothing of the input, since the input may be a token.
std::optional<nlohmann::ordered_json> parse_json_strict(std::string_view bytes, QString& error);

bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, leaving out every byte that does not belong to a valid sequence.
QString utf8_dropping_invalid(std::string_view bytes);

// One line of JSON for a message; undecodable bytes in strings are replaced.
QString json_as_text(const nlohmann::ordered_json& value);

// A text member's value, or "" when it is absent or not text.
std::string member_text(const nlohmann::ordered_json& object, const char* key);

// Whitespace or control characters (C0, DEL, C1, Unicode blanks) anywhere in the text.
bool has_blank_or_control(const QString& text);

}  // namespace vev
