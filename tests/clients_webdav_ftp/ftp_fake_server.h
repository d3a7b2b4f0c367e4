#pragma once
// A scripted FTP server on 127.0.0.1, port 0, for what a real one will not do on demand: cut a
// transfer short, refuse QUIT, or show that nobody connected at all. One session at a time.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clients_test {

class FakeFtpServer {
public:
    struct Script {
        std::string listing;        // sent for LIST
        std::string file;           // sent for RETR
        long long announced = -1;   // SIZE answer; -1: the file's length
        std::string quit_reply = "221 Goodbye.";
    };

    explicit FakeFtpServer(Script script);
    ~FakeFtpServer();
    FakeFtpServer(const FakeFtpServer&) = delete;
    FakeFtpServer& operator=(const FakeFtpServer&) = delete;

    int port() const { return port_; }
    int connections() const { return connections_; }
    std::vector<std::string> commands() const;

private:
    struct Impl;
    void serve();

    Script script_;
    Impl* impl_;
    int port_ = 0;
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace clients_test
