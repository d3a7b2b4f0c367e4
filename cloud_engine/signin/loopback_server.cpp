/*
 * Answers a browser's redirect on a local port, one connection per call. listen must succeed
 * first, then a thread calls serve_one repeatedly; each call polls the acceptor together with an
 * eventfd, accepts, reads one request under a deadline, and sends the handler's answer or a small
 * error page. close may come from another thread: its signal on the eventfd makes the poll give up
 * the mutex that close needs to shut the acceptor.
 */
#include "cloud_engine/signin/loopback_server.h"

#include "cloud_engine/net/deadline_socket_stream.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vev {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

using Clock = std::chrono::steady_clock;

// Going past either limit makes the read fail, which ends in the 400 page.
constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr std::size_t kBodyLimit = 64 * 1024;

http::response<http::string_body> make_response(int status, const std::string& content_type, std::string body,
                                                bool send_length)
{
    http::response<http::string_body> res{static_cast<http::status>(status), 10};
    res.set(http::field::server, "Vev Zozod");
    if (!content_type.empty())
        res.set(http::field::content_type, content_type);
    res.body() = std::move(body);
    // These statuses carry no body, so they get no length: a default answer with 204 has none
    // although send_length is true.
    if (send_length && status != 204 && status != 304 && status / 100 != 1)
        res.content_length(res.body().size());
    return res;
}

// text goes into the page unescaped, so pass fixed strings only.
http::response<http::string_body> refusal(int status, const char* text)
{
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Hata</title></head><body><h1>";
    page += text;
    page += "</h1></body></html>\n";
    return make_response(status, "text/html;charset=utf-8", std::move(page), true);
}

}  // namespace

struct LoopbackServer::Impl {
    // Declared before acceptor, which refers to it and so must be destroyed first.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::mutex listen_mutex;  // held while the serving thread waits on or accepts from the acceptor
    std::atomic<bool> closed{false};
    // Stays -1 when the eventfd could not be made; listen then refuses, since close could not end
    // a running poll.
    int wake_fd = -1;
    int read_timeout_ms = 3000;
};

LoopbackServer::LoopbackServer(int read_timeout_ms) : impl_(std::make_unique<Impl>())
{
    impl_->read_timeout_ms = read_timeout_ms;
    impl_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

LoopbackServer::~LoopbackServer()
{
    // close still writes to wake_fd, so the descriptor goes after it. It does not wait for a
    // connection being served: serve_one must have returned before destruction.
    close();
    if (impl_->wake_fd >= 0)
        ::close(impl_->wake_fd);
}

std::optional<std::string> LoopbackServer::listen(int port)
{
    if (impl_->wake_fd < 0)
        return std::string(std::strerror(errno));
    std::lock_guard guard(impl_->listen_mutex);
    return listen_on_loopback(impl_->acceptor, port);
}

LoopbackServer::Served LoopbackServer::serve_one(int wait_ms, const Handler& handler)
{
    try {
        tcp::socket socket(impl_->io);
        {
            // The lock covers only waiting and accepting. Once the block ends, a slow client or
            // handler does not hold up close, and after_sent may call close without deadlock.
            std::unique_lock lock(impl_->listen_mutex);
            if (impl_->closed || !impl_->acceptor.is_open())
                return Served::closed;
            pollfd fds[2] = {{impl_->acceptor.native_handle(), POLLIN, 0}, {impl_->wake_fd, POLLIN, 0}};
            const int r = ::poll(fds, 2, wait_ms);
            // Checked before the acceptor, so a close wins over a connection that arrived together
            // with it.
            if (impl_->closed || (r > 0 && fds[1].revents != 0))
                return Served::closed;
            if (r < 0)
                return errno == EINTR ? Served::nothing : Served::closed;
            if (r == 0 || !(fds[0].revents & POLLIN))
                return Served::nothing;
            beast::error_code ec;
            impl_->acceptor.accept(socket, ec);
            if (ec)
                return Served::nothing;  // the peer gave up already, or no descriptors right now
        }

        beast::error_code ec;
        socket.non_blocking(true, ec);
        if (ec)
            return Served::connection;
        // One deadline for the whole connection.
        DeadlineSocketStream stream(socket);
        stream.set_deadline(Clock::now() + std::chrono::milliseconds(impl_->read_timeout_ms));
        stream.set_idle_ms(impl_->read_timeout_ms);
        beast::flat_buffer buffer;
        http::request_parser<http::string_body> parser;
        parser.header_limit(kHeaderLimit);
        parser.body_limit(kBodyLimit);
        http::read(stream, buffer, parser, ec);

        std::optional<LoopbackAnswer> answer;
        http::response<http::string_body> res;
        if (ec == asio::error::timed_out || ec == http::error::end_of_stream || ec == asio::error::eof ||
            ec == asio::error::connection_reset) {
            return Served::connection;  // nothing (complete) arrived: closed without a word
        } else if (ec) {
            res = refusal(400, "400 Bad request");
        } else if (parser.get().method() != http::verb::get) {
            res = refusal(501, "501 Unsupported method");
        } else {
            const auto& req = parser.get();
            answer = handler(LoopbackRequest{std::string(req.method_string()), std::string(req.target())});
            if (!answer)
                return Served::connection;
            res = make_response(answer->status, answer->content_type, std::move(answer->body), answer->send_length);
        }
        res.keep_alive(false);
        http::write(stream, res, ec);
        if (ec)
            return Served::connection;
        // Ends our side of the stream; for an answer without a length this marks where the body
        // stops.
        socket.shutdown(tcp::socket::shutdown_send, ec);
        if (answer && answer->after_sent)
            answer->after_sent();
        return Served::connection;
    } catch (...) {
        // A failure while serving ends that connection only.
        return Served::connection;
    }
}

void LoopbackServer::close()
{
    // The order matters: the flag is set before the wake-up, so a woken poll sees it, and both
    // come before the lock, which a waiting serve_one could otherwise hold for all of wait_ms. A
    // second call, as from the destructor, finds the acceptor already closed.
    impl_->closed = true;
    if (impl_->wake_fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(impl_->wake_fd, &one, sizeof one);
    }
    std::lock_guard guard(impl_->listen_mutex);
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
}

}  // namespace vev
