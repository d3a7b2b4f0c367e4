#pragma once

#include "bridge_engine/webdav_drive/dav_server_limits.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vev {

class DavExchange;

// The drive's HTTP server: binds 127.0.0.1 (address reuse, never port sharing), serves one connection
// at a time on the thread that runs serve_forever, one request per connection, HTTP/1.0 answers.
// OPTIONS, PROPFIND, GET and PUT go to the handler; other methods get 501; a request that cannot be
// read, or that a browser page or another user sent, never reaches it.
class ReusableDAVServer {
public:
    using Handler = std::function<void(DavExchange&, const std::function<bool()>& stopping)>;

    ReusableDAVServer(Handler handler, DavServerLimits limits = {});
    ~ReusableDAVServer();
    ReusableDAVServer(const ReusableDAVServer&) = delete;
    ReusableDAVServer& operator=(const ReusableDAVServer&) = delete;

    // Binds and listens; the system's text of the failure, or nothing. Port 0 takes a free one.
    std::optional<std::string> bind(int port);
    int port() const { return port_; }

    // The serving loop; returns once shutdown was asked for.
    void serve_forever();
    // From another thread: ends every wait of the loop and of the connection being served, and returns
    // when the loop has ended.
    void shutdown();
    void server_close();

private:
    void serve_connection(int fd);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    Handler handler_;
    DavServerLimits limits_;
    int port_ = 0;
};

}  // namespace vev
