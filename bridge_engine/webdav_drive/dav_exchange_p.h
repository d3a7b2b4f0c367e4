#pragma once
// What the server frame keeps for one connection; handlers see it through DavExchange.

#include "bridge_engine/webdav_drive/dav_exchange.h"
#include "cloud_engine/net/deadline_socket_stream.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <optional>

namespace vev {

struct DavExchange::Impl {
    Impl(boost::asio::ip::tcp::socket& socket, int wake_fd, const DavServerLimits& limits, int port)
        : stream(socket, wake_fd), limits(limits), port(port)
    {
    }

    DeadlineSocketStream stream;
    const DavServerLimits& limits;
    int port;
    boost::beast::flat_buffer buffer;
    boost::beast::http::request_parser<boost::beast::http::buffer_body> parser;
    std::optional<boost::beast::http::response<boost::beast::http::empty_body>> head;  // being built
    bool started = false;    // status line given
    bool head_sent = false;  // header block written
    bool broken = false;
    bool body_failed = false;  // the body could not be read to its end: nothing more comes of it
};

}  // namespace vev
