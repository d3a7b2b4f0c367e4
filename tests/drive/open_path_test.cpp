#include "cloud_engine/platform/open_path.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vev {
namespace {

// Records what the opener received: its arguments (NUL-separated), the targets of its open
// descriptors, and its /proc stat line; "done" appears last, by rename.
const char kStub[] = R"SH(#!/bin/sh
out="$VEV_STUB_OUT"
fds=""
for f in /proc/$$/fd/*; do
  fds="$fds${f##*/} $(/usr/bin/readlink "$f")
"
done
printf '%s\0' "$@" > "$out/args"
/bin/cat /proc/$$/stat > "$out/stat.txt"
printf '%s' "$fds" > "$out/fds"
/bin/mv "$out/fds" "$out/done"
)SH";

class OpenPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bin_.isValid() && out_.isValid());
        saved_path_ = qgetenv("PATH");
        QFile stub(bin_.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write(kStub);
        stub.close();
        ASSERT_TRUE(stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("PATH", QFile::encodeName(bin_.path()));
        qputenv("VEV_STUB_OUT", QFile::encodeName(out_.path()));
    }
    void TearDown() override
    {
        qputenv("PATH", saved_path_);
        qunsetenv("VEV_STUB_OUT");
    }

    // Waits for the stub to finish writing; the deadline only guards against a hang.
    bool wait_for(const QString& file)
    {
        for (int i = 0; i < 3000 && !QFile::exists(file); ++i)
            QThread::msleep(10);
        return QFile::exists(file);
    }
    QByteArray read(const char* name)
    {
        QFile f(out_.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir bin_;
    QTemporaryDir out_;
    QByteArray saved_path_;
};

TEST_F(OpenPath, TargetReachesOpenerAsOneArgument)
{
    struct Case {
        const char* target;
        const char* shown;  // the message's text of it
    };
    const Case cases[] = {
        {"/home/kullanici/Belgeler/rapor.pdf", nullptr},  // need not exist: the opener reports that itself
        {"dosya adı; rm -rf ~ $(touch pwned) `id` 'tek' \"çift\" *.txt | & > <", nullptr},
        {"-n", nullptr},
        {"Şükrü/Öğe İçerik?.png", nullptr},
        {"https://example.com/a b", nullptr},
        // no query, fragment or password in a text the user sees
        {"https://login.example/common/oauth2/v2.0/authorize?client_id=x&state=GIZLI#frag",
         "https://login.example/common/oauth2/v2.0/authorize"},
        {"http://kullanici:GIZLI@127.0.0.1:8080/x?y#z", "http://127.0.0.1:8080/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        QDir(out_.path()).removeRecursively();
        QDir().mkpath(out_.path());
        const QString target = QString::fromUtf8(c.target);
        const QString shown = c.shown ? QString::fromUtf8(c.shown) : target;
        const MessageResult r = open_path(target);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_EQ(r.value(), QLatin1Char('\'') + shown + QStringLiteral("' açıldı."));
        ASSERT_TRUE(wait_for(out_.filePath(QStringLiteral("done"))));
        EXPECT_EQ(read("args"), QByteArray(c.target) + '\0');  // the opener gets it whole
        EXPECT_FALSE(QFile::exists(bin_.filePath(QStringLiteral("pwned"))));
        EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    }
}

TEST_F(OpenPath, ChildIsDetachedAndInheritsNoDescriptors)
{
    // Inheritable on purpose: neither may reach the opener.
    const QString marker_path = out_.filePath(QStringLiteral("leak-marker"));
    QFile(marker_path).open(QIODevice::WriteOnly);
    const int marker = ::open(QFile::encodeName(marker_path).constData(), O_RDONLY);
    int sockets[2];
    ASSERT_GE(marker, 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    ASSERT_EQ(::fcntl(marker, F_GETFD) & FD_CLOEXEC, 0);
    struct stat sock_stat {};
    ASSERT_EQ(::fstat(sockets[0], &sock_stat), 0);

    const MessageResult r = open_path(QStringLiteral("/tmp"));
    ::close(marker);
    ::close(sockets[0]);
    ::close(sockets[1]);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    ASSERT_TRUE(wait_for(out_.filePath(QStringLiteral("done"))));

    const QList<QByteArray> fds = read("done").split('\n');
    bool saw[3] = {false, false, false};
    for (const QByteArray& line : fds) {
        if (line.isEmpty())
            continue;
        SCOPED_TRACE(line.toStdString());
        const int space = line.indexOf(' ');
        const int fd = line.left(space).toInt();
        const QByteArray where = line.mid(space + 1);
        if (fd <= 2) {
            EXPECT_EQ(where, QByteArray("/dev/null"));
            saw[fd] = true;
        }
        EXPECT_FALSE(where.contains("leak-marker"));
        EXPECT_NE(where, "socket:[" + QByteArray::number(qulonglong(sock_stat.st_ino)) + "]");
    }
    EXPECT_TRUE(saw[0] && saw[1] && saw[2]);

    // pid (comm) state ppid pgrp session tty_nr ...
    const QByteArray stat = read("stat.txt");
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const pid_t pid = stat.left(stat.indexOf(' ')).toInt();
    ASSERT_GE(f.size(), 5);
    EXPECT_EQ(f[2].toInt(), pid) << "process group leader";
    EXPECT_EQ(f[3].toInt(), pid) << "session leader";
    EXPECT_NE(f[3].toInt(), ::getsid(0));
    EXPECT_EQ(f[4].toInt(), 0) << "no controlling terminal";

    // Reaped once it ends: no zombie lingers.
    bool gone = false;
    for (int i = 0; i < 3000 && !gone; ++i) {
        gone = ::kill(pid, 0) != 0 && errno == ESRCH;
        if (!gone)
            QThread::msleep(10);
    }
    EXPECT_TRUE(gone);
}

// The opener that could not start is named, in Turkish; the target is not blamed for it.
TEST_F(OpenPath, MissingOpenerIsAFailureThatNamesTheOpener)
{
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    const QString target = QStringLiteral("/home/kullanici/Belgeler/rapor.pdf");
    const MessageResult r = open_path(target);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), QStringLiteral("'/home/kullanici/Belgeler/rapor.pdf' açılamadı: Dosyaları açan sistem programı "
                                        "'xdg-open' bulunamadı; bu sistemde kurulu değil."));
    EXPECT_FALSE(QFile::exists(out_.filePath(QStringLiteral("done"))));

    // An opener that is there but may not run.
    const QString opener = empty.filePath(QStringLiteral("xdg-open"));
    QFile file(opener);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(opener).constData(), 0644), 0);
    const MessageResult denied = open_path(target);
    ASSERT_FALSE(denied.ok());
    EXPECT_TRUE(denied.error().endsWith(QStringLiteral("'xdg-open' başlatılamadı: çalıştırma izni yok.")))
        << denied.error().toStdString();
    QFile::remove(opener);

    const MessageResult url = open_path(QStringLiteral("https://h.example/p?code=GIZLI"));
    ASSERT_FALSE(url.ok());
    EXPECT_TRUE(url.error().startsWith(QStringLiteral("'https://h.example/p' açılamadı: "))) << url.error().toStdString();
}

}  // namespace
}  // namespace vev
