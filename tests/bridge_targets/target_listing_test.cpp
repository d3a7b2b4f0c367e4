#include "tests/bridge_targets/targets_test_support_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using bridge_test::target;
using vev::TargetFileItem;

QString rows(const std::vector<TargetFileItem>& items)
{
    QStringList out;
    for (const TargetFileItem& i : items)
        out << i.name + (i.is_folder ? QStringLiteral("/") : QString()) + QLatin1Char(' ') + i.path + QLatin1Char(' ') +
                   QString::number(i.size);
    return out.join(QStringLiteral(" | "));
}

class DiskListing : public ::testing::Test {
protected:
    void file(const QString& rel, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QFileInfo(root.filePath(rel)).absolutePath());
        bridge_test::write_bytes(root.filePath(rel), bytes);
    }
    void folder(const QString& rel) { QDir().mkpath(root.filePath(rel)); }
    void link(const QString& to, const QString& rel)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(root.filePath(rel)).constData()), 0);
    }
    vev::TargetListing list(const QString& remote_path, const QString& mount = QString())
    {
        return b.bridge.list_target_directory(
            target("usb_sdb1", "Disk", "usb_disk", (mount.isEmpty() ? root.path() : mount).toUtf8().constData()),
            remote_path);
    }

    QTemporaryDir root;
    bridge_test::Bridge b{std::make_shared<bridge_test::MemoryStore>()};
};

TEST_F(DiskListing, FoldersFirstDotNamesHiddenAndLinksFollowed)
{
    folder("Zeta");
    file("b.txt", "12345");
    file("A.txt", "123");
    folder(".git");
    file(".env");
    folder("dizin");
    link("dizin", "bağ_dizin");
    link("A.txt", "bağ_dosya");
    folder("kilitli");
    ::chmod(QFile::encodeName(root.filePath("kilitli")).constData(), 0);
    file("System Volume Information/x");  // only a leading dot hides an entry

    const char* expected =
        "bağ_dizin/ /bağ_dizin 0 | dizin/ /dizin 0 | kilitli/ /kilitli 0 | System Volume Information/ "
        "/System Volume Information 0 | Zeta/ /Zeta 0 | A.txt /A.txt 3 | b.txt /b.txt 5 | bağ_dosya /bağ_dosya 3";
    for (const char* remote_path : {"/", "", "//"}) {
        SCOPED_TRACE(remote_path);
        const vev::TargetListing listing = list(QString::fromUtf8(remote_path));
        ASSERT_TRUE(listing.ok()) << listing.error().toStdString();
        EXPECT_EQ(rows(listing.value()), QString::fromUtf8(expected));
    }
    ::chmod(QFile::encodeName(root.filePath("kilitli")).constData(), 0700);
}

TEST_F(DiskListing, NamesSortByLowerCasedCodePointNotByLocale)
{
    for (const char* name : {"ı", "İ", "B", "a", "ç", "z", "Ä"})
        file(QString::fromUtf8(name));
    const auto listing = list("/");
    ASSERT_TRUE(listing.ok());
    QStringList names;
    for (const auto& i : listing.value())
        names << i.name;
    // "İ" lower-cases to "i" + U+0307, "ı" stays U+0131, "ä" is U+00E4: all after "z".
    EXPECT_EQ(names, (QStringList{"a", "B", "İ", "z", "Ä", "ç", "ı"}));
}

TEST_F(DiskListing, PathsAreRelativeToTheMountPoint)
{
    file("Vev_OneDrive_Yedek/alt/n.txt", "abcd");
    file("Vev_OneDrive_Yedek/m.txt");
    struct Case {
        const char* remote_path;
        const char* rows;
    };
    const Case cases[] = {
        {"/Vev_OneDrive_Yedek", "alt/ /Vev_OneDrive_Yedek/alt 0 | m.txt /Vev_OneDrive_Yedek/m.txt 1"},
        {"/Vev_OneDrive_Yedek/", "alt/ /Vev_OneDrive_Yedek/alt 0 | m.txt /Vev_OneDrive_Yedek/m.txt 1"},
        {"Vev_OneDrive_Yedek//alt", "n.txt /Vev_OneDrive_Yedek/alt/n.txt 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote_path);
        const auto listing = list(QString::fromUtf8(c.remote_path));
        ASSERT_TRUE(listing.ok()) << listing.error().toStdString();
        EXPECT_EQ(rows(listing.value()), QString::fromUtf8(c.rows));
    }
}

TEST_F(DiskListing, ModificationTimeIsLocalToTheMinute)
{
    file("a.txt");
    // 2024-03-05 14:07:59 UTC; the test runs in Asia/Kolkata (UTC+05:30).
    const struct timeval times[2] = {{1709647679, 0}, {1709647679, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(root.filePath("a.txt")).constData(), times), 0);
    const auto listing = list("/");
    ASSERT_TRUE(listing.ok());
    ASSERT_EQ(listing.value().size(), 1u);
    EXPECT_EQ(listing.value()[0].modified_str, QStringLiteral("2024-03-05 19:37"));
    EXPECT_EQ(listing.value()[0].extra_id, QString());
}

TEST_F(DiskListing, AMissingSubFolderIsCreatedAndListsEmpty)
{
    const auto listing = list("/Vev_OneDrive_Yedek");
    ASSERT_TRUE(listing.ok()) << listing.error().toStdString();
    EXPECT_TRUE(listing.value().empty());
    EXPECT_TRUE(QFileInfo(root.filePath("Vev_OneDrive_Yedek")).isDir());
    EXPECT_TRUE(list("/a/b/c").ok());
    EXPECT_TRUE(QFileInfo(root.filePath("a/b/c")).isDir());
}

TEST_F(DiskListing, Failures)
{
    const QString missing = root.filePath("takılı-değil");
    struct Case {
        const char* label;
        std::function<void()> setup;
        QString mount;
        const char* remote_path;
        QString message_start;
    };
    const QString failed = QStringLiteral("Hedef listeleme hatası: ");
    const Case cases[] = {
        {"mount point missing", [] {}, missing, "/Vev_OneDrive_Yedek",
         QStringLiteral("Disk bağlama noktası bulunamadı: ") + missing},
        {"broken link in the folder", [this] { file("ok.txt"); link("yok", "kırık"); }, {}, "/", failed},
        {"mount point is a file", [this] { file("disk.img"); }, root.filePath("disk.img"), "/", failed},
        {"sub-folder is a file", [this] { file("a.txt"); }, {}, "/a.txt", failed},
        {"sub-folder under a file", [this] { file("b.txt"); }, {}, "/b.txt/c", failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.setup();
        const auto listing = list(QString::fromUtf8(c.remote_path), c.mount);
        EXPECT_FALSE(listing.ok());
        EXPECT_TRUE(listing.error().startsWith(c.message_start)) << listing.error().toStdString();
        EXPECT_TRUE(listing.value().empty());  // no partial list
    }
    EXPECT_FALSE(QFileInfo::exists(missing));  // nothing created, not even the sub-folder
    EXPECT_TRUE(list("/", root.filePath("disk.img")).error().contains(QStringLiteral("Not a directory")));
}

TEST(TargetDispatch, ProviderCodesAreExactAndCaseSensitive)
{
    bridge_test::Bridge b(std::make_shared<bridge_test::MemoryStore>());
    struct Case {
        const char* provider;
        const char* error;
    };
    const Case unknown[] = {
        {"WebDAV", "Bilinmeyen sağlayıcı: WebDAV"},
        {"USB_DISK", "Bilinmeyen sağlayıcı: USB_DISK"},
        {"dropbox", "Bilinmeyen sağlayıcı: dropbox"},
        {"", "Bilinmeyen sağlayıcı: "},
    };
    for (const Case& c : unknown) {
        SCOPED_TRACE(c.provider);
        const auto listing = b.bridge.list_target_directory(target("t", "T", c.provider, "/"), "/");
        EXPECT_FALSE(listing.ok());
        EXPECT_EQ(listing.error(), QString::fromUtf8(c.error));
    }
    // Remote codes go to their protocol client; an unreachable peer is a failure, never an unknown provider.
    for (const char* provider : {"yandex_disk", "webdav", "ftp", "sftp", "google_drive"}) {
        SCOPED_TRACE(provider);
        auto t = target("t", "T", provider, "http://127.0.0.1:1/");
        t.port = 1;
        const auto listing = b.bridge.list_target_directory(t, "/");
        EXPECT_FALSE(listing.ok());
        EXPECT_FALSE(listing.error().startsWith(QStringLiteral("Bilinmeyen sağlayıcı")));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("TZ", "Asia/Kolkata");
    ::tzset();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
