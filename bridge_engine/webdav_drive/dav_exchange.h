#pragma once

#include "bridge_engine/webdav_drive/dav_server_limits.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vev {

// One request on one connection as the drive's handlers see it: the method word, the target as sent,
// headers looked up without regard to case, the body as a stream, and the answer written piece by
// piece (status line, the frame's Server and Date, the handler's headers in order, the body).
// Answers are HTTP/1.0; the connection closes after each.
class DavExchange {
public:
    struct Impl;
    explicit DavExchange(std::unique_ptr<Impl> impl);
    ~DavExchange();
    DavExchange(const DavExchange&) = delete;
    DavExchange& operator=(const DavExchange&) = delete;

    std::string method() const;
    std::string path() const;  // the request target as sent
    bool has_header(std::string_view name) const;
    std::string header(std::string_view name, std::string_view fallback = {}) const;
    int port() const;  // where the server listens

    enum class BodyEnd { complete, cut_short, too_large, refused_by_sink };
    // Streams the body (Content-Length or chunked, decoded) to `sink` in pieces, at most `limit` bytes;
    // a sink that returns false stops it. Cut short: the client closed or stalled before the end.
    BodyEnd read_body(const std::function<bool(const char*, std::size_t)>& sink, std::uint64_t limit);
    // The body's announced length, when the request names one.
    std::optional<std::uint64_t> announced_length() const;
    bool body_pending() const;

    // Throws DavClientGone when the client cannot be written to any more.
    void send_response(int code, std::string_view reason = {});
    void send_header(std::string_view name, std::string_view value);
    void end_headers();
    void write(const char* data, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }

    bool response_started() const;
    // The answer was cut (fewer body bytes than announced): the connection is closed at once, so the
    // client sees a failed transfer.
    void mark_broken();
    bool broken() const;

    // An error answer with a short HTML page, the whole answer.
    void send_error(int code, std::string_view reason = {});

    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Writing to the client failed: it went away, stalled past the idle time, or the server is stopping.
struct DavClientGone : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace vev
