#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vev {

struct LoopbackRequest {
    std::string method;
    std::string target;  // as sent: path and query
};

struct LoopbackAnswer {
    int status = 204;
    std::string content_type;  // empty: no Content-Type
    std::string body;
    bool send_length = true;  // false: the body ends where the connection closes
    // Runs only once the whole answer is written.
    std::function<void()> after_sent;
};

// The sign-in redirect server: 127.0.0.1 only, one connection at a time, HTTP/1.0 answers, each
// connection closed after its answer. A connection gets a few seconds in all to send its request, so a
// browser's idle pre-connected socket cannot hold the server.
class LoopbackServer {
public:
    // nothing: the handler failed, the connection is closed without an answer.
    using Handler = std::function<std::optional<LoopbackAnswer>(const LoopbackRequest&)>;

    explicit LoopbackServer(int read_timeout_ms = 3000);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Binds 127.0.0.1:port (address reuse allowed, port sharing never) and listens.
    // Returns the system's text of the failure, or nothing.
    std::optional<std::string> listen(int port);

    enum class Served { nothing, connection, closed };
    // Waits up to wait_ms for a connection and serves it. GET goes to the handler; other methods get
    // 501, a request that cannot be read 400 (or nothing when it never arrives). Throws nothing.
    Served serve_one(int wait_ms, const Handler& handler);

    // From any thread: ends a pending wait at once and frees the port before it returns.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vev
