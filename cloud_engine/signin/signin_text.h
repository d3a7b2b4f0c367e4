#pragma once

#include <QString>

#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/core/utf8_text.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vev {

// Texts that arrive during sign-in: answers of the identity platform, pasted tokens, rclone.conf lines.

// One line of JSON for a message; undecodable bytes in strings are replaced.
QString json_as_text(const nlohmann::ordered_json& value);

// A text member's value, or "" when it is absent or not text.
std::string member_text(const nlohmann::ordered_json& object, const char* key);

// What the user may see of an identity platform's refusal: its `error` and a cleaned
// `error_description` only (no `error_uri`, no address query, no line breaks, none of `sent`, the
// values we sent such as a code or a secret). A body that is no such object is cleaned the same way.
QString identity_error_text(const std::string& body, const std::vector<std::string>& sent);
// One line of server text without address queries, control characters or any of `sent`.
QString cleaned_identity_text(std::string_view text, const std::vector<std::string>& sent);

// Whitespace or control characters (C0, DEL, C1, Unicode blanks) anywhere in the text.
bool has_blank_or_control(const QString& text);

}  // namespace vev
