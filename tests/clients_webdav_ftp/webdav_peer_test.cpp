// The WebDAV client against a real Apache mod_dav (tests/peers/peers.sh); skipped without it.
#include "bridge_engine/clients/client_error.h"
#include "tests/clients_webdav_ftp/clients_test_support_p.h"

#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using clients_test::env;
using clients_test::q;
using vev::MultiCloudTarget;

// The Yandex Disk root is read once, when the engine module first loads: point it at Apache first.
class YandexOnApache : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (const auto url = env("VEV_PEER_DAV_URL"))
            qputenv("VEV_YANDEX_ROOT", QByteArray::fromStdString(*url + "/yandex"));
    }
};
const auto* const kYandexEnvironment = ::testing::AddGlobalTestEnvironment(new YandexOnApache);

class WebdavPeer : public clients_test::BridgeTest {
protected:
    void SetUp() override
    {
        const auto url = env("VEV_PEER_DAV_URL");
        const auto root = env("VEV_PEER_DAV_ROOT");
        if (!url || !root || !env("VEV_PEER_DAV_USER"))
            GTEST_SKIP() << "no WebDAV peer (VEV_PEER_DAV_* unset; scripts/test.sh starts one)";
        BridgeTest::SetUp();
        folder = clients_test::unique_name("dav");
        disk_root = q(*root);
        ASSERT_TRUE(QDir().mkpath(on_disk(QString())));
        // Apache runs as another user: it must be able to make folders and files in here.
        QFile::setPermissions(on_disk(QString()), QFileDevice::Permissions(0x7777));
        target.host_or_path = q(*url);
        target.username = q(*env("VEV_PEER_DAV_USER"));
        target.secret_or_token = q(env("VEV_PEER_DAV_PASS").value_or(""));
    }
    void TearDown() override
    {
        if (!folder.isEmpty())
            QDir(on_disk(QString())).removeRecursively();
    }

    // The server's file for a path below this test's folder.
    QString on_disk(const QString& below) const { return disk_root + QLatin1Char('/') + folder + below; }
    QString remote(const QString& below) const { return QLatin1Char('/') + folder + below; }

    static std::set<std::string> names(const std::vector<vev::TargetFileItem>& items)
    {
        std::set<std::string> out;
        for (const auto& i : items)
            out.insert(i.name.toStdString());
        return out;
    }

    QString folder;
    QString disk_root;
    MultiCloudTarget target{"mc_1", "Apache", "webdav", ""};
};

TEST_F(WebdavPeer, ListsFoldersOfNoneOneAndAThousandEntries)
{
    for (int count : {0, 1, 1000}) {
        SCOPED_TRACE(count);
        const QString sub = QStringLiteral("/n") + QString::number(count);
        ASSERT_TRUE(QDir().mkpath(on_disk(sub)));
        std::set<std::string> expected;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("f%1.bin").arg(i, 4, 10, QLatin1Char('0'));
            clients_test::write_text(on_disk(sub + QLatin1Char('/') + name), QByteArray(i % 7, 'x'));
            expected.insert(name.toStdString());
        }
        // Without and with the trailing "/": Apache answers a folder address either way.
        for (const QString& asked : {remote(sub), remote(sub) + QLatin1Char('/')}) {
            const vev::TargetListing listing = bridge->_webdav_list(target, asked);
            ASSERT_TRUE(listing.ok()) << listing.error().toStdString();
            EXPECT_EQ(names(listing.value()), expected);
            for (const auto& item : listing.value()) {
                EXPECT_EQ(item.path, remote(sub) + QLatin1Char('/') + item.name);
                EXPECT_FALSE(item.is_folder);
                EXPECT_EQ(item.size, item.name.mid(1, 4).toInt() % 7);
                EXPECT_EQ(item.modified_str.size(), 22) << item.modified_str.toStdString();
            }
        }
    }
}

TEST_F(WebdavPeer, NamesWithBlanksAndNonAsciiLetters)
{
    const QStringList files = {QStringLiteral("Çiğdem şarkı.mp3"), QStringLiteral("a b  c.txt"),
                               QStringLiteral("100% + #1?.txt"), QStringLiteral("日本語 ü.txt")};
    for (const QString& name : files)
        clients_test::write_text(on_disk(QLatin1Char('/') + name), name.toUtf8());
    ASSERT_TRUE(QDir().mkpath(on_disk(QStringLiteral("/Alt Klasör"))));

    const vev::TargetListing listing = bridge->_webdav_list(target, remote(QString()));
    ASSERT_TRUE(listing.ok()) << listing.error().toStdString();
    std::set<std::string> expected = {"Alt Klasör"};
    for (const QString& name : files)
        expected.insert(name.toStdString());
    EXPECT_EQ(names(listing.value()), expected);
    for (const auto& item : listing.value()) {
        SCOPED_TRACE(item.name.toStdString());
        EXPECT_EQ(item.is_folder, item.name == QStringLiteral("Alt Klasör"));
        if (item.is_folder)
            continue;
        // The listed path leads back to the file.
        const QString dest = local(QStringLiteral("indirilen/") + item.name);
        const vev::MessageResult r = bridge->_webdav_download_file(target, item.path, dest);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_EQ(clients_test::read_all(dest), item.name.toUtf8());
    }
}

TEST_F(WebdavPeer, MissingFolderAndWrongPassword)
{
    const QString hint = QStringLiteral("): Kullanıcı adı veya uygulama şifresini kontrol edin.");
    const vev::TargetListing missing = bridge->_webdav_list(target, remote(QStringLiteral("/yok")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), QStringLiteral("WebDAV HTTP Hatası (404") + hint);

    MultiCloudTarget wrong = target;
    wrong.secret_or_token = QStringLiteral("yanlış-parola-123");
    const vev::TargetListing denied = bridge->_webdav_list(wrong, remote(QString()));
    ASSERT_FALSE(denied.ok());
    EXPECT_EQ(denied.error(), QStringLiteral("WebDAV HTTP Hatası (401") + hint);

    const QString file = local(QStringLiteral("a.txt"));
    clients_test::write_text(file, "x");
    const vev::MessageResult put = bridge->_webdav_upload_file(wrong, file, remote(QString()));
    ASSERT_FALSE(put.ok());
    EXPECT_TRUE(put.error().startsWith(QStringLiteral("WebDAV yükleme hatası: HTTP 401"))) << put.error().toStdString();
    const vev::MessageResult get = bridge->_webdav_download_file(wrong, remote(QStringLiteral("/a.txt")), file);
    ASSERT_FALSE(get.ok());
    for (const QString& text : {denied.error(), put.error(), get.error()})
        EXPECT_FALSE(text.contains(wrong.secret_or_token)) << text.toStdString();
    EXPECT_EQ(clients_test::read_all(file), QByteArray("x"));
}

TEST_F(WebdavPeer, UploadAndDownloadCheckedByHash)
{
    for (const std::uint64_t size : {std::uint64_t(0), std::uint64_t(1), clients_test::kLargeFile}) {
        SCOPED_TRACE(size);
        const QString name = QStringLiteral("veri %1 ş.bin").arg(size);
        const QString source = local(name);
        clients_test::write_pattern(source, size);
        const QByteArray hash = clients_test::sha1_of(source);

        const std::uint64_t before_up = clients_test::peak_rss();
        const vev::MessageResult up = bridge->_webdav_upload_file(target, source, remote(QStringLiteral("/Yükleme/")));
        ASSERT_TRUE(up.ok()) << up.error().toStdString();
        EXPECT_EQ(up.value(), QLatin1Char('\'') + name + QStringLiteral("' WebDAV/Yandex hedefine yüklendi."));
        EXPECT_LT(clients_test::peak_rss_growth(before_up), clients_test::kStreamingHeadroom);
        EXPECT_EQ(clients_test::sha1_of(on_disk(QStringLiteral("/Yükleme/") + name)), hash);

        const QString dest = local(QStringLiteral("geri/") + name);
        const std::uint64_t before_down = clients_test::peak_rss();
        const vev::MessageResult down =
            bridge->_webdav_download_file(target, remote(QStringLiteral("/Yükleme/") + name), dest);
        ASSERT_TRUE(down.ok()) << down.error().toStdString();
        EXPECT_LT(clients_test::peak_rss_growth(before_down), clients_test::kStreamingHeadroom);
        EXPECT_EQ(clients_test::sha1_of(dest), hash);
        EXPECT_EQ(clients_test::part_files(QFileInfo(dest).path()), 0);
        QFile::remove(source);
        QFile::remove(dest);
    }
}

TEST_F(WebdavPeer, UploadReplacesAndNeedsAnExistingParent)
{
    const QString file = local(QStringLiteral("r.txt"));
    clients_test::write_text(file, "birinci");
    ASSERT_TRUE(bridge->_webdav_upload_file(target, file, remote(QString())).ok());
    clients_test::write_text(file, "ikinci");
    ASSERT_TRUE(bridge->_webdav_upload_file(target, file, remote(QString())).ok());
    EXPECT_EQ(clients_test::read_all(on_disk(QStringLiteral("/r.txt"))), QByteArray("ikinci"));

    // Only the last level of the folder is made: a missing parent makes the PUT fail.
    const vev::MessageResult deep = bridge->_webdav_upload_file(target, file, remote(QStringLiteral("/yok/alt")));
    ASSERT_FALSE(deep.ok());
    EXPECT_TRUE(deep.error().startsWith(QStringLiteral("WebDAV yükleme hatası: HTTP 409"))) << deep.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(on_disk(QStringLiteral("/yok"))));
}

TEST_F(WebdavPeer, YandexTargetUsesTheConfiguredRoot)
{
    const QString yandex_disk = disk_root + QStringLiteral("/yandex/") + folder;
    ASSERT_TRUE(QDir().mkpath(yandex_disk));
    clients_test::write_text(yandex_disk + QStringLiteral("/disk.txt"), "yandex");
    MultiCloudTarget yandex = target;
    yandex.provider = QStringLiteral("yandex_disk");
    yandex.host_or_path = QStringLiteral("https://not-used.invalid/");
    EXPECT_EQ(bridge->_get_webdav_base_url(yandex), q(*env("VEV_PEER_DAV_URL") + "/yandex"));
    const vev::TargetListing listing = bridge->_webdav_list(yandex, folder);
    ASSERT_TRUE(listing.ok()) << listing.error().toStdString();
    ASSERT_EQ(listing.value().size(), 1u);
    EXPECT_EQ(listing.value()[0].path, QLatin1Char('/') + folder + QStringLiteral("/disk.txt"));
    ASSERT_TRUE(bridge->_webdav_download_file(yandex, listing.value()[0].path, local("y.txt")).ok());
    EXPECT_EQ(clients_test::read_all(local("y.txt")), QByteArray("yandex"));
    QDir(yandex_disk).removeRecursively();
}

}  // namespace
