#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vev {

// Compact JSON for request bodies, byte for byte what the services were first spoken to with:
// ", " between members, ": " after keys, every non-ASCII character as \uXXXX (lower-case hex,
// surrogate pairs beyond the BMP). Throws InvalidValueError on a string that is not UTF-8.
std::string write_json_body(const nlohmann::ordered_json& value);

}  // namespace vev
