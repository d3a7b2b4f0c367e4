#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vev::fake {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Query and form helpers of the fake itself, kept apart from the client code under test.
std::string form_decode(std::string_view text);
Fields parse_form(std::string_view text);
std::optional<std::string> field(const Fields& fields, std::string_view name);
std::string form_encode(std::string_view text);
bool same_header_name(std::string_view a, std::string_view b);

// A request as the fake received it; the log keeps these.
struct FakeRequest {
    int listener = 0;  // 0: Graph and identity port, 1: the second ("pre-authenticated") port
    std::uint64_t connection_id = 0;
    std::uint64_t sequence = 0;  // 1-based over all requests of the server
    std::string method;
    std::string target;  // as sent
    std::string path;    // target without query, still percent-encoded
    std::string query;   // without "?"
    Fields headers;      // in the order they came
    std::string body;    // the first kept_body_limit bytes
    std::uint64_t body_size = 0;

    std::optional<std::string> header(std::string_view name) const;
    Fields query_fields() const { return parse_form(query); }
    Fields form_fields() const { return parse_form(body); }
};

struct FakeResponse {
    int status = 200;
    Fields headers;
    std::string body;
    // Sent byte for byte instead of a formed answer, then the connection closes: answers that break
    // HTTP's framing (wrong lengths, cut chunks). With raw_pause_ms, a pause after raw_pause_at bytes.
    std::optional<std::string> raw;
    std::size_t raw_pause_at = 0;
    int raw_pause_ms = 0;
    // A body of this many pattern bytes ('a' to 'z' over and over) written in pieces, never held whole:
    // large downloads cost the fake no memory.
    std::optional<std::uint64_t> generated_size;

    static FakeResponse json(int status, const nlohmann::ordered_json& value);
    static FakeResponse text(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
    static FakeResponse redirect(std::string location, int status = 302);
    static FakeResponse empty(int status = 204);
    // {"error": {"code": ..., "message": ...}} as Graph writes it.
    static FakeResponse graph_error(int status, std::string code, std::string message);
};

// What an injected fault does to a matching request. Several effects combine: a delay before an
// answer, then a replaced answer (status != 0) or the route's answer, cut short or dropped.
struct FakeFault {
    int status = 0;  // 0: the route answers
    std::string body;
    std::string content_type = "application/json";
    int retry_after = -1;  // seconds, sent as Retry-After when >= 0
    int delay_ms = 0;
    bool drop = false;        // close the connection without answering
    bool short_body = false;  // announce the whole length, send half, close

    static FakeFault http(int status);  // with a Graph error body
    static FakeFault throttled(int retry_after_sec, int status = 429);
    static FakeFault delayed(int ms);
    static FakeFault dropped();
    static FakeFault cut_short();
    static FakeFault raw(int status, std::string body, std::string content_type);
};

struct FaultRule {
    std::string method;  // empty: any method
    std::string path;    // percent-encoded path as sent; empty: every path
    bool prefix = false;
    int nth = 1;     // fires from the nth matching request (1-based)
    int times = -1;  // how many times it fires; -1: without end
    FakeFault fault;
    int listener = -1;  // -1: either port

    // internal
    int seen = 0;
    int fired = 0;
};

}  // namespace vev::fake
