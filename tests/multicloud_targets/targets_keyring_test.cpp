// The targets card's secrets in gnome-keyring on the private bus that scripts/test.sh starts (skipped
// without it): one entry per target, none in the targets file, gone with the target.
#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/core/keychain_secret_store.h"
#include "tests/app_support/window_teardown_p.h"
#include "tests/multicloud_targets/targets_test_support_p.h"

using namespace vev;
using namespace targets_test;

// Adds one target per form through the window's own widgets, then looks at the outcome from
// outside the window: the raw targets file, and the credential store through a second
// KeychainSecretStore. The ids read from the file link the two, so they are kept until the
// deletions have been checked. main() settles the session bus before QApplication exists, and
// init() and cleanup() give the test a new window.
class TargetsKeyringTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StubBin> bin;
    std::unique_ptr<RozEdereZerodo> window;

    MultiCloudPage& page() const { return *window->multicloud_page; }
    QTableWidget& targets() const { return *page().tbl_mc_targets; }
    QString status() const { return window->lbl_status->text(); }

private slots:
    void init()
    {
        open_page_window(bin, window);
    }
    void cleanup()
    {
        // The window goes first, so it does not outlive the StubBin it was opened with.
        app_test::close_window_after_workers(window);
        bin.reset();
    }

    void secrets_go_to_the_desktop_keyring_and_leave_with_their_target()
    {
        if (env("VEV_TEST_DBUS_ADDRESS").isEmpty())
            QSKIP("no credential store (scripts/test.sh starts gnome-keyring on a private bus)");
        // The first number is the index in the provider box. The order matters, since the stored
        // targets are compared with this list by position.
        const NewTarget forms[] = {
            {0, QStringLiteral("Yandex"), QString(), QStringLiteral("ali"), QStringLiteral("yandex-sifre-ğ")},
            {1, QStringLiteral("Drive"), QString(), QString(), QStringLiteral("ya29.anahtar")},
            {2, QStringLiteral("Bulut"), QStringLiteral("https://bulut.example.org/dav"), QStringLiteral("ali"),
             QStringLiteral("nc-sifre")},
            {3, QStringLiteral("FTP"), QStringLiteral("ftp.example.org"), QStringLiteral("vev"), QStringLiteral("ftp-sifre")},
            {4, QStringLiteral("SSH"), QStringLiteral("ssh.example.org"), QStringLiteral("vev"), QStringLiteral("ssh-sifre")},
            {5, QStringLiteral("Disk"), QStringLiteral("/media/disk"), QString(), QStringLiteral("disk-sifre")},
        };
        for (const NewTarget& f : forms) {
            fill_form(page(), f);
            press(page(), "btn_mc_add");
            QVERIFY2(status().startsWith(QStringLiteral("✓ '") + f.name + QStringLiteral("'")), qPrintable(status()));
        }
        const QByteArray file = read_file(MULTICLOUD_FILE());
        KeychainSecretStore keyring(QString::fromLatin1(SECRET_SERVICE_NAME));
        const QJsonArray stored = stored_targets();
        QCOMPARE(stored.size(), 6);
        for (int i = 0; i < 6; ++i) {
            MULTICLOUD_CASE(forms[i].name);
            const QJsonObject t = stored[i].toObject();
            QCOMPARE(t[QStringLiteral("secret_or_token")].toString(), QString());
            // Searches the raw bytes, so a secret written under another key would be found too.
            QVERIFY(!file.contains(forms[i].secret.toUtf8()));
            const auto read = keyring.read_secret(QStringLiteral("multicloud_target:") + t[QStringLiteral("id")].toString());
            QCOMPARE(read.status, SecretStore::Status::ok);
            QCOMPARE(QString::fromStdString(read.value), forms[i].secret);
        }
        // Deleting each one takes its entry away.
        for (int i = 0; i < 6; ++i) {
            // The table shrinks with each deletion, so row 0 is the next target every time.
            targets().selectRow(0);
            Answerer yes;
            press(page(), "btn_mc_del");
            QCOMPARE(yes.titles.size(), 1);
        }
        QCOMPARE(stored_targets().size(), 0);
        // stored still holds the list from before the deletions, so the ids are at hand although
        // the file is now empty. Asking for not_found, and not just for anything but ok, shows
        // that the store answered.
        for (const QJsonValue& v : stored)
            QCOMPARE(keyring.read_secret(QStringLiteral("multicloud_target:") + v.toObject()[QStringLiteral("id")].toString()).status,
                     SecretStore::Status::not_found);
    }

};

int main(int argc, char** argv)
{
    const QByteArray bus = qgetenv("VEV_TEST_DBUS_ADDRESS");
    // Without a private bus the variable is removed, so it cannot lead the test to the bus of the
    // user's session.
    if (!bus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication app(argc, argv);
    TargetsKeyringTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "targets_keyring_test.moc"
