/*
 * Puts a CONNECT proxy or a TLS endpoint in front of a plain server on the loopback address. A
 * shared base listens, starts one thread per accepted connection and keeps the set of open
 * sockets; the derived classes prepare the connection in serve() and then relay bytes both ways.
 * stop() shuts the tracked sockets down to wake blocked threads, then joins them. It has to run
 * before anything that serve() uses is destroyed.
 */
#include "tests/fakes/fake_tls_tunnel.h"

#include <QProcess>
#include <QStringList>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

namespace vev::fake {

namespace {

// send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ssl_write_all(SSL* ssl, const char* data, std::size_t size) {
    while (size > 0) {
        const int n = SSL_write(ssl, data, static_cast<int>(size));
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Moves bytes between the client (plain or TLS) and the backend until either side closes.
void pipe_both_ways(int client_fd, SSL* tls, int backend_fd) {
    char buf[65536];
    for (;;) {
        pollfd fds[2] = {{client_fd, POLLIN, 0}, {backend_fd, POLLIN, 0}};
        // poll() sees only the socket. Bytes that OpenSSL has already read and decrypted would
        // otherwise wait there unnoticed.
        const bool pending = tls && SSL_pending(tls) > 0;
        // Thirty seconds without traffic end the relay. When poll() is skipped, revents stays 0,
        // so the backend is left for a later round.
        if (!pending && ::poll(fds, 2, 30000) <= 0) return;
        // Hang-up and error also lead to a read, whose result then ends the loop.
        if (pending || (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const int n = tls ? SSL_read(tls, buf, sizeof buf) : static_cast<int>(::recv(client_fd, buf, sizeof buf, 0));
            if (n <= 0 || !write_all(backend_fd, buf, static_cast<std::size_t>(n))) return;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(backend_fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            const bool sent = tls ? ssl_write_all(tls, buf, static_cast<std::size_t>(n))
                                  : write_all(client_fd, buf, static_cast<std::size_t>(n));
            if (!sent) return;
        }
    }
}

}  // namespace

TestCertificate make_test_certificate(const std::string& dir) {
    TestCertificate c{dir + "/cert.pem", dir + "/key.pem"};
    QProcess openssl;
    // -nodes leaves the key without a passphrase, so it loads without a prompt. The address is
    // also given as subjectAltName, where clients look when they verify an IP address.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   QString::fromStdString(c.key_file), QStringLiteral("-out"), QString::fromStdString(c.cert_file)});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make a test certificate: " + openssl.readAllStandardError().toStdString());
    return c;
}

// Stops nothing itself. Destroying a joinable std::thread terminates the program, so stop() must
// have run while the derived object was still whole.
FakeTunnelBase::~FakeTunnelBase() = default;

void FakeTunnelBase::start() {
    // OpenSSL writes with write(): a client that hung up must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname() below reads which one it was.
    addr.sin_port = 0;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0)
        throw std::runtime_error("tunnel: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

void FakeTunnelBase::stop() {
    // Only the first call does the work; later ones return at once.
    if (stopping_.exchange(true)) return;
    // Wakes the blocked accept4(). The descriptor is closed only at the end, so its number cannot
    // be reused while a thread still needs it.
    if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
    // Joined before the swap below, so no connection thread can be added afterwards.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        for (const int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
        // The threads are joined outside the lock, because each needs mutex_ in untrack() before
        // it can finish.
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
}

// Returns -1 on failure; otherwise the caller owns the descriptor and must close it.
int FakeTunnelBase::connect_local(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

void FakeTunnelBase::track(int fd) {
    std::lock_guard lock(mutex_);
    open_fds_.insert(fd);
    // A socket registered after stop() has walked the set would be missed there, so it is shut
    // down here.
    if (stopping_) ::shutdown(fd, SHUT_RDWR);
}

// Called before close(): once closed, the number may belong to another socket, which stop() would
// then shut down.
void FakeTunnelBase::untrack(int fd) {
    std::lock_guard lock(mutex_);
    open_fds_.erase(fd);
}

void FakeTunnelBase::accept_loop() {
    while (!stopping_) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        track(fd);
        std::lock_guard lock(mutex_);
        threads_.emplace_back([this, fd] {
            serve(fd);
            untrack(fd);
            ::close(fd);
        });
    }
}

std::vector<std::string> FakeConnectProxy::connect_targets() const {
    std::lock_guard lock(log_mutex_);
    return targets_;
}

void FakeConnectProxy::serve(int client_fd) {
    std::string head;
    char c = 0;
    while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos) {
        // Reading one byte at a time leaves whatever follows the blank line in the socket for
        // pipe_both_ways().
        if (::recv(client_fd, &c, 1, 0) != 1) return;
        head += c;
    }
    // "CONNECT 127.0.0.1:PORT HTTP/1.1"
    const std::string prefix = "CONNECT 127.0.0.1:";
    if (head.rfind(prefix, 0) != 0) {
        const std::string refused = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        write_all(client_fd, refused.data(), refused.size());
        return;
    }
    const std::string target = head.substr(8, head.find(' ', 8) - 8);
    {
        std::lock_guard lock(log_mutex_);
        targets_.push_back(target);
    }
    const int backend = connect_local(std::atoi(target.c_str() + 10));
    if (backend < 0) {
        const std::string failed = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        write_all(client_fd, failed.data(), failed.size());
        return;
    }
    track(backend);
    const std::string established = "HTTP/1.1 200 Connection established\r\nProxy-Agent: fake-proxy\r\n\r\n";
    if (write_all(client_fd, established.data(), established.size())) pipe_both_ways(client_fd, nullptr, backend);
    untrack(backend);
    ::close(backend);
}

FakeTlsFront::FakeTlsFront(TestCertificate certificate, int backend_port) : backend_port_(backend_port) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certificate.cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, certificate.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("tls front: certificate not usable");
    ctx_ = ctx;
}

FakeTlsFront::~FakeTlsFront() {
    // Serving threads create their sessions from ctx_, so they must be joined before it is freed.
    stop();
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

// The backend is contacted only after a completed handshake. SSL_set_fd() does not pass ownership
// of the socket, so SSL_free() leaves client_fd open for accept_loop() to close.
void FakeTlsFront::serve(int client_fd) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    if (!ssl) return;
    SSL_set_fd(ssl, client_fd);
    if (SSL_accept(ssl) == 1) {
        const int backend = connect_local(backend_port_);
        if (backend >= 0) {
            track(backend);
            pipe_both_ways(client_fd, ssl, backend);
            untrack(backend);
            ::close(backend);
        }
        // Sends the closing alert without waiting for the client's own.
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}

}  // namespace vev::fake
