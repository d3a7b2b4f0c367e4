// Pre-authenticated download and thumbnail addresses on the second port, in the shapes real servers
// and broken connections give them:
//   /dl/<mode>/<item id>                 the item's bytes; <mode> below
//   /dl/redirect/<n>/<mode>/<item id>    n answers 302 before /dl/<mode>/<item id>
//   /thumb/<bytes>/<tag>                 an image body of <bytes> bytes beginning with <tag>
// Modes: exact (Content-Length right), nolength (no length, closed at the end), chunked,
// short_length (announces half, sends all), long_length (announces 100 more, sends all, closes),
// chunked_drop (half in chunks, then closes without the last chunk), badlength (a length that is no
// number), expired (403 as a storage server answers an expired link), stall (sends half, waits the
// query's ms=, sends the rest), nolength_short (no length, closes after half), chunked_short (half in
// chunks that end properly), zero_length (Content-Length: 0, no body), partial (206 with the first half).
#include "tests/fakes/fake_graph_server.h"

#include <charconv>

namespace vev::fake {

namespace {

std::string decimal(unsigned long long value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

std::string hex(std::size_t value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
    return std::string(buf, end);
}

int int_or(std::string_view text, int fallback) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() ? value : fallback;
}

// The same bytes /download/ serves for an item without stored content.
std::string bytes_of(const FakeItem& item) {
    if (item.has_content) return item.content;
    std::string out(static_cast<std::size_t>(item.size), '\0');
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>('a' + (i % 26));
    return out;
}

std::string head(const std::string& length_line) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + length_line + "Connection: close\r\n\r\n";
}

std::string chunked(std::string_view body, bool last_chunk) {
    std::string out;
    constexpr std::size_t piece = 100000;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::string_view part = body.substr(at, piece);
        out += hex(part.size()) + "\r\n";
        out.append(part);
        out += "\r\n";
    }
    if (last_chunk) out += "0\r\n\r\n";
    return out;
}

FakeResponse raw(std::string bytes) {
    FakeResponse res;
    res.raw = std::move(bytes);
    return res;
}

FakeResponse serve_mode(const std::string& mode, const std::string& body, const FakeRequest& request) {
    const std::string length = "Content-Length: " + decimal(body.size()) + "\r\n";
    if (mode == "exact") return FakeResponse::text(200, body, "application/octet-stream");
    if (mode == "nolength") return raw(head("") + body);
    if (mode == "chunked") return raw(head("Transfer-Encoding: chunked\r\n") + chunked(body, true));
    if (mode == "chunked_drop")
        return raw(head("Transfer-Encoding: chunked\r\n") + chunked(std::string_view(body).substr(0, body.size() / 2), false));
    if (mode == "short_length") return raw(head("Content-Length: " + decimal(body.size() / 2) + "\r\n") + body);
    if (mode == "long_length") return raw(head("Content-Length: " + decimal(body.size() + 100) + "\r\n") + body);
    const std::string_view half = std::string_view(body).substr(0, body.size() / 2);
    if (mode == "nolength_short") return raw(head("") + std::string(half));
    if (mode == "chunked_short") return raw(head("Transfer-Encoding: chunked\r\n") + chunked(half, true));
    if (mode == "zero_length") return raw(head("Content-Length: 0\r\n"));
    if (mode == "partial")
        return raw("HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 0-" +
                   decimal(half.empty() ? 0 : half.size() - 1) + "/" + decimal(body.size()) + "\r\nContent-Length: " +
                   decimal(half.size()) + "\r\nConnection: close\r\n\r\n" + std::string(half));
    if (mode == "badlength") return raw(head("Content-Length: abc\r\n") + body);
    if (mode == "expired")
        return FakeResponse::text(403, "<?xml version=\"1.0\"?><Error><Code>AuthenticationFailed</Code></Error>",
                                  "application/xml");
    if (mode == "stall") {
        FakeResponse res = raw(head(length) + body);
        res.raw_pause_at = head(length).size() + body.size() / 2;
        res.raw_pause_ms = int_or(field(request.query_fields(), "ms").value_or("0"), 0);
        return res;
    }
    return FakeResponse::text(400, "unknown download mode");
}

std::string tail_after(const std::string& path, std::string_view prefix) { return path.substr(prefix.size()); }

}  // namespace

void FakeGraphServer::install_download_variant_routes() {
    routes_.push_back(Route{"GET", "/dl/", true, 1, [this](const FakeRequest& r) {
                                std::string rest = tail_after(r.path, "/dl/");
                                if (rest.rfind("redirect/", 0) == 0) {
                                    rest = rest.substr(std::string("redirect/").size());
                                    const std::size_t slash = rest.find('/');
                                    const int hops = int_or(std::string_view(rest).substr(0, slash), 0);
                                    const std::string onward = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
                                    const std::string next = hops > 1 ? "/dl/redirect/" + decimal(static_cast<unsigned>(hops - 1)) + "/" + onward
                                                                      : "/dl/" + onward;
                                    return FakeResponse::redirect(second_origin() + next + (r.query.empty() ? "" : "?" + r.query));
                                }
                                const std::size_t slash = rest.find('/');
                                if (slash == std::string::npos) return FakeResponse::text(404, "not found");
                                const std::string mode = rest.substr(0, slash);
                                const std::string id = rest.substr(slash + 1);
                                std::string body;
                                {
                                    std::lock_guard lock(state_mutex_);
                                    const FakeItem* item = drive_.find_by_id(id);
                                    if (!item || item->is_folder) return FakeResponse::text(404, "not found");
                                    body = bytes_of(*item);
                                }
                                return serve_mode(mode, body, r);
                            }});
    routes_.push_back(Route{"GET", "/thumb/", true, 1, [](const FakeRequest& r) {
                                const std::string rest = tail_after(r.path, "/thumb/");
                                const std::size_t slash = rest.find('/');
                                const int size = int_or(std::string_view(rest).substr(0, slash), -1);
                                if (size < 0) return FakeResponse::text(404, "not found");
                                std::string body = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
                                body.resize(static_cast<std::size_t>(size), '#');
                                return FakeResponse::text(200, std::move(body), "image/jpeg");
                            }});
}

}  // namespace vev::fake
