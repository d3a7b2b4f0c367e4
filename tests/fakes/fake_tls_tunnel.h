#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vev::fake {

// A self-signed certificate for 127.0.0.1 (its own CA), made with the openssl program in `dir`.
struct TestCertificate {
    std::string cert_file;  // also the CA bundle a client trusts
    std::string key_file;
};
TestCertificate make_test_certificate(const std::string& dir);

// What the proxy and the TLS front share: a listener on 127.0.0.1, one thread per connection that
// moves bytes both ways, and a stop that ends every connection.
class FakeTunnelBase {
public:
    FakeTunnelBase() = default;
    virtual ~FakeTunnelBase();
    FakeTunnelBase(const FakeTunnelBase&) = delete;
    FakeTunnelBase& operator=(const FakeTunnelBase&) = delete;

    void start();  // port 0: the system picks a free port
    void stop();   // safe to call twice
    int port() const { return port_; }

protected:
    virtual void serve(int client_fd) = 0;
    static int connect_local(int port);  // -1 on failure
    void track(int fd);
    void untrack(int fd);

private:
    void accept_loop();

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::set<int> open_fds_;
    std::vector<std::thread> threads_;
};

// An HTTP proxy that answers CONNECT to 127.0.0.1 ports with "200 Connection established" and then
// tunnels, as a corporate HTTPS proxy does; anything else gets 405.
class FakeConnectProxy : public FakeTunnelBase {
public:
    ~FakeConnectProxy() override { stop(); }
    std::vector<std::string> connect_targets() const;  // "127.0.0.1:PORT" per CONNECT, in order

protected:
    void serve(int client_fd) override;

private:
    mutable std::mutex log_mutex_;
    std::vector<std::string> targets_;
};

// TLS on the outside, plain HTTP to `backend_port` on the inside: the fake's addresses over https.
class FakeTlsFront : public FakeTunnelBase {
public:
    FakeTlsFront(TestCertificate certificate, int backend_port);
    ~FakeTlsFront() override;

protected:
    void serve(int client_fd) override;

private:
    void* ctx_ = nullptr;  // SSL_CTX
    int backend_port_ = 0;
};

}  // namespace vev::fake
