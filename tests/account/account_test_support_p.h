#pragma once
// Shared pieces of the account page tests: the window against the fake server, a browser stand-in on
// PATH, a poll clock the test can hold, and what the window showed.

#include "app/account/account_page.h"
#include "app/window/roz_edere_zerodo.h"
#include "cloud_engine/onedrive_engine.h"
#include "cloud_engine/signin/signin_clock.h"
#include "tests/app_support/message_boxes_p.h"
#include "tests/app_support/table_test_support_p.h"
#include "tests/app_support/test_gate_p.h"
#include "tests/fakes/fake_graph_server.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace account_test {

using app_test::BoxCloser;
using app_test::CaseTrace;
using app_test::SeenBox;
using Json = nlohmann::ordered_json;
#define ACCOUNT_CASE(what) const account_test::CaseTrace case_trace_{QString(what)}

inline vev::fake::FakeTokenAnswer answer_of(int status, Json body)
{
    vev::fake::FakeTokenAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

// Stands in for xdg-open: appends the address it was given to a file, one line each. With `script`
// the stand-in runs that shell text afterwards, the address in "$1".
class BrowserStub {
public:
    explicit BrowserStub(const QByteArray& script = {})
    {
        saved_path_ = qgetenv("PATH");
        log_ = dir_.filePath(QStringLiteral("opened.txt"));
        QFile stub(dir_.filePath(QStringLiteral("xdg-open")));
        stub.open(QIODevice::WriteOnly);
        stub.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(log_) + "'\n" + script);
        stub.close();
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(dir_.path()) + ":/usr/bin:/bin");
    }
    ~BrowserStub() { qputenv("PATH", saved_path_); }
    BrowserStub(const BrowserStub&) = delete;
    BrowserStub& operator=(const BrowserStub&) = delete;

    QStringList opened() const
    {
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString log_;
    QByteArray saved_path_;
};

// The poll's time moves only when it sleeps; while `hold` is set the first sleep waits for the gate,
// so the test sees the waiting state before any token request is sent.
class HeldClock : public vev::SigninClock {
public:
    double now_seconds() override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleep_seconds(double seconds) override
    {
        if (hold && !released_once_.exchange(true))
            gate.wait();
        std::lock_guard lock(mutex_);
        waits_.push_back(seconds);
        now_ += seconds;
    }
    std::vector<double> waits() const
    {
        std::lock_guard lock(mutex_);
        return waits_;
    }

    bool hold = false;
    app_test::Gate gate;

private:
    mutable std::mutex mutex_;
    double now_ = 1.7e9;
    std::vector<double> waits_;
    std::atomic<bool> released_once_{false};
};

template <typename T>
T* child(const QObject& root, const QString& name)
{
    T* found = root.findChild<T*>(name);
    if (!found)
        qWarning("no child named %s", qPrintable(name));
    return found;
}

inline bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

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

inline QString rclone_conf_path() { return QDir::home().filePath(QStringLiteral(".config/rclone/rclone.conf")); }

// No secret of the sign-in may reach a text the user sees.
inline void expect_no_secret(const QStringList& shown, const QStringList& secrets)
{
    for (const QString& text : shown)
        for (const QString& secret : secrets)
            QVERIFY2(!text.contains(secret), qPrintable(QStringLiteral("shown text holds a secret: ") + text));
}

}  // namespace account_test
