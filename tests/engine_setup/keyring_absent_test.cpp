/*
 * Checks how the credential store and the OneDrive engine behave when no session bus can be
 * reached. main clears the bus and display variables before the application object is built, so
 * the cases share one process-wide environment, and the case that changes it puts it back. The
 * cases go from the store alone to a refresh token that is saved by one engine and read from the
 * token file by the next.
 */
#include <gtest/gtest.h>

#include "cloud_engine/core/keychain_secret_store.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/engine_setup/engine_test_support_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

using Json = nlohmann::ordered_json;
using Status = vev::SecretStore::Status;

// A desktop session without a bus address: the store counts as unreachable and no bus is launched for
// it (the bus client would otherwise run dbus-launch, whose dbus-daemon outlives the program).
TEST(NoKeyring, NoBusAddressLaunchesNothing)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString marker = bin.filePath(QStringLiteral("launched"));
    QFile stub(bin.filePath(QStringLiteral("dbus-launch")));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    // A launch would leave this marker file behind even though the stub itself fails with exit
    // code 1.
    stub.write("#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(marker) + "'\nexit 1\n");
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray saved_path = qgetenv("PATH");
    // The stub's folder goes first, so a lookup by name finds it before a real dbus-launch.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + saved_path);
    // Auto-launch needs a display, so without one the marker could be missing for the wrong
    // reason.
    qputenv("DISPLAY", ":97");

    vev::KeychainSecretStore store(QStringLiteral("rer-uduru-test"));
    EXPECT_EQ(store.read_secret(QStringLiteral("k")).status, Status::unavailable);
    EXPECT_EQ(store.write_secret(QStringLiteral("k"), "v"), Status::unavailable);
    EXPECT_NE(store.delete_secret(QStringLiteral("k")), Status::ok);
    {
        vev_test::clear_engine_files();
        vev::OneDriveEngine e;  // a signed-out start
        EXPECT_FALSE(e.is_authenticated());
    }
    // The ASSERT lines that can return early stand before the environment changes, and EXPECT
    // carries on, so this restore is reached.
    qunsetenv("DISPLAY");
    qputenv("PATH", saved_path);
    EXPECT_FALSE(QFile::exists(marker)) << "dbus-launch was run";
}

TEST(NoKeyring, StoreReportsUnavailable)
{
    vev::KeychainSecretStore store(QStringLiteral("rer-uduru-test"));
    EXPECT_EQ(store.write_secret(QStringLiteral("k"), "v"), Status::unavailable);
    EXPECT_EQ(store.read_secret(QStringLiteral("k")).status, Status::unavailable);
    EXPECT_NE(store.delete_secret(QStringLiteral("k")), Status::ok);
}

TEST(NoKeyring, RefreshTokenFallsBackToTheOwnerOnlyFile)
{
    vev_test::clear_engine_files();
    {
        vev::OneDriveEngine e;  // the default store: the desktop's, unreachable here
        e._save_tokens(Json{{"access_token", "AT"}, {"refresh_token", "RT"}});
    }
    EXPECT_EQ(vev_test::mode_of(vev::TOKEN_FILE()), 0600u);
    EXPECT_EQ(vev_test::mode_of(vev::CONFIG_DIR()), 0700u);
    EXPECT_EQ(vev::read_json_state_file(vev::TOKEN_FILE()).value["refresh_token"], "RT");

    // A second engine shares no memory with the first, so its token has to come from the file.
    vev::OneDriveEngine again;
    EXPECT_TRUE(again.is_authenticated());
    EXPECT_EQ((*again.tokens())["refresh_token"], "RT");
    again.logout();
    EXPECT_FALSE(again.is_authenticated());
    EXPECT_FALSE(QFile::exists(vev::TOKEN_FILE()));
}

}  // namespace

int main(int argc, char** argv)
{
    // No bus of any kind, and nothing to auto-launch one with.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
