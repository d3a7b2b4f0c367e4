// Real WebDAV clients (cadaver, rclone, litmus, gio) against the drive in a process of its own,
// in front of the fake Graph server of this process.
#include "tests/graph/graph_test_support_p.h"
#include "tests/webdav_drive/drive_test_support_p.h"

#include <gmock/gmock.h>

#include <QCryptographicHash>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>

namespace {

using namespace vev_test;
using ::testing::HasSubstr;

// Fixture that gives each test a fresh drive process and a reset fake Graph server. A client
// started by a test talks WebDAV to the drive over loopback, and the drive in turn calls the Graph
// server living in this process. Uploads can therefore be checked at the far end through the
// server, and downloads as files in the scratch folder.
class RealClients : public ::testing::Test {
protected:
    // The Graph server is shared between tests, so faults, routes, page size, token and tree are
    // all reset before the drive starts. Names with spaces and Turkish letters are deliberate
    // input: every client has to encode them in URLs and decode them in listings.
    void SetUp() override
    {
        server = &shared_server();
        server->clear_faults();
        server->clear_routes();
        server->set_page_size(0);
        // Must equal the access_token that start_drive() writes into the drive's token file.
        server->set_valid_token("fake-access-token");
        server->with_drive([](vev::fake::FakeDriveTree& d) {
            d = vev::fake::FakeDriveTree();
            d.add_folder("/Belgeler");
            d.add_file("/Belgeler/Toplantı notları.txt", "gündem: bütçe\n");
            d.add_file("/Beni oku.txt", "merhaba dünya\n");
            return 0;
        });
        ASSERT_TRUE(scratch.isValid());
        start_drive();
    }
    void TearDown() override { stop_drive(); }

    // Prepares a private home for the drive, launches it and waits until it reports its port. A
    // failed assertion leaves this helper early; the test body is then skipped, but TearDown()
    // still runs, which is why stop_drive() accepts a process that never started.
    void start_drive()
    {
        const QString home = scratch.filePath(QStringLiteral("home"));
        const QString config = home + QStringLiteral("/.config/rer-uduru");
        QDir().mkpath(config);
        QFile token(config + QStringLiteral("/onedrive_token.json"));
        ASSERT_TRUE(token.open(QIODevice::WriteOnly));
        token.write("{\n  \"access_token\": \"fake-access-token\",\n  \"expires_at\": 4102444800\n}\n");
        token.close();
        // No gio for the drive itself: the tests mount it themselves where they need to.
        const QString bin = scratch.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // The stub succeeds without doing anything. It shadows the real gio because its folder is
        // put first in the drive's PATH; in_scratch() builds its own environment, so clients still
        // find the real one.
        QFile stub(bin + QStringLiteral("/gio"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write("#!/bin/sh\nexit 0\n");
        stub.close();
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("VEV_GRAPH_ROOT"), QString::fromStdString(server->origin()));
        env.insert(QStringLiteral("VEV_LOGIN_ROOT"), QString::fromStdString(server->login_root()));
        // Nothing creates this socket, so the drive cannot reach the session bus of the user
        // running the tests.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + scratch.filePath("no-bus"));
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        drive.setProcessEnvironment(env);
        drive.setProcessChannelMode(QProcess::SeparateChannels);
        // Port 0 lets the system choose a free port, so a drive already running on the machine
        // does not collide with this one.
        drive.start(QString::fromLocal8Bit(qgetenv("VEV_BUILD_DIR")) + QStringLiteral("/tests/bin/webdav_drive_server"),
                    {QStringLiteral("--port"), QStringLiteral("0")});
        ASSERT_TRUE(drive.waitForStarted(10000));
        std::string line;
        // Output may arrive in pieces, so it is collected until a full line is there. The 30
        // seconds apply to each wait, not to the whole loop; a drive that exits early ends the
        // loop and fails the prefix check below, which prints its stderr.
        while (line.find('\n') == std::string::npos && drive.waitForReadyRead(30000))
            line += drive.readAllStandardOutput().toStdString();
        ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line << drive.readAllStandardError().toStdString();
        // For "PORT 41234\n" the text from index 5 is "41234\n", and stoi stops at the newline,
        // giving 41234.
        port = std::stoi(line.substr(5));
    }

    // SIGTERM wakes the drive's sigwait, after which it stops its server and exits. Does nothing
    // when the process is already gone, as after the test that ends it itself.
    void stop_drive()
    {
        if (drive.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(drive.processId()), SIGTERM);
        drive.waitForFinished(30000);
    }

    static bool have(const char* program)
    {
        return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::string dav() const { return "dav://127.0.0.1:" + std::to_string(port); }

    // Asks the fake Graph server, not the drive, so a match proves that the bytes went all the way
    // through.
    std::string sha1_uploaded(const std::string& path) { return server->uploaded_sha1(path); }
    static std::string sha1_of(const std::string& bytes)
    {
        return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha1).toHex().toStdString();
    }
    // Writes into the scratch folder, which is also the clients' working directory, so scripts and
    // arguments can use the bare file name.
    QString put_local(const QString& name, const std::string& bytes)
    {
        const QString path = scratch.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes.data(), qint64(bytes.size()));
        return path;
    }
    // The marker keeps a file that was never downloaded distinct from one that arrived empty.
    static std::string read_local(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
    }
    // Runs a client with a home apart from the user's and from the drive's, so no personal
    // settings affect it. The extra variables go in last and win over both the system environment
    // and HOME.
    ClientRun in_scratch(const QString& program, const QStringList& args, const QByteArray& input = {},
                         const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), scratch.filePath(QStringLiteral("client-home")));
        env.insert(extra);
        QDir().mkpath(scratch.filePath(QStringLiteral("client-home")));
        return run_client(program, args, input, 120000, env, scratch.path());
    }

    vev::fake::FakeGraphServer* server = nullptr;
    // Declared before the process so that it is destroyed after it: the folder outlives a drive
    // that is still using it.
    QTemporaryDir scratch;
    QProcess drive;
    int port = 0;
};

TEST_F(RealClients, TheProgramServesUntilSigterm)
{
    const ClientRun options = run_client(QStringLiteral("curl"),
                                         {QStringLiteral("-sS"), QStringLiteral("-X"), QStringLiteral("OPTIONS"),
                                          QStringLiteral("-D"), QStringLiteral("-"), QString::fromStdString(base() + "/")});
    EXPECT_THAT(options.out, HasSubstr("HTTP/1.0 200 OK\r\n"));
    EXPECT_THAT(options.out, HasSubstr("DAV: 1\r\n"));
    ::kill(pid_t(drive.processId()), SIGTERM);
    ASSERT_TRUE(drive.waitForFinished(30000));
    // A process killed by the signal's default action would count as a crash; a normal exit with
    // code 0 shows that main() returned after its orderly stop.
    EXPECT_EQ(drive.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(drive.exitCode(), 0);
    EXPECT_EQ(connect_loopback(port), -1);
}

TEST_F(RealClients, CadaverListsGetsAndPuts)
{
    if (!have("cadaver"))
        GTEST_SKIP() << "cadaver is not installed";
    const std::string up = "cadaver ile yüklendi\n";
    const QString local = put_local(QStringLiteral("giden.txt"), up);
    // The commands are fed through standard input. After "cd Belgeler" remote names are relative
    // to that folder, which is why the upload is looked up as /Belgeler/yeni.txt.
    const QByteArray script = "ls\ncd Belgeler\nls\nget \"Toplantı notları.txt\" gelen.txt\nput giden.txt yeni.txt\nquit\n";
    const ClientRun run = in_scratch(QStringLiteral("cadaver"), {QString::fromStdString(base() + "/")}, script);
    EXPECT_THAT(run.out, HasSubstr("Coll:   Belgeler"));
    EXPECT_THAT(run.out, HasSubstr("Beni oku.txt"));
    EXPECT_THAT(run.out, HasSubstr("Toplantı notları.txt"));
    EXPECT_THAT(run.out, HasSubstr("succeeded"));
    EXPECT_EQ(read_local(scratch.filePath(QStringLiteral("gelen.txt"))), "gündem: bütçe\n");
    EXPECT_EQ(sha1_uploaded("/Belgeler/yeni.txt"), sha1_of(up)) << run.out;
    (void)local;
}

TEST_F(RealClients, RcloneListsCatsAndCopiesBothWays)
{
    if (!have("rclone"))
        GTEST_SKIP() << "rclone is not installed";
    QProcessEnvironment env;
    // An empty configuration file keeps the user's own remotes out; the ":webdav:" form builds a
    // remote on the spot from the URL flag.
    env.insert(QStringLiteral("RCLONE_CONFIG"), scratch.filePath(QStringLiteral("rclone.conf")));
    put_local(QStringLiteral("rclone.conf"), "");
    const QStringList url{QStringLiteral("--webdav-url"), QString::fromStdString(base())};
    auto rclone = [&](QStringList args) { return in_scratch(QStringLiteral("rclone"), url + args, {}, env); };

    const ClientRun top = rclone({QStringLiteral("lsf"), QStringLiteral(":webdav:")});
    EXPECT_EQ(top.exit_code, 0) << top.err;
    // The comparison is exact, so it also catches extra entries; lsf marks a folder with a
    // trailing slash.
    EXPECT_EQ(top.out, "Belgeler/\nBeni oku.txt\n");
    const ClientRun inner = rclone({QStringLiteral("lsf"), QStringLiteral(":webdav:Belgeler")});
    EXPECT_EQ(inner.out, "Toplantı notları.txt\n") << inner.err;
    const ClientRun cat = rclone({QStringLiteral("cat"), QStringLiteral(":webdav:Beni oku.txt")});
    EXPECT_EQ(cat.out, "merhaba dünya\n") << cat.err;

    const std::string up(300000, 'r');
    put_local(QStringLiteral("rclone-up.bin"), up);
    // copyto takes the destination as the file's full name, where copy would treat it as a folder.
    const ClientRun copy_up =
        rclone({QStringLiteral("copyto"), QStringLiteral("rclone-up.bin"), QStringLiteral(":webdav:Belgeler/rclone.bin")});
    EXPECT_EQ(copy_up.exit_code, 0) << copy_up.err;
    EXPECT_EQ(sha1_uploaded("/Belgeler/rclone.bin"), sha1_of(up));
    const ClientRun copy_down =
        rclone({QStringLiteral("copyto"), QStringLiteral(":webdav:Belgeler/Toplantı notları.txt"), QStringLiteral("geri.txt")});
    EXPECT_EQ(copy_down.exit_code, 0) << copy_down.err;
    EXPECT_EQ(read_local(scratch.filePath(QStringLiteral("geri.txt"))), "gündem: bütçe\n");
    // A missing path is missing, not an empty folder.
    const ClientRun missing = rclone({QStringLiteral("lsf"), QStringLiteral(":webdav:Yok")});
    EXPECT_NE(missing.exit_code, 0);
}

// litmus needs MKCOL for its own test collection before anything else; the drive has none, so only
// the init step can pass and the rest of the basic suite cannot run.
TEST_F(RealClients, LitmusInitPassesAndStopsAtTheMissingMkcol)
{
    if (!have("litmus"))
        GTEST_SKIP() << "litmus is not installed";
    const ClientRun run = in_scratch(QStringLiteral("litmus"), {QString::fromStdString(base() + "/")});
    EXPECT_THAT(run.out, HasSubstr("0. init.................. pass"));
    // The 501 is the drive's answer to MKCOL. If the drive learns to create folders, this
    // expectation and the exit code below must change.
    EXPECT_THAT(run.out, HasSubstr("1. begin................. FAIL (Could not create new collection `/litmus/' for "
                                   "tests: 501 Not Implemented"));
    EXPECT_NE(run.exit_code, 0);
}

TEST_F(RealClients, GioListsAndCopiesBothWaysUnderItsOwnBus)
{
    if (!have("gio") || !have("dbus-run-session") || !QFile::exists(QStringLiteral("/usr/libexec/gvfsd-dav")))
        GTEST_SKIP() << "gio with gvfs-backends and dbus-run-session are needed";
    const std::string up = "gio ile yüklendi\n";
    put_local(QStringLiteral("gio-up.txt"), up);
    const QString script = QStringLiteral(
        "set -e\n"
        "gio mount \"$1/\" </dev/null\n"
        "gio list \"$1/\" > list.txt\n"
        "gio copy \"$1/Beni oku.txt\" gio-down.txt\n"
        "gio copy gio-up.txt \"$1/Belgeler/gio-up.txt\"\n"
        "gio mount -u \"$1/\" || true\n");
    put_local(QStringLiteral("gio.sh"), script.toStdString());
    QProcessEnvironment env;
    const QString runtime = scratch.filePath(QStringLiteral("gio-run"));
    QDir().mkpath(runtime);
    // A runtime directory is expected to be accessible to its owner alone.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("GIO_USE_VOLUME_MONITOR"), QStringLiteral("unix"));
    // The private bus lives as long as the script, so the mount is made there and not in the
    // user's desktop session.
    const ClientRun run = in_scratch(QStringLiteral("dbus-run-session"),
                                     {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("gio.sh"),
                                      QString::fromStdString(dav())},
                                     {}, env);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_local(scratch.filePath(QStringLiteral("list.txt"))), "Belgeler\nBeni oku.txt\n");
    EXPECT_EQ(read_local(scratch.filePath(QStringLiteral("gio-down.txt"))), "merhaba dünya\n");
    EXPECT_EQ(sha1_uploaded("/Belgeler/gio-up.txt"), sha1_of(up));
}

}  // namespace
