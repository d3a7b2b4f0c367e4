#include "bridge_engine/records/bridge_constants.h"
#include "bridge_engine/records/multi_cloud_target.h"
#include "bridge_engine/records/target_file_item.h"
#include "cloud_engine/config/engine_module.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vev {
namespace {

MultiCloudTarget target(const char* provider)
{
    return MultiCloudTarget{.id = "t", .name = "n", .provider = QString::fromUtf8(provider), .host_or_path = "h"};
}

TEST(BridgeRecords, ProviderLabelsAreExactToTheByte)
{
    struct Case {
        const char* code;
        QByteArray utf8;
    };
    const Case cases[] = {
        {"usb_disk", "\xF0\x9F\x94\x8C USB / Harici Disk"},                    // U+1F50C alone
        {"yandex_disk", "\xE2\x98\x81\xEF\xB8\x8F Yandex Disk"},               // U+2601 U+FE0F
        {"google_drive", "\xE2\x98\x81\xEF\xB8\x8F Google Drive"},             // U+2601 U+FE0F
        {"ftp", "\xF0\x9F\x96\xA5\xEF\xB8\x8F FTP / FTPS Sunucu"},             // U+1F5A5 U+FE0F
        {"sftp", "\xF0\x9F\x94\x92 SFTP / SSH Sunucu"},                        // U+1F512 alone
        {"webdav", "\xF0\x9F\x8C\x90 Nextcloud / WebDAV"},                     // U+1F310 alone
        {"WebDAV", "WebDAV"},                                                  // codes are case-sensitive
        {"dropbox", "dropbox"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(target(c.code).provider_label().toUtf8(), c.utf8);
    }
}

TEST(BridgeRecords, DefaultsOfATarget)
{
    const MultiCloudTarget t{.id = "mc_1", .name = "Ad", .provider = "ftp", .host_or_path = "ftp.example.org"};
    EXPECT_EQ(t.port, 0);
    EXPECT_EQ(t.username, QString());
    EXPECT_EQ(t.secret_or_token, QString());
    EXPECT_EQ(t.remote_root, QStringLiteral("/"));
    EXPECT_EQ(t.extra_json, QString());
}

TEST(BridgeRecords, SizeHumanOfListingEntries)
{
    struct Case {
        bool folder;
        qint64 size;
        QString shown;
    };
    const Case cases[] = {
        {true, 0, "Klasör"},
        {true, 5000000, "Klasör"},  // a folder whatever its size
        {false, 0, "0 B"},
        {false, 1023, "1023 B"},
        {false, 1024, "1.0 KB"},
        {false, 1048575, "1024.0 KB"},  // no carry to the next unit
        {false, 1073741824, "1.00 GB"},
        {false, 5LL * 1024 * 1024 * 1024 * 1024 * 1024, "5120.00 TB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const TargetFileItem item{.name = "x", .path = "/x", .is_folder = c.folder, .size = c.size};
        EXPECT_EQ(item.size_human(), c.shown);
    }
}

TEST(BridgeRecords, TargetIdsFromTheClockAreUniqueAgainstTheStoredList)
{
    std::vector<MultiCloudTarget> stored;
    EXPECT_EQ(make_target_id(stored, 1700000000), QStringLiteral("mc_1700000000"));
    stored.push_back(MultiCloudTarget{.id = "mc_1700000000", .name = "a", .provider = "ftp", .host_or_path = "h"});
    stored.push_back(MultiCloudTarget{.id = "mc_1700000001", .name = "b", .provider = "ftp", .host_or_path = "h"});
    // Two targets added within one second: the second id is raised past every taken one.
    EXPECT_EQ(make_target_id(stored, 1700000000), QStringLiteral("mc_1700000002"));
    EXPECT_EQ(make_target_id(stored, 1700000005), QStringLiteral("mc_1700000005"));
    EXPECT_TRUE(make_target_id(stored).startsWith(QStringLiteral("mc_")));
}

TEST(BridgeRecords, AddressPasswordsNeverShow)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"https://ali:gizli@dav.example.org/remote.php", "https://ali@dav.example.org/remote.php"},
        {"https://ali:p@ss:w@rd@host:8443/x?y=1", "https://ali@host:8443/x?y=1"},
        {"https://dav.example.org:8443/", "https://dav.example.org:8443/"},
        {"https://ali@host/", "https://ali@host/"},
        {"hata https://a:b@h1/ ve ftp://c:d@h2 oldu", "hata https://a@h1/ ve ftp://c@h2 oldu"},
        {"https://host/yol?e=a@b:c", "https://host/yol?e=a@b:c"},  // an @ after the authority is no user
        {"/media/ali/USB", "/media/ali/USB"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(without_url_passwords(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }

    MultiCloudTarget t = target("webdav");
    t.secret_or_token = "s3cr3t-Ş";
    EXPECT_EQ(without_target_secret("401: s3cr3t-Ş reddedildi (https://u:s3cr3t-Ş@h/)", t),
              QStringLiteral("401: *** reddedildi (https://u@h/)"));
    t.secret_or_token.clear();
    EXPECT_EQ(without_target_secret("metin", t), QStringLiteral("metin"));
}

TEST(BridgeRecords, FilesOfTheBridgeLiveInTheConfigurationFolder)
{
    initialise_engine_module();
    EXPECT_EQ(MULTICLOUD_FILE(), QDir(CONFIG_DIR()).filePath("multicloud_targets.json"));
    EXPECT_EQ(MOUNT_STATE_FILE(), QDir(CONFIG_DIR()).filePath("mount_state.json"));
    EXPECT_EQ(WEBDAV_PORT, 53685);
}

}  // namespace
}  // namespace vev
