#pragma once

#include <QString>

#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/core/utf8_text.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vev {

// Texts that arrive during sign-in: answers of the identity platform, pasted tokens, rclone.conf lines.

// One line of JSON for a message; undecodable bytes in strings are replaced.
QString json_as_text(const nlohmann::ordered_json& value);

// A text member's value, or "" when it is absent or not text.
std::string member_text(const nlohmann::ordered_json& object, const char* key);

// Whitespace or control characters (C0, DEL, C1, Unicode blanks) anywhere in the text.
bool has_blank_or_control(const QString& text);

}  // namespace vev
