/*
 * Plays an FTP server from a script on one background thread. The constructor binds a loopback
 * port and starts the thread, which takes one control connection at a time and answers its
 * commands until QUIT or a read error. EPSV opens a data listener; the next RETR or LIST accepts
 * on it, sends its body and drops it, so each transfer needs its own EPSV. The command log is
 * shared with the test thread under a mutex, while the counter and stop flag are atomic. The
 * destructor's join returns only once the current session has ended.
 */
#include "tests/clients_webdav_ftp/ftp_fake_server.h"

#include <utility>

#include <boost/asio.hpp>

#include <charconv>
#include <istream>
#include <memory>

namespace clients_test {

namespace asio = boost::asio;
using asio::ip::tcp;

struct FakeFtpServer::Impl {
    asio::io_context io;
    tcp::acceptor control{io};
};

namespace {

std::string number(long long value)
{
    // A long long needs at most 20 characters with its sign. to_chars adds no terminator, so the
    // string is built from the range.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

void say(tcp::socket& socket, const std::string& line)
{
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(line + "\r\n"), ec);
}

}  // namespace

FakeFtpServer::FakeFtpServer(Script script) : script_(std::move(script)), impl_(new Impl)
{
    const tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
    impl_->control.open(local.protocol());
    impl_->control.bind(local);
    impl_->control.listen();
    // Port 0 let the system choose; the real number exists only after bind. Listening starts
    // before the constructor returns, so a client may connect at once.
    port_ = impl_->control.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
}

FakeFtpServer::~FakeFtpServer()
{
    // Set before the wake-up connection, so that serve() finds it true when accept() returns.
    stopping_ = true;
    // A blocked accept() does not notice a close from another thread: wake it with a connection.
    boost::system::error_code ec;
    tcp::socket wake(impl_->io);
    wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)), ec);
    thread_.join();
    impl_->control.close(ec);
    delete impl_;
}

std::vector<std::string> FakeFtpServer::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

void FakeFtpServer::serve()
{
    while (!stopping_) {
        boost::system::error_code ec;
        tcp::socket socket(impl_->io);
        impl_->control.accept(socket, ec);
        // The wake-up connection from the destructor ends here, before it is counted.
        if (ec || stopping_)
            return;
        ++connections_;
        say(socket, "220 fake ftp");
        std::unique_ptr<tcp::acceptor> data;
        // Lives as long as the session: read_until may take in more than one line, and the surplus
        // serves the next round.
        asio::streambuf in;
        for (;;) {
            asio::read_until(socket, in, "\r\n", ec);
            if (ec)
                break;
            std::istream stream(&in);
            std::string line;
            std::getline(stream, line);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            {
                std::lock_guard lock(mutex_);
                commands_.push_back(line);
            }
            const std::string verb = line.substr(0, line.find(' '));
            if (verb == "USER") {
                say(socket, "331 send password");
            } else if (verb == "PASS") {
                say(socket, "230 logged in");
            } else if (verb == "PWD") {
                say(socket, "257 \"/\" is the current directory");
            } else if (verb == "CWD" || verb == "TYPE") {
                say(socket, "250 ok");
            } else if (verb == "EPSV") {
                const tcp::endpoint any(asio::ip::make_address("127.0.0.1"), 0);
                data = std::make_unique<tcp::acceptor>(impl_->io, any);
                say(socket, "229 Entering extended passive mode (|||" + number(data->local_endpoint().port()) + "|)");
            } else if (verb == "SIZE") {
                // With announced 1000 and a file of 500 bytes, SIZE says 1000 while RETR sends
                // 500.
                const long long size = script_.announced >= 0 ? script_.announced : (long long)script_.file.size();
                say(socket, "213 " + number(size));
            } else if ((verb == "RETR" || verb == "LIST") && data) {
                say(socket, "150 opening data connection");
                tcp::socket transfer(impl_->io);
                data->accept(transfer, ec);
                const std::string& body = verb == "RETR" ? script_.file : script_.listing;
                if (!ec)
                    asio::write(transfer, asio::buffer(body), ec);
                // Closing the data connection is what tells the client that the body has ended.
                transfer.close(ec);
                data.reset();
                say(socket, "226 transfer complete");
            } else if (verb == "QUIT") {
                say(socket, script_.quit_reply);
                break;
            } else {
                say(socket, "502 not implemented");
            }
        }
        socket.close(ec);
    }
}

}  // namespace clients_test
