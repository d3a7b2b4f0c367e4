#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vev {

// Deep enough for every file and answer we read; deeper input is hostile and would exhaust the stack.
inline constexpr int MAX_JSON_DEPTH = 256;

// Strict UTF-8 JSON: empty text, a byte-order mark (nlohmann would skip it silently), ill-formed UTF-8,
// trailing junk and nesting past MAX_JSON_DEPTH all fail. `error`, when given, gets a Turkish description
// that quotes nothing of the input, since the input may hold a token.
std::optional<nlohmann::ordered_json> parse_json_strict(std::string_view bytes, QString* error = nullptr);

}  // namespace vev
