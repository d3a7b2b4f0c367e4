/*
 * Turns form and query text into ordered name/value lists and back, and builds the canned answers
 * and faults a fake HTTP server hands out. Incoming text is split first and decoded second, so
 * escaped separators survive inside values. The response and fault builders share no state: each
 * starts from a default object and sets only what differs. Error bodies are made as JSON with an
 * "error" object, and the throttling fault is the plain HTTP fault plus a wait time.
 */
#include "tests/fakes/fake_http.h"

namespace vev::fake {

namespace {

// Returns -1 for a character that is no hex digit, which form_decode tests before it does
// arithmetic on the result.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr const char* kJsonType = "application/json";

}  // namespace

// "a%2Fb+c" becomes "a/b c". A broken escape is kept as it stands: "100%" and "%zz" come out
// unchanged.
std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            // Skips the two digits; the loop's own ++i then steps over the percent sign.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Keeps order and duplicates. "a=1&&b" gives (a, 1) and (b, ""): empty pairs are dropped, and a
// name without "=" gets an empty value.
Fields parse_form(std::string_view text) {
    Fields out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        if (!pair.empty()) {
            // Only the first "=" splits, so "q=x=y" gives the value "x=y". Decoding after the
            // split keeps %26 and %3D as data.
            if (eq == std::string_view::npos) out.emplace_back(form_decode(pair), "");
            else out.emplace_back(form_decode(pair.substr(0, eq)), form_decode(pair.substr(eq + 1)));
        }
        start = end + 1;
    }
    return out;
}

// The first match wins and names are case-sensitive. An absent name gives nullopt, a present but
// empty one gives "".
std::optional<std::string> field(const Fields& fields, std::string_view name) {
    for (const auto& [key, value] : fields) {
        if (key == name) return value;
    }
    return std::nullopt;
}

std::string form_encode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and c >> 4 would index
        // before the hex table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High half first: "/" is 0x2F, so it becomes "%2F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Folds ASCII letters by hand, so the result does not depend on the locale.
bool same_header_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<std::string> FakeRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_header_name(key, name)) return value;
    }
    return std::nullopt;
}

FakeResponse FakeResponse::json(int status, const nlohmann::ordered_json& value) {
    FakeResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", kJsonType);
    // dump() throws on strings that are not valid UTF-8, so raw bytes need text() instead.
    r.body = value.dump();
    return r;
}

FakeResponse FakeResponse::text(int status, std::string body, std::string content_type) {
    FakeResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", std::move(content_type));
    r.body = std::move(body);
    return r;
}

FakeResponse FakeResponse::redirect(std::string location, int status) {
    FakeResponse r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

FakeResponse FakeResponse::empty(int status) {
    FakeResponse r;
    r.status = status;
    return r;
}

FakeResponse FakeResponse::graph_error(int status, std::string code, std::string message) {
    nlohmann::ordered_json body;
    body["error"]["code"] = std::move(code);
    body["error"]["message"] = std::move(message);
    return json(status, body);
}

// Statuses without their own wording, 503 for instance, get the general error.
FakeFault FakeFault::http(int status) {
    FakeFault f;
    f.status = status;
    nlohmann::ordered_json body;
    body["error"]["code"] = status == 401 ? "InvalidAuthenticationToken"
                            : status == 404 ? "itemNotFound"
                            : status == 429 ? "activityLimitReached"
                                            : "generalException";
    body["error"]["message"] = status == 401   ? "Access token has expired or is not yet valid."
                               : status == 404 ? "The resource could not be found."
                               : status == 429 ? "The request has been throttled"
                                               : "An unspecified error has occurred.";
    f.body = body.dump();
    return f;
}

FakeFault FakeFault::throttled(int retry_after_sec, int status) {
    FakeFault f = http(status);
    f.retry_after = retry_after_sec;
    return f;
}

// Status stays 0, so the route still gives its own answer after the wait.
FakeFault FakeFault::delayed(int ms) {
    FakeFault f;
    f.delay_ms = ms;
    return f;
}

FakeFault FakeFault::dropped() {
    FakeFault f;
    f.drop = true;
    return f;
}

FakeFault FakeFault::cut_short() {
    FakeFault f;
    f.short_body = true;
    return f;
}

FakeFault FakeFault::raw(int status, std::string body, std::string content_type) {
    FakeFault f;
    f.status = status;
    f.body = std::move(body);
    f.content_type = std::move(content_type);
    return f;
}

}  // namespace vev::fake
