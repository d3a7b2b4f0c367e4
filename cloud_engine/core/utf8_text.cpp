/*
 * Steps through UTF-8 with one routine that returns the length of a well-formed sequence, or 0
 * when there is none. The dropping and prefix functions advance by that length and move a single
 * byte past a bad one, so their loops make progress on any input. Validation of a whole text goes
 * to simdjson instead.
 */
#include "cloud_engine/core/utf8_text.h"

#include <simdjson.h>

namespace vev {

// `i` must be below bytes.size(): the first byte is read before any bounds check.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    // C0 and C1 could start only overlong forms, so two-byte leads begin at C2.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;  // no overlong forms
        if (c == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // Keeps the reads below in bounds. A sequence cut off by the end counts as invalid: E2 82 as
    // the last two bytes needs n = 3, so the answer is 0.
    if (i + n > bytes.size())
        return 0;
    if (b(i + 1) < lo || b(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF)
            return 0;
    return n;
}

bool is_valid_utf8(std::string_view bytes)
{
    // Same rules as utf8_sequence_length (no overlongs, surrogates or code points past U+10FFFF), many
    // bytes at a time: every listing page passes through here whole.
    return simdjson::validate_utf8(bytes.data(), bytes.size());
}

std::string utf8_dropping_invalid_bytes(std::string_view bytes)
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
    return kept;
}

QString utf8_dropping_invalid(std::string_view bytes)
{
    const std::string kept = utf8_dropping_invalid_bytes(bytes);
    return QString::fromUtf8(kept.data(), static_cast<int>(kept.size()));
}

std::string first_utf8_chars(std::string_view bytes, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t seen = 0; i < bytes.size() && seen < count; ++seen) {
        const std::size_t n = utf8_sequence_length(bytes, i);
        i += n == 0 ? 1 : n;
    }
    return std::string(bytes.substr(0, i));
}

}  // namespace vev
