/*
 * Checks the bridge with the desktop's default store when no session bus can be reached. A secret
 * must stay out of the file, remain usable through the same bridge and be gone for a new one, with
 * one notice to the user.
 */
#include "tests/bridge_targets/targets_test_support_p.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

using bridge_test::target;

TEST(TargetsNoKeyring, SecretStaysInMemoryForTheRunAndTheUserIsToldOnce)
{
    QDir().mkpath(QFileInfo(vev::MULTICLOUD_FILE()).absolutePath());
    // This in-memory store serves the OneDrive engine alone; the bridge below is given none.
    vev::OneDriveEngine onedrive(std::make_shared<bridge_test::MemoryStore>());
    vev::MultiCloudBridgeEngine bridge(onedrive);  // the desktop's store, unreachable here
    bridge.save_targets({target("mc_1", "FTP", "ftp", "ftp.example.org", "ftp-gizli")});
    EXPECT_FALSE(bridge_test::read_bytes(vev::MULTICLOUD_FILE()).contains("ftp-gizli"));
    EXPECT_EQ(bridge_test::mode_of(vev::MULTICLOUD_FILE()), 0600u);
    const QString notice = bridge.take_notice();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("⚠ Parola deposuna ulaşılamadı"))) << notice.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("ftp-gizli")));

    const auto loaded = bridge.load_targets();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].secret_or_token, QStringLiteral("ftp-gizli"));
    bridge.save_targets(loaded);
    EXPECT_EQ(bridge.take_notice(), QString());  // told once per run

    // A second bridge in the same process is enough to play a new run, as the secrets in memory
    // belong to the bridge object.
    vev::MultiCloudBridgeEngine next_run(onedrive);
    EXPECT_EQ(next_run.load_targets()[0].secret_or_token, QString());
}

}  // namespace

int main(int argc, char** argv)
{
    // No bus of any kind, and nothing to auto-launch one with.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Cleared before the application object is created and before a test can open a connection.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
