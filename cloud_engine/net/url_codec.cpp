#include "cloud_engine/net/url_codec.h"

#include "cloud_engine/net/curl_library.h"

#include <charconv>
#include <memory>

namespace vev {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ASCII only on purpose: host names and schemes, never locale-dependent.
std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl::url_cleanup(u); }
};

std::optional<std::string> url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl::url_get(u, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string out(value);
    curl::free(value);
    return out;
}

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

bool ends_url(char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

}  // namespace

std::string percent_encode(std::string_view text, std::string_view safe) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c) || (c != 0 && safe.find(ch) != std::string_view::npos)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string quote_path_segment(std::string_view segment) { return percent_encode(segment); }

std::string quote_plus(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t blank = text.find(' ', start);
        const std::size_t end = blank == std::string_view::npos ? text.size() : blank;
        out += percent_encode(text.substr(start, end - start));
        if (blank == std::string_view::npos) break;
        out += '+';
        start = blank + 1;
    }
    return out;
}

std::string encode_form(const QueryPairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out += '&';
        out += quote_plus(name);
        out += '=';
        out += quote_plus(value);
    }
    return out;
}

std::string percent_decode(std::string_view text, bool plus_as_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += (plus_as_space && c == '+') ? ' ' : c;
    }
    return out;
}

QueryPairs parse_query(std::string_view query, bool keep_blank) {
    QueryPairs out;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view field = query.substr(start, end - start);
        const std::size_t eq = field.find('=');
        if (!field.empty()) {
            if (eq == std::string_view::npos) {
                if (keep_blank) out.emplace_back(percent_decode(field, true), std::string());
            } else {
                std::string value = percent_decode(field.substr(eq + 1), true);
                if (!value.empty() || keep_blank) out.emplace_back(percent_decode(field.substr(0, eq), true), std::move(value));
            }
        }
        start = end + 1;
    }
    return out;
}

std::optional<std::string> query_value(const QueryPairs& pairs, std::string_view name) {
    for (const auto& [key, value] : pairs) {
        if (key == name) return value;
    }
    return std::nullopt;
}

std::optional<UrlParts> parse_url(std::string_view url) {
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return std::nullopt;
    }
    std::unique_ptr<CURLU, UrlDeleter> u(curl::url());
    if (!u) return std::nullopt;
    const std::string text(url);
    if (curl::url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    UrlParts parts;
    auto scheme = url_part(u.get(), CURLUPART_SCHEME);
    auto host = url_part(u.get(), CURLUPART_HOST);
    auto port = url_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    parts.scheme = ascii_lower(*scheme);
    parts.host = ascii_lower(*host);
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']') {
        parts.host.pop_back();
        parts.host.erase(0, 1);
    }
    const auto [ptr, ec] = std::from_chars(port->data(), port->data() + port->size(), parts.port);
    if (ec != std::errc() || ptr != port->data() + port->size()) return std::nullopt;
    if (auto path = url_part(u.get(), CURLUPART_PATH)) parts.path = std::move(*path);
    if (parts.path.empty()) parts.path.push_back('/');
    if (auto query = url_part(u.get(), CURLUPART_QUERY)) parts.query = std::move(*query);
    return parts;
}

bool same_origin(std::string_view a, std::string_view b) {
    const auto pa = parse_url(a);
    const auto pb = parse_url(b);
    return pa && pb && pa->scheme == pb->scheme && pa->host == pb->host && pa->port == pb->port;
}

std::string strip_url_secrets(std::string_view url) {
    std::string_view rest = url;
    std::string out;
    const std::size_t sep = rest.find("://");
    if (sep != std::string_view::npos) {
        out.append(rest.substr(0, sep + 3));
        rest.remove_prefix(sep + 3);
        const std::size_t authority_end = rest.find_first_of("/?#");
        const std::string_view authority = rest.substr(0, authority_end);
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    }
    const std::size_t cut = rest.find_first_of("?#");
    out.append(rest.substr(0, cut));
    return out;
}

std::string scrub_urls_in_text(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t sep = text.find("://", pos);
        if (sep == std::string_view::npos) break;
        std::size_t begin = sep;
        while (begin > pos && is_scheme_char(text[begin - 1])) --begin;
        std::size_t end = sep + 3;
        while (end < text.size() && !ends_url(text[end])) ++end;
        out.append(text.substr(pos, begin - pos));
        out += strip_url_secrets(text.substr(begin, end - begin));
        pos = end;
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace vev
