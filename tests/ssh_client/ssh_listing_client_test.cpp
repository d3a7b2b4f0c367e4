/*
 * Tests the SSH listing client by letting it run a small shell script in place of ssh. Each script
 * plays one behaviour, such as recording its arguments, failing with a message or hanging, and
 * leaves files beside itself for the test to read afterwards. Together the tests separate three
 * outcomes: a list of entries, an error text for a refused name or a non-zero exit, and an
 * exception when the program cannot start or runs too long.
 */
#include "bridge_engine/clients/client_error.h"
#include "bridge_engine/clients/ssh/ssh_listing_client.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/ssh_client/ssh_test_support_p.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>

#include <chrono>
#include <csignal>

namespace {

using vev::MultiCloudTarget;
using vev::SshListingClient;
using vev::TargetClientError;

MultiCloudTarget ssh_target(QString user, QString host, int port = 0)
{
    MultiCloudTarget t;
    t.id = QStringLiteral("mc_1");
    t.provider = QStringLiteral("sftp");
    t.username = std::move(user);
    t.host_or_path = std::move(host);
    t.port = port;
    // The recorded arguments are compared as a whole list, so this value appearing among them
    // would fail the test.
    t.secret_or_token = QStringLiteral("never-sent");
    return t;
}

// Records its arguments, one per NUL-terminated entry, and prints a small listing.
constexpr const char* kRecorder =
    "d=$(dirname \"$0\")\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$d/args\"\n"
    "echo 'total 0'\n"
    "echo '-rw-r--r-- 1 u g 3 Jan 5 12:30 a.txt'\n"
    "echo 'uyarı' >&2\n";

// Splitting at NUL keeps arguments with spaces or line breaks whole. "a", NUL, "b", NUL splits
// into "a", "b" and an empty part, and that last part is dropped.
QStringList recorded_args(const ssh_test::StandInSsh& ssh)
{
    QStringList out;
    for (const QByteArray& part : ssh_test::read_all(ssh.file(QStringLiteral("args"))).split('\0'))
        out << QString::fromUtf8(part);
    if (!out.isEmpty())
        out.removeLast();  // after the last NUL
    return out;
}

TEST(SshListingClient, StartsSshWithTheTenArgumentsInOrder)
{
    ssh_test::StandInSsh ssh(kRecorder);
    struct Case {
        int port;
        const char* path;
        QStringList expected_tail;
    };
    // Port 0 becomes 22 and a blank path becomes ".". The remote shell parses the command again,
    // so a path with special characters goes in single quotes, where $(id) stays plain text. A
    // quote inside the path closes the quoting, adds "'" in double quotes and reopens it, so a'b
    // becomes 'a'"'"'b'.
    const Case cases[] = {
        {0, "/", {QStringLiteral("22"), QStringLiteral("ls -la /")}},
        {2222, "/Ortak Alan", {QStringLiteral("2222"), QStringLiteral("ls -la '/Ortak Alan'")}},
        {22, "  \t ", {QStringLiteral("22"), QStringLiteral("ls -la .")}},
        {22, "/a'b;$(id)`x`", {QStringLiteral("22"), QStringLiteral("ls -la '/a'\"'\"'b;$(id)`x`'")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto res = SshListingClient().list(ssh_target(QStringLiteral(" vev\n"), QStringLiteral("\thost.example "), c.port),
                                                 QString::fromUtf8(c.path));
        ASSERT_TRUE(res.ok()) << res.error().toStdString();
        // The recorder prints a "total 0" line and a warning on error output too; neither may
        // become an entry or an error.
        ASSERT_EQ(res.value().size(), 1u);
        // Nine arguments, ten with the program name. BatchMode=yes makes ssh fail rather than
        // prompt for a password nobody can type, and "--" ends the options so that the destination
        // cannot be read as one.
        const QStringList expected = {QStringLiteral("-p"), c.expected_tail[0], QStringLiteral("-o"),
                                      QStringLiteral("BatchMode=yes"), QStringLiteral("-o"),
                                      QStringLiteral("ConnectTimeout=10"), QStringLiteral("--"),
                                      QStringLiteral("vev@host.example"), c.expected_tail[1]};
        EXPECT_EQ(recorded_args(ssh), expected);
    }
    // The listed path of the blank case is ".", so entries begin "./".
    const auto res = SshListingClient().list(ssh_target(QStringLiteral("vev"), QStringLiteral("h")), QString());
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res.value()[0].path, QStringLiteral("./a.txt"));
}

TEST(SshListingClient, RefusesBadUserOrHostWithoutStartingAProcess)
{
    ssh_test::StandInSsh ssh(kRecorder);
    // Covers names that are empty after trimming, begin with "-", or contain white space or
    // control characters, Unicode spaces included. The literal "v\x1f" "ev" is split because the
    // "e" would otherwise count as another hex digit of the escape.
    const std::pair<const char*, const char*> cases[] = {
        {"", "host"},
        {"vev", "   "},
        {"-oProxyCommand=touch x", "host"},
        {"vev", "-oProxyCommand=touch x"},
        {"v ev", "host"},
        {"vev", "ho\tst"},
        {"vev", "ho\u00a0st"},
        {"vev", "ho\x01st"},
        {"v\x1f" "ev", "host"},
        {"vev", "host\u2003x"},
    };
    for (const auto& [user, host] : cases) {
        SCOPED_TRACE(std::string(user) + "@" + host);
        const auto res = vev::SshListingClient().list(ssh_target(QString::fromUtf8(user), QString::fromUtf8(host)), "/");
        ASSERT_FALSE(res.ok());
        EXPECT_EQ(res.error(), QStringLiteral("Geçersiz SFTP/SSH kullanıcı veya sunucu adı."));
    }
    // The recorder writes this file whenever it runs, so its absence proves that no process
    // started. The check must stay ahead of the accepted call below, which creates the file.
    EXPECT_FALSE(QFileInfo::exists(ssh.file(QStringLiteral("args"))));
    // DEL, other scripts, "@" and ":" pass.
    EXPECT_TRUE(vev::SshListingClient().list(ssh_target(QStringLiteral("v\x7f\u00e7@:"), QStringLiteral("sunucu/ğ")), "/").ok());
}

TEST(SshListingClient, ExitStatusDecidesAndErrorOutputBecomesTheText)
{
    struct Case {
        const char* script;
        bool ok;
        const char* text;
    };
    // Any non-zero exit is a failure, even when a listing was printed. Error output is trimmed and
    // used as the text, with a fixed text if nothing remains; with exit 0 it is ignored.
    const Case cases[] = {
        {"exit 255", false, "SFTP/SSH Hatası: SSH anahtar doğrulaması gerekli."},
        {"printf ' \\n\\t' >&2; exit 255", false, "SFTP/SSH Hatası: SSH anahtar doğrulaması gerekli."},
        {"echo '-rw-r--r-- 1 u g 3 Jan 5 12:30 a'; printf '  Permission denied (publickey).\\r\\n' >&2; exit 255", false,
         "SFTP/SSH Hatası: Permission denied (publickey)."},
        {"echo 'ls: cannot access x' >&2; exit 2", false, "SFTP/SSH Hatası: ls: cannot access x"},
        {"echo 'Warning: Permanently added' >&2; echo '-rw-r--r-- 1 u g 3 Jan 5 12:30 a'", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ssh_test::StandInSsh ssh(c.script);
        const auto res = SshListingClient().list(ssh_target(QStringLiteral("vev"), QStringLiteral("h")), "/");
        EXPECT_EQ(res.ok(), c.ok);
        if (c.ok)
            EXPECT_EQ(res.value().size(), 1u);
        else
            EXPECT_EQ(res.error().toStdString(), c.text);
    }
}

TEST(SshListingClient, AChildThatHangsIsKilledAtTheTimeOut)
{
    // exec: the pid written is the process the client has to end.
    ssh_test::StandInSsh ssh("echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(SshListingClient(400).list(ssh_target(QStringLiteral("vev"), QStringLiteral("h")), "/"), TargetClientError);
    // The bound lies well between the 400 ms limit and the 30 second sleep, so passing means the
    // client did not wait for the child to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const int pid = ssh_test::read_all(ssh.file(QStringLiteral("pid"))).trimmed().toInt();
    // An empty or unreadable pid file converts to 0, and /proc/0 never exists, so without this
    // check the next one would pass while proving nothing.
    ASSERT_GT(pid, 0);
    // Killed and reaped: neither running nor left as a zombie.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
}

TEST(SshListingClient, AMissingSshProgramIsAnErrorNotAPair)
{
    ssh_test::StandInSsh ssh("exit 0", false);
    // With the script gone there is nothing to start, which must throw, unlike a program that ran
    // and failed.
    QFile::remove(ssh.file(QStringLiteral("ssh")));
    EXPECT_THROW(SshListingClient().list(ssh_target(QStringLiteral("vev"), QStringLiteral("h")), "/"), TargetClientError);
}

TEST(SshListingClient, TheEngineMethodIsTheClient)
{
    ssh_test::StandInSsh ssh(kRecorder);
    vev::OneDriveEngine onedrive;
    vev::MultiCloudBridgeEngine bridge(onedrive);
    // The port and path differ from the defaults to show that both are passed on. The trailing
    // slash must not be doubled in the entry's path.
    const auto res = bridge._sftp_list(ssh_target(QStringLiteral("vev"), QStringLiteral("h"), 2200), QStringLiteral("/x/"));
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res.value()[0].path, QStringLiteral("/x/a.txt"));
    // Index 1 is the value after "-p".
    EXPECT_EQ(recorded_args(ssh)[1], QStringLiteral("2200"));
}

}  // namespace
