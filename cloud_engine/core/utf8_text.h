#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace vev {

// Length of the well-formed UTF-8 sequence at bytes[i] (no overlongs, surrogates or code points past
// U+10FFFF), or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i);

bool is_valid_utf8(std::string_view bytes);

// The bytes with every byte that does not belong to a valid sequence left out.
std::string utf8_dropping_invalid_bytes(std::string_view bytes);
QString utf8_dropping_invalid(std::string_view bytes);

// The first `count` code points; an invalid byte counts as one.
std::string first_utf8_chars(std::string_view bytes, std::size_t count);

}  // namespace vev
