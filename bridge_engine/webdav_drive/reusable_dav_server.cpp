/*
 * Listens on loopback, waits in poll for a connection or a stop, and takes each accepted
 * connection through one request: head read under a deadline, checks, handler, then a lingering
 * close. bind must succeed before serve_forever, because a closed acceptor ends the loop at once.
 * The loop and shutdown meet through a stop flag, an eventfd that wakes the waits, and a serving
 * flag under a mutex that tells shutdown when the loop has left.
 */
#include "bridge_engine/webdav_drive/reusable_dav_server.h"

#include "bridge_engine/webdav_drive/dav_exchange_p.h"
#include "bridge_engine/webdav_drive/dav_request_guard.h"


#include <atomic>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vev {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Upper bound on one wait for a connection, after which the loop looks at the stop flag again even
// if nothing woke it.
constexpr int kAcceptCheckMs = 500;

bool handled_method(std::string_view method)
{
    return method == "OPTIONS" || method == "PROPFIND" || method == "GET" || method == "PUT";
}

// After the answer: no more from us, and what the client still sends is read and dropped, so its
// unread bytes never turn our close into a reset that could cut the answer it is reading.
void linger_close(tcp::socket& socket, DeadlineSocketStream& stream, beast::flat_buffer& buffer,
                  const DavServerLimits& limits)
{
    beast::error_code ec;
    socket.shutdown(tcp::socket::shutdown_send, ec);
    if (!ec) {
        stream.set_deadline(DeadlineSocketStream::Clock::now() + std::chrono::milliseconds(limits.linger_ms));
        stream.set_idle_ms(limits.linger_ms);
        // Bytes already read ahead into the buffer count towards the limit too. The limit is
        // tested before each read, so the total can pass it by up to one sink of 16384 bytes.
        std::uint64_t dropped = buffer.size();
        char sink[16384];
        while (dropped <= limits.max_unwanted_bytes) {
            const std::size_t n = stream.read_some(asio::buffer(sink), ec);
            if (ec || n == 0)
                break;
            dropped += n;
        }
    }
    socket.close(ec);
}

}  // namespace

struct ReusableDAVServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    int wake_fd = -1;
    // Never set back to false, so a server that was shut down cannot serve again.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool serving = false;
};

ReusableDAVServer::ReusableDAVServer(Handler handler, DavServerLimits limits)
    : impl_(std::make_unique<Impl>()), handler_(std::move(handler)), limits_(limits)
{
    impl_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ReusableDAVServer::~ReusableDAVServer()
{
    // The order matters: shutdown writes to wake_fd and waits for the loop, so the acceptor and
    // the descriptor may only be closed after it.
    shutdown();
    server_close();
    if (impl_->wake_fd >= 0)
        ::close(impl_->wake_fd);
}

std::optional<std::string> ReusableDAVServer::bind(int port)
{
    if (impl_->wake_fd < 0)
        return std::string(std::strerror(errno));
    tcp::acceptor& acceptor = impl_->acceptor;
    if (std::optional<std::string> failure = listen_on_loopback(acceptor, port))
        return failure;
    beast::error_code ec;
    // Read back from the socket, so that bind(0) stores the port the system chose; the Host check
    // compares against this value.
    port_ = acceptor.local_endpoint(ec).port();
    if (ec) {
        acceptor.close(ec);
        return std::string("dinlenen adres okunamadı");
    }
    return std::nullopt;
}

void ReusableDAVServer::serve_forever()
{
    {
        // Testing stop and setting serving under one lock leaves no gap: a concurrent shutdown
        // either sees serving and waits, or has set stop early enough for this loop not to start.
        std::lock_guard lock(impl_->mutex);
        if (impl_->stop)
            return;
        impl_->serving = true;
    }
    while (!impl_->stop && impl_->acceptor.is_open()) {
        pollfd fds[2] = {{impl_->acceptor.native_handle(), POLLIN, 0}, {impl_->wake_fd, POLLIN, 0}};
        const int r = ::poll(fds, 2, kAcceptCheckMs);
        if (impl_->stop || (r > 0 && fds[1].revents != 0))
            break;
        // A timeout (0) or an interrupted poll (-1) just goes round again.
        if (r <= 0 || !(fds[0].revents & POLLIN))
            continue;
        tcp::socket socket(impl_->io);
        beast::error_code ec;
        impl_->acceptor.accept(socket, ec);
        if (ec)
            continue;  // the peer gave up already, or no descriptors right now
        try {
            // release hands the bare descriptor over; serve_connection wraps it in a socket of its
            // own, which closes it.
            serve_connection(socket.release());
        } catch (...) {
            // A failure while serving ends that connection only.
        }
    }
    // Notifying with the mutex held keeps the waiter in shutdown from going on, and the destructor
    // from freeing the condition variable, before notify_all has returned.
    std::lock_guard lock(impl_->mutex);
    impl_->serving = false;
    impl_->ended.notify_all();
}

// Returns without waiting when no loop runs. Called from inside the handler it would wait for
// itself for ever, since serving stays true until that handler returns.
void ReusableDAVServer::shutdown()
{
    impl_->stop = true;
    if (impl_->wake_fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(impl_->wake_fd, &one, sizeof one);
    }
    std::unique_lock lock(impl_->mutex);
    impl_->ended.wait(lock, [this] { return !impl_->serving; });
}

// Call it after shutdown: the loop uses the acceptor without a lock.
void ReusableDAVServer::server_close()
{
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
}

void ReusableDAVServer::serve_connection(int fd)
{
    tcp::socket socket(impl_->io, tcp::v4(), fd);
    beast::error_code ec;
    socket.non_blocking(true, ec);
    if (ec)
        return;
    auto owned = std::make_unique<DavExchange::Impl>(socket, impl_->wake_fd, limits_, port_);
    // Stays valid after the move below, which passes on the pointer and leaves the object where it
    // is.
    DavExchange::Impl& d = *owned;
    DavExchange exchange(std::move(owned));
    d.parser.header_limit(static_cast<std::uint32_t>(limits_.max_head_bytes));
    // Lifts the parser's own body limit, so that the limit given to read_body decides and a large
    // PUT is not cut off earlier.
    d.parser.body_limit(std::numeric_limits<std::uint64_t>::max());

    d.stream.set_deadline(DeadlineSocketStream::Clock::now() + std::chrono::milliseconds(limits_.head_timeout_ms));
    d.stream.set_idle_ms(limits_.head_timeout_ms);
    http::read_header(d.stream, d.buffer, d.parser, ec);
    if (ec == asio::error::timed_out || ec == asio::error::operation_aborted || ec == http::error::end_of_stream ||
        ec == asio::error::eof || ec == asio::error::connection_reset) {
        socket.close(ec);  // nothing (whole) arrived: closed without a word
        return;
    }
    const std::function<bool()> stopping = [this] { return impl_->stop.load(); };
    try {
        if (ec) {
            d.body_failed = true;
            // The origin checks that follow come before the method check and before the body is
            // read, so a refused sender gets 403 whatever it asked for.
            exchange.send_error(ec == http::error::header_limit ? 431 : 400);
        } else if (!dav_peer_is_same_user(socket.native_handle()) ||
                   !dav_host_allowed(exchange.header("Host"), port_) ||
                   dav_from_web_page(exchange.has_header("Origin"), exchange.header("Sec-Fetch-Site"))) {
            exchange.send_error(403);
        } else if (!handled_method(exchange.method())) {
            // PUT is left out of the draining below because its handler streams the body itself;
            // for the other methods the body is read and dropped before the handler runs.
            exchange.send_error(501);
        } else if (exchange.method() != "PUT" &&
                   exchange.read_body([](const char*, std::size_t) { return true; }, limits_.max_unwanted_bytes) ==
                       DavExchange::BodyEnd::too_large) {
            exchange.send_error(413);
        } else {
            handler_(exchange, stopping);
        }
    } catch (...) {
        // What was written stays written; the connection ends here.
        socket.close(ec);
        return;
    }
    // No lingering on a broken connection, nor while stopping, where it would hold up shutdown.
    if (exchange.broken() || impl_->stop) {
        socket.close(ec);
        return;
    }
    linger_close(socket, d.stream, d.buffer, limits_);
}

}  // namespace vev
