#pragma once
// The loopback servers' sockets (sign-in redirect, WebDAV drive): a non-blocking socket for Beast
// whose waits end at a deadline, after an idle time, or when a wake descriptor is signalled (stop),
// and the one way they listen.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <string>

namespace vev {

class DeadlineSocketStream {
public:
    using tcp = boost::asio::ip::tcp;
    using Clock = std::chrono::steady_clock;
    using executor_type = tcp::socket::executor_type;

    // No wake descriptor: -1 (poll passes over it).
    DeadlineSocketStream(tcp::socket& socket, int wake_fd = -1) : socket_(socket), wake_fd_(wake_fd) {}

    executor_type get_executor() { return socket_.get_executor(); }
    tcp::socket& socket() { return socket_; }

    void set_deadline(Clock::time_point deadline) { deadline_ = deadline; }
    void set_idle_ms(int ms) { idle_ms_ = ms; }

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, boost::beast::error_code& ec)
    {
        return transfer(POLLIN, ec, [&](boost::beast::error_code& e) { return socket_.read_some(buffers, e); });
    }
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers)
    {
        boost::beast::error_code ec;
        const std::size_t n = read_some(buffers, ec);
        if (ec)
            throw boost::beast::system_error(ec);
        return n;
    }
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers, boost::beast::error_code& ec)
    {
        return transfer(POLLOUT, ec, [&](boost::beast::error_code& e) { return socket_.write_some(buffers, e); });
    }
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers)
    {
        boost::beast::error_code ec;
        const std::size_t n = write_some(buffers, ec);
        if (ec)
            throw boost::beast::system_error(ec);
        return n;
    }

private:
    template <class Op>
    std::size_t transfer(short events, boost::beast::error_code& ec, Op op)
    {
        namespace error = boost::asio::error;
        for (;;) {
            const std::size_t n = op(ec);
            if (ec != error::would_block && ec != error::try_again)
                return n;
            const auto to_deadline =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (to_deadline <= 0) {
                ec = error::timed_out;
                return 0;
            }
            const int wait = int(std::min<long long>(to_deadline, idle_ms_));
            pollfd fds[2] = {{socket_.native_handle(), events, 0}, {wake_fd_, POLLIN, 0}};
            const int r = ::poll(fds, 2, wait);
            if (r < 0 && errno != EINTR) {
                ec = boost::beast::error_code(errno, boost::beast::system_category());
                return 0;
            }
            if (r > 0 && fds[1].revents != 0) {
                ec = error::operation_aborted;
                return 0;
            }
            if (r == 0) {
                ec = error::timed_out;
                return 0;
            }
        }
    }

    tcp::socket& socket_;
    int wake_fd_;
    Clock::time_point deadline_ = Clock::time_point::max();
    int idle_ms_ = 30000;
};

// Binds 127.0.0.1:port with address reuse (a port in TIME_WAIT may be taken again, a port someone
// listens on may not: never port sharing), listens and goes non-blocking. The system's text of a
// failure (the acceptor closed again), or nothing.
inline std::optional<std::string> listen_on_loopback(boost::asio::ip::tcp::acceptor& acceptor, int port)
{
    namespace asio = boost::asio;
    boost::beast::error_code ec;
    const asio::ip::tcp::endpoint where(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
    acceptor.open(where.protocol(), ec);
    if (!ec)
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(where, ec);
    if (!ec)
        acceptor.listen(64, ec);
    if (!ec)
        acceptor.non_blocking(true, ec);
    if (ec) {
        boost::beast::error_code ignored;
        acceptor.close(ignored);
        return ec.message();
    }
    return std::nullopt;
}

}  // namespace vev
