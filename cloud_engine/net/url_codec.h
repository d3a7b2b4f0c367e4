#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vev {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes UTF-8 bytes: letters, digits and "-._~" stay, so do the bytes in `safe`;
// every other byte becomes "%XX" (upper-case hex).
std::string percent_encode(std::string_view text, std::string_view safe = {});

// One path segment: "/" is encoded too.
std::string quote_path_segment(std::string_view segment);

// Form encoding of one name or value: blanks become "+", nothing else is left bare but
// letters, digits and "-._~".
std::string quote_plus(std::string_view text);

// application/x-www-form-urlencoded body (or query) of ordered pairs.
std::string encode_form(const QueryPairs& pairs);

// Decodes "%XX" escapes; with plus_as_space also "+" as a blank. Malformed escapes stay as written.
std::string percent_decode(std::string_view text, bool plus_as_space = false);

// Splits a query (without "?") at "&": "+" is a blank, escapes are decoded. Pairs without "=" or
// with an empty value are dropped unless keep_blank is set.
QueryPairs parse_query(std::string_view query, bool keep_blank = false);

// First value of `name` in pairs, if any.
std::optional<std::string> query_value(const QueryPairs& pairs, std::string_view name);

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case, IPv6 without brackets
    int port = 0;        // the scheme's default port when the address names none
    std::string path;    // as written, "/" when empty
    std::string query;   // without "?"
};

// Absolute http(s)/ftp(s) address, or nothing when it cannot be read.
std::optional<UrlParts> parse_url(std::string_view url);

// Same scheme, host and port (default ports filled in); unreadable addresses are never the same.
bool same_origin(std::string_view a, std::string_view b);

// The address without user name, password, query and fragment, for texts a user may see.
std::string strip_url_secrets(std::string_view url);

// Every address inside a free text passed through strip_url_secrets.
std::string scrub_urls_in_text(std::string_view text);

}  // namespace vev
