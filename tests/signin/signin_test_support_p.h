#pragma once

#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/net/http_client.h"
#include "cloud_engine/net/url_codec.h"
#include "cloud_engine/onedrive_engine.h"
#include "cloud_engine/signin/signin_clock.h"
#include "tests/engine_setup/engine_test_support_p.h"
#include "tests/fakes/fake_graph_server.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vev_test {

using Json = nlohmann::ordered_json;

inline vev::fake::FakeTokenAnswer answer_of(int status, Json body)
{
    vev::fake::FakeTokenAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

// One fake identity platform for the whole program: the engine reads VEV_LOGIN_ROOT once.
inline vev::fake::FakeGraphServer& identity_server()
{
    static vev::fake::FakeGraphServer* server = [] {
        auto* s = new vev::fake::FakeGraphServer();
        s->start();
        ::setenv("VEV_LOGIN_ROOT", s->login_root().c_str(), 1);
        ::setenv("VEV_GRAPH_ROOT", s->origin().c_str(), 1);
        return s;
    }();
    return *server;
}

// Time that moves only when the poll sleeps; the sleeps are kept.
class FakeClock : public vev::SigninClock {
public:
    double now_seconds() override { return now; }
    void sleep_seconds(double seconds) override
    {
        waits.push_back(seconds);
        now += seconds;
        sent_at.push_back(now);
    }
    double now = 1.7e9;
    std::vector<double> waits;
    std::vector<double> sent_at;
};

// Stand-ins for xdg-open and the browser launchers: each appends its last argument to $VEV_OPENED.
class BrowserStubs {
public:
    BrowserStubs()
    {
        saved_path_ = qgetenv("PATH");
        log_ = out_.filePath(QStringLiteral("opened.txt"));
        qputenv("PATH", QFile::encodeName(bin_.path()) + ":/usr/bin:/bin");
        qputenv("VEV_OPENED", QFile::encodeName(log_));
    }
    ~BrowserStubs()
    {
        qputenv("PATH", saved_path_);
        qunsetenv("VEV_OPENED");
    }
    void install(const char* name)
    {
        QFile stub(bin_.filePath(QString::fromLatin1(name)));
        stub.open(QIODevice::WriteOnly);
        stub.write("#!/bin/sh\nfor last; do :; done\nprintf '%s\\n' \"" + QByteArray(name) + " $last\" >> \"$VEV_OPENED\"\n");
        stub.close();
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The lines written so far ("<stub> <address>").
    std::vector<std::string> lines() const
    {
        QFile f(log_);
        std::vector<std::string> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty())
                out.push_back(line.toStdString());
        return out;
    }
    // Waits until `count` lines are there; the bound only guards against a hang.
    std::vector<std::string> wait_lines(std::size_t count) const
    {
        for (int i = 0; i < 2000 && lines().size() < count; ++i)
            QThread::msleep(10);
        return lines();
    }

private:
    QTemporaryDir bin_;
    QTemporaryDir out_;
    QString log_;
    QByteArray saved_path_;
};

// A port nobody listens on right now.
inline int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A listening socket on 127.0.0.1:port, or -1. Address reuse as our own server binds, so only a
// listener still holding the port makes it fail (not the TIME_WAIT of closed connections).
inline int listen_on(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A fresh engine over an in-memory credential store, with the fake identity platform reset.
class SigninTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        identity_server();
        identity_server().with_identity([](vev::fake::FakeIdentity& id) { id = vev::fake::FakeIdentity{}; });
        identity_server().clear_faults();
        identity_server().clear_log();
        clear_engine_files();
        engine = std::make_unique<vev::OneDriveEngine>(store);
    }

    std::vector<vev::fake::Fields> token_forms()
    {
        return identity_server().with_identity([](vev::fake::FakeIdentity& id) { return id.token_forms; });
    }
    int count(const std::string& what)
    {
        return identity_server().with_identity([&](vev::fake::FakeIdentity& id) { return id.count(what); });
    }
    void script(const std::string& grant, vev::fake::FakeTokenAnswer a)
    {
        identity_server().with_identity([&](vev::fake::FakeIdentity& id) { id.script(grant, std::move(a)); });
    }
    static std::vector<std::string> names_of(const vev::fake::Fields& fields)
    {
        std::vector<std::string> names;
        for (const auto& f : fields)
            names.push_back(f.first);
        return names;
    }
    Json stored() const { return *engine->tokens(); }

    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::unique_ptr<vev::OneDriveEngine> engine;
};

}  // namespace vev_test
