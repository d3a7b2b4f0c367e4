/*
 * Runs the bridge against a real desktop credential store, reached over the session bus named in
 * VEV_TEST_DBUS_ADDRESS; without that variable the test is skipped. It saves targets, reads their
 * entries directly, loads them through a second bridge on another thread and finally deletes them
 * by saving shorter lists. main has to point the process at the test bus before anything connects.
 */
#include "tests/bridge_targets/targets_test_support_p.h"

#include "cloud_engine/core/keychain_secret_store.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace {

using Status = vev::SecretStore::Status;
using bridge_test::target;

// Each run gets its own entries, so parallel runs against one keyring never meet.
QString service() { return QStringLiteral("rer-uduru-targets-test-%1").arg(::getpid()); }

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would end the helper and let the test go on.
#define SKIP_WITHOUT_KEYRING()                                                                          \
    if (qEnvironmentVariableIsEmpty("VEV_TEST_DBUS_ADDRESS"))                                          \
    GTEST_SKIP() << "no credential store: run through scripts/test.sh, or "                            \
                    "eval \"$(bash tests/peers/keyring.sh start)\" and export VEV_TEST_DBUS_ADDRESS"

TEST(TargetsKeyring, SecretsLiveInTheDesktopStoreOneEntryPerTarget)
{
    SKIP_WITHOUT_KEYRING();
    QDir().mkpath(QFileInfo(vev::MULTICLOUD_FILE()).absolutePath());
    auto store = std::make_shared<vev::KeychainSecretStore>(service());
    {
        bridge_test::Bridge b(store);
        b.bridge.save_targets({target("mc_1", "Nextcloud", "webdav", "https://u@dav.example.org/", "dav-parola-ğ"),
                               target("mc_2", "Drive", "google_drive", "", "ya29.token"),
                               target("usb_sdb1", "Disk", "usb_disk", "/media/d")});
        EXPECT_EQ(b.bridge.take_notice(), QString());
    }
    const QByteArray file = bridge_test::read_bytes(vev::MULTICLOUD_FILE());
    EXPECT_FALSE(file.contains("dav-parola"));
    EXPECT_FALSE(file.contains("ya29"));
    // Asks the store directly, past the bridge, so the key format and the UTF-8 bytes are checked
    // too.
    EXPECT_EQ(store->read_secret("multicloud_target:mc_1").value, "dav-parola-ğ");
    EXPECT_EQ(store->read_secret("multicloud_target:mc_2").value, "ya29.token");
    // A target without a secret leaves no entry, not an empty one.
    EXPECT_EQ(store->read_secret("multicloud_target:usb_sdb1").status, Status::not_found);

    // A new run, on a worker thread as a listing would be, gets them back.
    std::vector<vev::MultiCloudTarget> loaded;
    // The bridge is built and used on the worker thread alone; join() makes loaded complete before
    // it is read here.
    std::thread([&] {
        bridge_test::Bridge again(store);
        loaded = again.bridge.load_targets();
    }).join();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].secret_or_token, QStringLiteral("dav-parola-ğ"));
    EXPECT_EQ(loaded[1].secret_or_token, QStringLiteral("ya29.token"));
    EXPECT_EQ(loaded[2].secret_or_token, QString());

    // Deleting targets deletes their entries.
    bridge_test::Bridge b(store);
    // Keeping just the disk target removes the other two entries, so none of them stays in the
    // keyring after the test.
    b.bridge.save_targets({loaded[2]});
    EXPECT_EQ(store->read_secret("multicloud_target:mc_1").status, Status::not_found);
    EXPECT_EQ(store->read_secret("multicloud_target:mc_2").status, Status::not_found);
    b.bridge.save_targets({});
}

}  // namespace

int main(int argc, char** argv)
{
    // Done before the application object exists, since a connection already made to the user's own
    // bus would not follow a later change.
    const QByteArray bus = qgetenv("VEV_TEST_DBUS_ADDRESS");
    if (!bus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
