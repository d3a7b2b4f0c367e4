/*
 * Checks the credential store against a live keyring, first alone and then underneath the OneDrive
 * engine. main copies the address in VEV_TEST_DBUS_ADDRESS to the variable a D-Bus client reads,
 * before the application object exists; without that address both cases skip themselves. Entries
 * are kept apart by process id, and both cases use the store from the main thread and from a
 * worker.
 */
#include <gtest/gtest.h>

#include "cloud_engine/core/keychain_secret_store.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/engine_setup/engine_test_support_p.h"

#include <QCoreApplication>

#include <thread>
#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;
using Status = vev::SecretStore::Status;

// Each run gets its own entries, so parallel runs against one keyring never meet.
QString service() { return QStringLiteral("rer-uduru-test-%1").arg(::getpid()); }

// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would run on.
#define SKIP_WITHOUT_KEYRING()                                                                          \
    if (qEnvironmentVariableIsEmpty("VEV_TEST_DBUS_ADDRESS"))                                          \
    GTEST_SKIP() << "no credential store: run through scripts/test.sh, or "                            \
                    "eval \"$(bash tests/peers/keyring.sh start)\" and export VEV_TEST_DBUS_ADDRESS"

// Expects the key to be absent and leaves it absent again. A failed ASSERT ends this helper only,
// not the test that called it.
void round_trip(vev::SecretStore& store, const QString& key)
{
    EXPECT_EQ(store.read_secret(key).status, Status::not_found);
    ASSERT_EQ(store.write_secret(key, "değer-1"), Status::ok);
    ASSERT_EQ(store.write_secret(key, "değer-2"), Status::ok);  // replaces
    const auto read = store.read_secret(key);
    EXPECT_EQ(read.status, Status::ok);
    EXPECT_EQ(read.value, "değer-2");
    EXPECT_EQ(store.delete_secret(key), Status::ok);
    EXPECT_EQ(store.read_secret(key).status, Status::not_found);
}

TEST(Keyring, StoreWorksOnTheMainThreadAndOnAWorker)
{
    SKIP_WITHOUT_KEYRING();
    vev::KeychainSecretStore store(service());
    round_trip(store, QStringLiteral("main-thread"));
    // A plain worker thread gets an event loop of its own for the jobs.
    std::thread worker([&] { round_trip(store, QStringLiteral("worker-thread")); });
    // The worker holds the store by reference, so it must end before the store goes out of scope.
    worker.join();
}

TEST(Keyring, RefreshTokenLivesInTheStoreNotTheFile)
{
    SKIP_WITHOUT_KEYRING();
    vev_test::clear_engine_files();
    auto store = std::make_shared<vev::KeychainSecretStore>(service());
    {
        vev::OneDriveEngine e(store);
        e._save_tokens(Json{{"access_token", "AT"}, {"refresh_token", "RT-secret"}, {"expires_in", 3600}});
    }
    const QByteArray file = vev_test::read_bytes(vev::TOKEN_FILE());
    EXPECT_FALSE(file.contains("refresh_token"));
    EXPECT_FALSE(file.contains("RT-secret"));
    EXPECT_EQ(store->read_secret(QString::fromLatin1(vev::REFRESH_TOKEN_SECRET_KEY)).value, "RT-secret");

    // Read back from a worker thread, as a bridge thread would.
    std::unique_ptr<vev::OneDriveEngine> again;
    // Joined in the same statement, so the engine is complete before the main thread uses it.
    std::thread([&] { again = std::make_unique<vev::OneDriveEngine>(store); }).join();
    EXPECT_EQ((*again->tokens())["refresh_token"], "RT-secret");
    EXPECT_EQ(again->tokens()->back(), "RT-secret");  // added after the file's members

    again->logout();
    EXPECT_EQ(store->read_secret(QString::fromLatin1(vev::REFRESH_TOKEN_SECRET_KEY)).status, Status::not_found);
    EXPECT_FALSE(QFile::exists(vev::TOKEN_FILE()));
}

}  // namespace

int main(int argc, char** argv)
{
    const QByteArray bus = qgetenv("VEV_TEST_DBUS_ADDRESS");
    // With no test address the session's own setting stays as it was.
    if (!bus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
