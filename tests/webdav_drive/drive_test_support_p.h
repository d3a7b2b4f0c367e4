#pragma once
// The drive served from this process on a free port, over a signed-in engine and the fake Graph
// server, with a stand-in `gio` on PATH that notes how it was called; real curl and raw sockets talk
// to it.

#include "bridge_engine/mount/local_mount_manager.h"
#include "bridge_engine/webdav_drive/reusable_dav_server.h"
#include "cloud_engine/config/engine_module.h"
#include "tests/download/download_test_support_p.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

namespace vev_test {

struct ClientRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// A program run to its end with its output; a hang ends after `limit_ms` as a failed run. An empty
// environment or folder means ours.
inline ClientRun run_client(const QString& program, const QStringList& args, const QByteArray& input = {},
                            int limit_ms = 60000, const QProcessEnvironment& env = {}, const QString& folder = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, args);
    ClientRun run;
    if (!p.waitForStarted(10000)) {
        run.err = "could not start " + program.toStdString();
        return run;
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(limit_ms)) {
        p.kill();
        p.waitForFinished();
        run.err = "timed out";
        return run;
    }
    run.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput().toStdString();
    run.err = p.readAllStandardError().toStdString();
    return run;
}

// A TCP connection to 127.0.0.1:port; -1 when it cannot be made.
inline int connect_loopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<unsigned short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

inline bool send_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// What came back until the server closed; `reset` when the close was a reset. Bounded by `limit_ms`
// without news, so a server that never closes fails the test rather than hanging it.
struct RawAnswer {
    std::string bytes;
    bool closed = false;
    bool reset = false;
};
inline RawAnswer read_until_closed(int fd, int limit_ms = 15000, std::size_t stop_after = std::string::npos)
{
    RawAnswer answer;
    char buf[65536];
    while (answer.bytes.size() < stop_after) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, limit_ms) <= 0)
            return answer;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) {
            answer.closed = true;
            return answer;
        }
        if (n < 0) {
            answer.closed = true;
            answer.reset = errno == ECONNRESET;
            return answer;
        }
        answer.bytes.append(buf, std::size_t(n));
    }
    return answer;
}

// One raw request on a new connection, and everything answered.
inline RawAnswer raw_exchange(int port, const std::string& request)
{
    const int fd = connect_loopback(port);
    if (fd < 0)
        return {};
    send_all(fd, request);
    RawAnswer answer = read_until_closed(fd);
    ::close(fd);
    return answer;
}

inline std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
inline std::string body_of(const std::string& answer)
{
    const std::size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}
// Header lines after the status line, without Server and Date.
inline std::string handler_headers(const std::string& answer)
{
    std::string out;
    std::size_t at = answer.find("\r\n") + 2;
    const std::size_t end = answer.find("\r\n\r\n");
    while (at < end) {
        const std::size_t next = answer.find("\r\n", at);
        const std::string line = answer.substr(at, next - at);
        if (line.rfind("Server:", 0) != 0 && line.rfind("Date:", 0) != 0)
            out += line + "\n";
        at = next + 2;
    }
    return out;
}

// Downloads' fixture gives the signed-in engine, an empty history and the scratch folder.
class DriveOnFake : public DownloadOnFake {
protected:
    void SetUp() override
    {
        DownloadOnFake::SetUp();
        if (HasFatalFailure())
            return;
        install_gio_stub();
        manager = std::make_unique<vev::LocalMountManager>(*engine);
        manager->webdav_port = 0;
        manager->webdav_limits.head_timeout_ms = 1500;
        manager->webdav_limits.linger_ms = 300;
        tune_limits(manager->webdav_limits);
        const vev::MessageResult started = manager->start_webdav_server();
        ASSERT_TRUE(started.ok()) << started.error().toStdString();
        port = manager->_webdav_httpd->port();
    }
    void TearDown() override
    {
        manager.reset();
        DownloadOnFake::TearDown();
    }
    virtual void tune_limits(vev::DavServerLimits&) {}

    // PATH starts with a folder whose `gio` writes its arguments to gio.log.
    void install_gio_stub()
    {
        const QString bin = scratch.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        gio_log = scratch.filePath(QStringLiteral("gio.log"));
        QFile stub(bin + QStringLiteral("/gio"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write(("#!/bin/sh\necho \"$@\" >> '" + gio_log + "'\n").toUtf8());
        stub.close();
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        if (!path.startsWith(bin.toUtf8()))
            qputenv("PATH", bin.toUtf8() + ':' + path);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    QString url(const std::string& target) const { return QString::fromStdString(base() + target); }

    // curl with the answer's header block and body on stdout.
    ClientRun curl(QStringList args, const QByteArray& input = {})
    {
        args.prepend(QStringLiteral("-sS"));
        args.prepend(QStringLiteral("--max-time"));
        args.insert(1, QStringLiteral("60"));
        return run_client(QStringLiteral("curl"), args, input);
    }

    RawAnswer raw(const std::string& request) { return raw_exchange(port, request); }
    std::string host_line() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

    std::string drive_bytes(const std::string& path)
    {
        return server->with_drive([&](vev::fake::FakeDriveTree& d) {
            const vev::fake::FakeItem* item = d.find_by_path(path);
            return item ? item->content : std::string("<missing>");
        });
    }

    // The drive's per-request folders left in the temporary directory: none once a request is answered.
    static QStringList temp_entries()
    {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("vev-dav-*")}, QDir::AllEntries | QDir::Hidden);
    }

    QString gio_log;
    std::unique_ptr<vev::LocalMountManager> manager;
    int port = 0;
};

}  // namespace vev_test
