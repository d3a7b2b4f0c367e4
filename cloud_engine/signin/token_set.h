#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vev {

// expires_at as seconds: a number, or a text that reads whole as one; 0 when absent, nothing when unreadable.
std::optional<double> token_expires_at(const nlohmann::ordered_json& set);

// Why a token set must not be stored (every later request would fail with it), or nothing.
std::optional<std::string> token_set_problem(const nlohmann::ordered_json& set);

}  // namespace vev
