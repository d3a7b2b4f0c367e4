// The targets of the real peers that scripts/test.sh starts: browsing the Apache WebDAV, pyftpdlib FTP
// and OpenSSH servers, and a WebDAV cross backup each way against the fake Graph server. Each case
// skips without its peer.
#include "cloud_engine/config/engine_module.h"
#include "tests/app_support/window_teardown_p.h"
#include "tests/app_support/fake_graph_reexec_p.h"
#include "tests/multicloud_targets/targets_test_support_p.h"

#include <cstdlib>

#include <unistd.h>

using namespace vev;
using namespace targets_test;

// Puts a target straight into the bridge, selects its row and reads the listing back from the
// files table and the status line. The browsing tests share walk(), which clears the status before
// each step and waits for the next outcome. The cross backup test copies a folder from the fake
// drive to WebDAV and then back, with one file refused on each way. The fake server is shared by
// all tests, so cleanup() clears its faults, while the window is new for each test.
class TargetsPeersTest : public QObject {
    Q_OBJECT

public:
    explicit TargetsPeersTest(fake::FakeGraphServer& fake) : fake_(fake) {}

private:
    fake::FakeGraphServer& fake_;
    std::unique_ptr<StubBin> bin;
    std::unique_ptr<RozEdereZerodo> window;
    // QSKIP and QVERIFY inside walk() return from walk() alone, and its caller runs on. This flag,
    // together with QTest::currentTestFailed(), tells the caller to stop before it checks a
    // listing that did not come.
    bool client_missing = false;

    MultiCloudPage& page() const { return *window->multicloud_page; }
    QTableWidget& targets() const { return *page().tbl_mc_targets; }
    QTableWidget& files() const { return *page().tbl_mc_files; }
    QString status() const { return window->lbl_status->text(); }

    void show_targets(const std::vector<MultiCloudTarget>& list)
    {
        // Saving through the bridge goes past the form, so the table is rebuilt by hand. Row
        // numbers used by the tests are positions in this list.
        window->multicloud->save_targets(list);
        window->_refresh_multicloud_targets_table();
    }

    QStringList names() const
    {
        // The names keep their marks: "▸ " for a folder, "• " for a file, "▴ .." for the way up.
        // The index in the list is the table row.
        QStringList out;
        for (int r = 0; r < files().rowCount(); ++r)
            out << cell(files(), r, 0);
        return out;
    }

    // An outcome line of a listing, either way.
    bool wait_outcome() const
    {
        return QTest::qWaitFor(
            [&] {
                // A success line needs both parts, so another message that starts with ✓ does not
                // end the wait. A line with ⚠ ends it too, and the caller has to tell the two
                // apart.
                return (status().startsWith(QStringLiteral("✓ '")) && status().contains(QStringLiteral("' üzerinde "))) ||
                       status().startsWith(QStringLiteral("⚠ "));
            },
            20000);
    }

    // Selects `row`, then double-clicks the folders of `path` one after the other; the names shown last.
    // Sets `client_missing` (and skips) where the provider's client is still a placeholder.
    void walk(int row, const QStringList& path)
    {
        // An outcome left from an earlier listing would end the wait at once, so the line is
        // emptied before the selection starts a new one.
        window->lbl_status->clear();
        targets().selectRow(row);
        QVERIFY(wait_outcome());
        // Has to come before the check for ✓, which would turn this skip into a failure.
        if (status().contains(QStringLiteral("Bu özellik henüz hazır değil."))) {
            client_missing = true;
            QSKIP("this provider's client is not on this branch yet");
        }
        QVERIFY2(status().startsWith(QStringLiteral("✓ ")), qPrintable(status()));
        for (const QString& folder : path) {
            // Looking for the name with its folder mark keeps a file of the same name from
            // matching.
            const int at = names().indexOf(QStringLiteral("▸ ") + folder);
            QVERIFY2(at >= 0, qPrintable(names().join(QLatin1Char(','))));
            // Each folder on the way needs the line emptied again, for the same reason as the
            // first listing.
            window->lbl_status->clear();
            emit files().cellDoubleClicked(at, 0);
            QVERIFY(wait_outcome());
            QVERIFY2(status().startsWith(QStringLiteral("✓ ")), qPrintable(status()));
        }
    }

    // A tree of two levels under `base`, named for this run so parallel runs never meet.
    static QString make_tree(const QString& base)
    {
        const QString top = QStringLiteral("vev-hedef-%1").arg(::getpid());
        // Only the folder name is returned, not this path: the WebDAV test appends it to the
        // server's URL, and the FTP test walks into it from the server's root.
        const QString root = QDir(base).filePath(top);
        write_file(root + QStringLiteral("/Alt/Derin/son.txt"), "son");
        write_file(root + QStringLiteral("/Alt/orta.txt"), "orta");
        write_file(root + QStringLiteral("/üst.txt"), "üst");
        return top;
    }

private slots:
    void init()
    {
        // One test object runs all the functions, so a flag set by one would otherwise carry over
        // to the next.
        client_missing = false;
        open_page_window(bin, window);
    }
    void cleanup()
    {
        // The engine is reached through the window, so the logout has to come before the window is
        // closed.
        window->engine->logout();
        app_test::close_window_after_workers(window);
        bin.reset();
        fake_.clear_faults();
    }

    // On the way out iyi.txt arrives and engelli.txt is refused: 1 copied, 1 error. On the way
    // back the WebDAV folder holds iyi.txt, yeni.txt, reddedilen.txt and the collection
    // engelli.txt. The first two arrive and the third is refused, which gives 2 copied and 1
    // error, so the collection counts as neither.
    void cross_backup_with_webdav_each_way_with_a_failing_file()
    {
        if (env("VEV_PEER_DAV_URL").isEmpty())
            QSKIP("no WebDAV server (scripts/test.sh starts Apache)");
        sign_in(*window);
        fake_.with_drive([](fake::FakeDriveTree& d) {
            d.add_folder("/Aktarma");
            d.add_file("/Aktarma/iyi.txt", "iyi icerik");
            d.add_file("/Aktarma/engelli.txt", "engelli icerik");
            return 0;
        });
        const QString top = QStringLiteral("vev-capraz-%1").arg(::getpid());
        const QString root = QDir(env("VEV_PEER_DAV_ROOT")).filePath(top);
        // A collection where the copy would go: the server refuses that one file.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/engelli.txt")));
        // Made by the test's user; the server's own user writes the copies into it.
        QVERIFY(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
        show_targets({MultiCloudTarget{QStringLiteral("mc_1"), QStringLiteral("Apache"), QStringLiteral("webdav"),
                                       env("VEV_PEER_DAV_URL") + QLatin1Char('/') + top, 443, env("VEV_PEER_DAV_USER"),
                                       env("VEV_PEER_DAV_PASS")}});
        // The OneDrive side of both directions, which is why both expected messages name it.
        window->current_remote_dir = QStringLiteral("/Aktarma");
        targets().selectRow(0);
        // The first listing has to be over before a backup button is pressed.
        QVERIFY(wait_status(*window, QStringLiteral("✓ 'Apache' üzerinde")));

        struct Case {
            const char* button;
            QString text;
        };
        // The order matters: the way back counts the iyi.txt that the way out has left on the
        // server.
        const Case cases[] = {
            {"btn_mc_od2t", QStringLiteral("OneDrive ('/Aktarma') ➔ Apache çapraz yedekleme tamamlandı: 1 dosya aktarıldı (1 hata).")},
            {"btn_mc_t2od", QStringLiteral("Apache ➔ OneDrive ('/Aktarma') çapraz yedekleme tamamlandı: 2 dosya aktarıldı (1 hata).")},
        };
        for (const Case& c : cases) {
            MULTICLOUD_CASE(c.button);
            if (QLatin1String(c.button) == QLatin1String("btn_mc_t2od")) {
                QVERIFY(write_file(root + QStringLiteral("/yeni.txt"), "yeni"));
                QVERIFY(write_file(root + QStringLiteral("/reddedilen.txt"), "red"));
                // Refuses the upload of this one path, so the other files of the same run still go
                // through. cleanup() removes the rule.
                fake::FaultRule refuse;
                refuse.method = "PUT";
                refuse.path = "/v1.0/me/drive/root:/Aktarma/reddedilen.txt:/content";
                refuse.fault = fake::FakeFault::http(403);
                fake_.add_fault(refuse);
            }
            // Has to exist before the button is pressed and until the box has been seen, because
            // its timer is what closes the box.
            Answerer boxes;
            press(page(), c.button);
            QTRY_VERIFY_WITH_TIMEOUT(!boxes.titles.isEmpty(), 30000);
            QCOMPARE(boxes.texts.first(), c.text);
            QCOMPARE(boxes.titles.first(), QStringLiteral("Çoklu Zozod Çapraz Yedekleme"));
            QVERIFY(!boxes.texts.first().contains(env("VEV_PEER_DAV_PASS")));
        }
        QCOMPARE(read_file(root + QStringLiteral("/iyi.txt")), QByteArray("iyi icerik"));
        // The drive dump shows what really arrived, apart from the counts in the message.
        QVERIFY(fake_.dump_drive().find("yeni.txt") != std::string::npos);
        QVERIFY(fake_.dump_drive().find("reddedilen.txt") == std::string::npos);
        QVERIFY(read_file(TRANSFER_HISTORY_FILE()).contains("Kısmi"));
        QDir(root).removeRecursively();
    }

    void browses_webdav_two_levels()
    {
        if (env("VEV_PEER_DAV_URL").isEmpty())
            QSKIP("no WebDAV server (scripts/test.sh starts Apache)");
        const QString top = make_tree(env("VEV_PEER_DAV_ROOT"));
        MultiCloudTarget t{QStringLiteral("mc_1"), QStringLiteral("Apache"), QStringLiteral("webdav"),
                           env("VEV_PEER_DAV_URL") + QLatin1Char('/') + top, 443, env("VEV_PEER_DAV_USER"),
                           env("VEV_PEER_DAV_PASS")};
        show_targets({t});
        // The target's URL already ends in the run's own folder, so the walk begins one level
        // below it.
        walk(0, {QStringLiteral("Alt"), QStringLiteral("Derin")});
        // The tree is removed before the checks, so it goes away even when the walk failed. The
        // last listing stays in the table.
        QDir(QDir(env("VEV_PEER_DAV_ROOT")).filePath(top)).removeRecursively();
        if (client_missing || QTest::currentTestFailed())
            return;
        QCOMPARE(names(), QStringList({QStringLiteral("▴ .."), QStringLiteral("• son.txt")}));
        QVERIFY(!status().contains(env("VEV_PEER_DAV_PASS")));
    }

    void browses_ftp_two_levels()
    {
        if (env("VEV_PEER_FTP_PORT").isEmpty())
            QSKIP("no FTP server (scripts/test.sh starts pyftpdlib)");
        const QString top = make_tree(env("VEV_PEER_FTP_ROOT"));
        MultiCloudTarget t{QStringLiteral("mc_1"), QStringLiteral("pyftpdlib"), QStringLiteral("ftp"),
                           QStringLiteral("127.0.0.1"), env("VEV_PEER_FTP_PORT").toInt(), env("VEV_PEER_FTP_USER"),
                           env("VEV_PEER_FTP_PASS")};
        show_targets({t});
        // This target has no folder of its own and starts at the server's root, so the walk enters
        // the run's folder first.
        walk(0, {top, QStringLiteral("Alt")});
        QDir(QDir(env("VEV_PEER_FTP_ROOT")).filePath(top)).removeRecursively();
        if (client_missing || QTest::currentTestFailed())
            return;
        // The whole list is compared, so the order counts as well: the way up, then folders, then
        // files.
        QCOMPARE(names(), QStringList({QStringLiteral("▴ .."), QStringLiteral("▸ Derin"), QStringLiteral("• orta.txt")}));
    }

    void browses_ssh_one_level()
    {
        if (env("VEV_PEER_SSH_PORT").isEmpty())
            QSKIP("no SSH server (scripts/test.sh starts sshd)");
        // OpenSSH reads ~/.ssh from the password database, not HOME: a stand-in hands it the options.
        QTemporaryDir dir;
        const QString options = dir.filePath(QStringLiteral("ssh_config"));
        // Only the given key is offered and no agent is asked. With strict checking, a host key
        // that is not in the given file ends the connection instead of raising a question.
        QVERIFY(write_file(options, ("IdentityFile " + env("VEV_PEER_SSH_KEY") +
                                     "\nIdentitiesOnly yes\nIdentityAgent none\nUserKnownHostsFile " +
                                     env("VEV_PEER_SSH_KNOWN_HOSTS") +
                                     "\nGlobalKnownHostsFile /dev/null\nStrictHostKeyChecking yes\n")
                                        .toUtf8()));
        const QString ssh = dir.filePath(QStringLiteral("ssh"));
        // The full path of the real program matters: a plain ssh would find this script again
        // through PATH.
        QVERIFY(write_file(ssh, ("#!/bin/sh\nexec /usr/bin/ssh -F '" + options + "' \"$@\"\n").toUtf8()));
        QFile::setPermissions(ssh, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray saved_path = qgetenv("PATH");
        // PATH belongs to the whole process. It is put back before the first check after the walk,
        // since a failed check would leave the function early.
        qputenv("PATH", QFile::encodeName(dir.path()) + ":" + saved_path);

        MultiCloudTarget t{QStringLiteral("mc_1"), QStringLiteral("OpenSSH"), QStringLiteral("sftp"),
                           QStringLiteral("127.0.0.1"), env("VEV_PEER_SSH_PORT").toInt(), env("VEV_PEER_SSH_USER")};
        // The target carries no secret, so the login rests on the key named in the options.
        show_targets({t});
        walk(0, {});
        qputenv("PATH", saved_path);
        QVERIFY2(names().contains(QStringLiteral("▸ tmp")), qPrintable(names().join(QLatin1Char(','))));
        QVERIFY(names().contains(QStringLiteral("▸ etc")));
        // No way up is shown, so the listing with tmp and etc is the top of the file system.
        QVERIFY(!names().contains(QStringLiteral("▴ ..")));
    }
};

int main(int argc, char** argv)
{
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Runs after the bus address is gone, so nothing started from here finds the desktop session's
    // bus through that variable.
    return app_test::run_with_fake_graph<TargetsPeersTest>(argc, argv, "VEV_TARGETS_PEERS_SOCKETS");
}

#include "targets_peers_test.moc"
