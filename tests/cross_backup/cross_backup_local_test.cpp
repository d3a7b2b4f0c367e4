/*
 * Runs cross backups between a fake OneDrive server and a local folder that stands for a disk, in
 * both directions. Each test fills one side, calls run, and compares the returned summary, the
 * progress steps, the newest history record and the files on the other side. The shared Google
 * Drive fake is started while the program's globals are set up, so its address is in the
 * environment before a test creates an engine. Failures are planted on the server per upload path
 * or per listing, to tell partial runs from failed ones.
 */
#include "tests/cross_backup/cross_backup_test_support_p.h"

#include <QCryptographicHash>

#include <cstdlib>

namespace vev_test {

// Returns the one Google Drive fake of this process. The first call creates and starts it and puts
// its origin into VEV_GDRIVE_ROOT; later calls return the same object. It is not deleted, so it
// stays usable until the process ends.
vev::fake::FakeGoogleDrive& google_fake()
{
    static vev::fake::FakeGoogleDrive* fake = [] {
        auto* f = new vev::fake::FakeGoogleDrive();
        f->start();
        ::setenv("VEV_GDRIVE_ROOT", f->origin().c_str(), 1);
        return f;
    }();
    return *fake;
}

namespace {

// Before any test's engine reads the roots.
const bool google_fake_named = (google_fake(), true);

const QString TO_TARGET = QStringLiteral("onedrive_to_target");
const QString TO_ONEDRIVE = QStringLiteral("target_to_onedrive");

// An unreadable file gives a word that cannot equal a hex digest, so the comparison fails instead
// of hashing nothing.
std::string sha1_of_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing";
    QCryptographicHash h(QCryptographicHash::Sha1);
    // Hashing from the open file reads it piece by piece, without holding 64 MiB in memory.
    h.addData(&f);
    return h.result().toHex().toStdString();
}

// SHA-1 of the fake's generated pattern ('a' to 'z' over and over) of `size` bytes.
std::string sha1_of_pattern(std::uint64_t size)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    // The length is a multiple of 26, so each block ends on 'z' and the next one continues the
    // pattern without a break.
    QByteArray block(26 * 4096, 'a');
    for (int i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + i % 26);
    std::uint64_t left = size;
    while (left > 0) {
        // The smaller value is picked in 64 bits before the cast to int, so a large size cannot
        // overflow. For 64 MiB the loop hashes 630 full blocks and then the last 16384 bytes.
        const auto n = static_cast<int>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(block.size())));
        h.addData(block.constData(), n);
        left -= static_cast<std::uint64_t>(n);
    }
    return h.result().toHex().toStdString();
}

TEST_F(CrossBackupOnFake, OneDriveToADiskCopiesTheFolderLevelIntoTheBackupFolder)
{
    constexpr std::uint64_t big = 64u * 1024u * 1024u;
    remote_file("/Kaynak/a.txt", "merhaba");
    remote_file("/Kaynak/B ğ.txt", "dünya");
    // The file in the subfolder must stay behind: only the folder's own level is copied, and the
    // exact listing below would show an extra "alt".
    server->with_drive([&](vev::fake::FakeDriveTree& d) {
        d.add_file_of_size("/Kaynak/buyuk.bin", big);
        return d.add_file("/Kaynak/alt/icerde.txt", "hayır");
    });

    // The second round meets the files of the first. It must report the same three copies and add
    // no renamed duplicates.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const auto res = run(target(QStringLiteral("usb_disk"), QStringLiteral("USB Bellek")), QStringLiteral("/Kaynak"),
                             QStringLiteral("/Vev_OneDrive_Yedek"), TO_TARGET);
        ASSERT_TRUE(res.ok()) << res.error().toStdString();
        EXPECT_EQ(res.value(), QStringLiteral("OneDrive ('/Kaynak') ➔ USB Bellek çapraz yedekleme tamamlandı: 3 dosya "
                                              "aktarıldı (0 hata)."));
        const QDir dest(disk + QStringLiteral("/Vev_OneDrive_Yedek"));
        // Hidden entries are included so that an unfinished download left beside the files would
        // fail the test.
        EXPECT_EQ(dest.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{QStringLiteral("a.txt"), QStringLiteral("B ğ.txt"), QStringLiteral("buyuk.bin")}));
        EXPECT_EQ(read_bytes(dest.filePath(QStringLiteral("B ğ.txt"))), QByteArray("dünya"));
        EXPECT_EQ(sha1_of_file(dest.filePath(QStringLiteral("buyuk.bin"))), sha1_of_pattern(big));
        // Folders first, then by lower-cased name; percentages cut, not rounded.
        EXPECT_EQ(progress, (std::vector<std::pair<int, std::string>>{
                                {33, "OneDrive ➔ USB Bellek: 'a.txt' aktarılıyor (1/3)..."},
                                {66, "OneDrive ➔ USB Bellek: 'B ğ.txt' aktarılıyor (2/3)..."},
                                {100, "OneDrive ➔ USB Bellek: 'buyuk.bin' aktarılıyor (3/3)..."}}));
        EXPECT_EQ(newest_record(), (std::vector<std::string>{"⇄ Çapraz Yedek", "OneDrive ➔ USB Bellek", "3 dosya",
                                                              "Başarılı", res.value().toStdString()}));
    }
}

TEST_F(CrossBackupOnFake, ADiskToOneDriveMakesTheFolderChainOnceAndCopiesFiftyFiles)
{
    // This subfolder and the dot file below must be skipped. If either were copied, the count
    // would not be 50.
    QDir().mkpath(disk + QStringLiteral("/klasor"));
    // The number is padded to two digits and the content is seven times the index, so dosya_07.txt
    // holds 49.
    for (int i = 0; i < 50; ++i)
        text_file(QStringLiteral("disk/dosya_%1.txt").arg(i, 2, 10, QLatin1Char('0')), QByteArray::number(i * 7));
    text_file(QStringLiteral("disk/.gizli"), "x");

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        server->clear_log();
        const auto res = run(target(QStringLiteral("usb_disk"), QStringLiteral("Disk")), QStringLiteral("/Hedef/Alt"),
                             QStringLiteral("/"), TO_ONEDRIVE);
        ASSERT_TRUE(res.ok()) << res.error().toStdString();
        EXPECT_EQ(res.value(),
                  QStringLiteral("Disk ➔ OneDrive ('/Hedef/Alt') çapraz yedekleme tamamlandı: 50 dosya aktarıldı (0 hata)."));
        const auto files = remote_files("/Hedef/Alt");
        ASSERT_EQ(files.size(), 50u);
        EXPECT_EQ(files.at("dosya_07.txt"), "49");
        ASSERT_EQ(progress.size(), 50u);
        // Index 28 is file 29 of 50. In floating point 29 / 50 * 100 comes out just under 58, and
        // cutting it gives 57; whole-number arithmetic would give 58.
        EXPECT_EQ(progress[28].first, 57);
        EXPECT_EQ(progress[49], (std::pair<int, std::string>{100, "Disk ➔ OneDrive: 'dosya_49.txt' aktarılıyor (50/50)..."}));
    }
    // Looked up before made: no "Hedef 1" or "Alt 1" beside them after the second run.
    const std::string tree = server->dump_drive();
    EXPECT_EQ(tree.find("Hedef 1"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("Alt 1"), std::string::npos) << tree;
}

TEST_F(CrossBackupOnFake, EmptyFoldersCopyNothingAndStillRecordTheRun)
{
    // The folder is not quite empty: it holds a subfolder, which must not count as something to
    // copy.
    server->with_drive([](vev::fake::FakeDriveTree& d) { return d.add_folder("/Bos/yalniz_klasor"); });
    struct Case {
        QString direction;
        QString onedrive_folder;
        const char* summary;
        const char* filename;
    };
    // The second case passes an empty direction, which must run from the disk to OneDrive.
    const Case cases[] = {
        {TO_TARGET, QStringLiteral("/Bos"), "OneDrive ('/Bos') ➔ Disk çapraz yedekleme tamamlandı: 0 dosya aktarıldı (0 hata).",
         "OneDrive ➔ Disk"},
        {QString(), QStringLiteral("/"), "Disk ➔ OneDrive ('/') çapraz yedekleme tamamlandı: 0 dosya aktarıldı (0 hata).",
         "Disk ➔ OneDrive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        const auto res = run(target(QStringLiteral("usb_disk"), QStringLiteral("Disk")), c.onedrive_folder, QStringLiteral("/"),
                             c.direction);
        ASSERT_TRUE(res.ok());
        EXPECT_EQ(res.value().toStdString(), c.summary);
        EXPECT_TRUE(progress.empty());
        // A run without files still leaves a record, and with no errors it counts as a success.
        EXPECT_EQ(newest_record(), (std::vector<std::string>{"⇄ Çapraz Yedek", c.filename, "0 dosya", "Başarılı", c.summary}));
    }
}

TEST_F(CrossBackupOnFake, AFailingFileMakesThePartialRunAndAllFailingIsAFailure)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        text_file(QStringLiteral("disk/") + QString::fromUtf8(name), name);
    // The middle file fails, so c.txt arriving shows that the run goes on after an error.
    fail_upload_of("/Yedek/b.txt");
    const auto partial = run(target(QStringLiteral("usb_disk"), QStringLiteral("Disk")), QStringLiteral("/Yedek"),
                             QStringLiteral("/"), TO_ONEDRIVE);
    ASSERT_TRUE(partial.ok());
    EXPECT_EQ(partial.value(),
              QStringLiteral("Disk ➔ OneDrive ('/Yedek') çapraz yedekleme tamamlandı: 2 dosya aktarıldı (1 hata)."));
    EXPECT_EQ(remote_files("/Yedek"), (std::map<std::string, std::string>{{"a.txt", "a.txt"}, {"c.txt", "c.txt"}}));
    EXPECT_EQ(newest_record()[3], "Kısmi");

    // Nothing copied and something failed: a failure, never a success.
    server->clear_faults();
    // With every file refused, the same summary text comes back as an error. The names from the
    // first run are reused, so copies of a.txt and c.txt already on the server must not count as
    // transferred.
    fail_upload_of("/Yedek/a.txt");
    fail_upload_of("/Yedek/b.txt");
    fail_upload_of("/Yedek/c.txt");
    const auto none = run(target(QStringLiteral("usb_disk"), QStringLiteral("Disk")), QStringLiteral("/Yedek"),
                          QStringLiteral("/"), TO_ONEDRIVE);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), QStringLiteral("Disk ➔ OneDrive ('/Yedek') çapraz yedekleme tamamlandı: 0 dosya aktarıldı (3 hata)."));
    // The history uses the partial status here too, although the result itself is a failure.
    EXPECT_EQ(newest_record()[3], "Kısmi");
}

TEST_F(CrossBackupOnFake, NotSignedInListsNothing)
{
    engine->logout();
    // Emptied after the logout, so the request count below covers only the two refused runs.
    server->clear_log();
    for (const QString& direction : {TO_TARGET, TO_ONEDRIVE}) {
        const auto res = run(target(QStringLiteral("usb_disk")), QStringLiteral("/"), QStringLiteral("/"), direction);
        ASSERT_FALSE(res.ok());
        EXPECT_EQ(res.error(), QStringLiteral("Önce Microsoft OneDrive hesabınızı bağlamanız gerekiyor."));
    }
    // The sign-in check must come before any request, in both directions.
    EXPECT_EQ(server->request_count(), 0u);
    EXPECT_TRUE(vev::OneDriveEngine::load_transfer_history().empty());
}

TEST_F(CrossBackupOnFake, ListingFailuresEndTheRunWithTheirTexts)
{
    fail_listing_of("/Yok");
    const auto from_onedrive = run(target(QStringLiteral("usb_disk")), QStringLiteral("/Yok"), QStringLiteral("/"), TO_TARGET);
    ASSERT_FALSE(from_onedrive.ok());
    EXPECT_TRUE(from_onedrive.error().startsWith(QStringLiteral("OneDrive klasörü okunamadı: ")));

    // A path that does not exist under the disk folder plays a drive that is not mounted.
    vev::MultiCloudTarget gone = target(QStringLiteral("usb_disk"));
    gone.host_or_path = disk + QStringLiteral("/takili_degil");
    const auto from_disk = run(gone, QStringLiteral("/"), QStringLiteral("/"), TO_ONEDRIVE);
    ASSERT_FALSE(from_disk.ok());
    EXPECT_TRUE(from_disk.error().startsWith(QStringLiteral("Hedef klasör okunamadı: Disk bağlama noktası bulunamadı: ")))
        << from_disk.error().toStdString();
    // A run that ends at the listing leaves no record, unlike one in which the files themselves
    // fail.
    EXPECT_TRUE(vev::OneDriveEngine::load_transfer_history().empty());
}

}  // namespace
}  // namespace vev_test
