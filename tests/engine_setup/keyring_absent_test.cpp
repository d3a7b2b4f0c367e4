#include <gtest/gtest.h>

#include "cloud_engine/core/keychain_secret_store.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/engine_setup/engine_test_support_p.h"

#include <QCoreApplication>

namespace {

using Json = nlohmann::ordered_json;
using Status = vev::SecretStore::Status;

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
