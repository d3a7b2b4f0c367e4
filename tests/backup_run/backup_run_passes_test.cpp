// The two passes of a backup run: direction by folder state, selection and order, folder making,
// the early ends, the pass failures, and what a two-way run must never bring down.
#include "cloud_engine/upload/local_file_error.h"
#include "tests/backup_run/backup_run_test_support_p.h"

#include <QFileInfo>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using vev_test::newest_record;
using vev_test::Progress;
using Files = std::map<std::string, std::string>;

// Text of one upload step. The tests compare whole strings, so a change of wording in the engine
// has to be made here as well; the name is read as UTF-8.
QString up(const char* name)
{
    return QStringLiteral("OneDrive'a yedekleniyor: ") + QString::fromUtf8(name);
}
QString down(const char* name)
{
    return QStringLiteral("Bilgisayara yedekleniyor: ") + QString::fromUtf8(name);
}
const QString kDone = QStringLiteral("Yedekleme işlemi tamamlandı.");

// The whole text of a run without errors. It stops after the error count, with no line break and
// no detail heading, and so fits only results that are ok().
QString counts_summary(int transferred, int skipped)
{
    return QStringLiteral("Yedekleme Profili: Deneme Yedeği\nYeni Aktarılan Dosya: ") + QString::number(transferred) +
           QStringLiteral("\nZaten Güncel (Atlanan): ") + QString::number(skipped) + QStringLiteral("\nHata Sayısı: 0");
}

// One row of the table: both folders before the run, the counts it must report and both folders
// after it. Files maps a name to its bytes, so comparing two maps finds missing, additional and
// changed files at once.
struct PassCase {
    const char* direction;
    const char* state;
    Files local_before;
    Files remote_before;
    int transferred;
    int skipped;
    // Texts without percents. The test expects 0 for each of them, which holds as long as a row
    // has no more than one transfer.
    std::vector<QString> progress; // before the last call
    Files local_after;
    Files remote_after;
};

const Files kNewLocal{{"a.txt", "aaa"}};
const Files kNewRemote{{"r.txt", "rr"}};
const Files kLocalEqual{{"e.txt", "same"}};
const Files kRemoteEqual{{"e.txt", "diff"}}; // same size, other bytes: still counts as up to date
// 6 bytes against 13, so the pair counts as different. The contents differ too, which lets the
// maps after the run show which side was kept.
const Files kLocalOther{{"d.txt", "local!"}};
const Files kRemoteOther{{"d.txt", "remote-longer"}};

// A file found only on the side that receives is neither deleted nor counted, as in the "new
// remote" row of an upload. The last two rows show that the direction is matched exactly:
// "Two_Way" and an empty text start no pass, yet the run ends ok with zero counts.
const PassCase kPassCases[] = {
    {"pc_to_cloud", "new local", kNewLocal, {}, 1, 0, {up("a.txt")}, kNewLocal, kNewLocal},
    {"pc_to_cloud", "new remote", {}, kNewRemote, 0, 0, {}, {}, kNewRemote},
    {"pc_to_cloud", "equal size", kLocalEqual, kRemoteEqual, 0, 1, {}, kLocalEqual, kRemoteEqual},
    {"pc_to_cloud", "other size", kLocalOther, kRemoteOther, 1, 0, {up("d.txt")}, kLocalOther, kLocalOther},
    {"cloud_to_pc", "new local", kNewLocal, {}, 0, 0, {}, kNewLocal, {}},
    {"cloud_to_pc", "new remote", {}, kNewRemote, 1, 0, {down("r.txt")}, kNewRemote, kNewRemote},
    {"cloud_to_pc", "equal size", kLocalEqual, kRemoteEqual, 0, 1, {}, kLocalEqual, kRemoteEqual},
    {"cloud_to_pc", "other size", kLocalOther, kRemoteOther, 1, 0, {down("d.txt")}, kRemoteOther, kRemoteOther},
    // Two-way: a file the first pass dealt with is neither brought down nor counted again in the second.
    {"two_way", "new local", kNewLocal, {}, 1, 0, {up("a.txt")}, kNewLocal, kNewLocal},
    {"two_way", "new remote", {}, kNewRemote, 1, 0, {down("r.txt")}, kNewRemote, kNewRemote},
    {"two_way", "equal size", kLocalEqual, kRemoteEqual, 0, 1, {}, kLocalEqual, kRemoteEqual},
    {"two_way", "other size", kLocalOther, kRemoteOther, 1, 0, {up("d.txt")}, kLocalOther, kLocalOther},
    {"Two_Way", "new local", kNewLocal, {}, 0, 0, {}, kNewLocal, {}},
    {"", "other size", kLocalOther, kRemoteOther, 0, 0, {}, kLocalOther, kRemoteOther},
};

class BackupPasses : public vev_test::BackupRunOnFake, public ::testing::WithParamInterface<PassCase> {};

TEST_P(BackupPasses, CopiesWhatIsMissingOrOfAnotherSizeAndNothingElse)
{
    const PassCase& c = GetParam();
    seed_folders(c.local_before, c.remote_before);

    const vev::MessageResult result = engine->run_backup_profile(profile(QString::fromUtf8(c.direction)), recorder());

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value(), counts_summary(c.transferred, c.skipped));
    Progress want;
    // A step is reported before its file is copied, so the first one stands at 0 and 100 comes
    // with the closing text.
    for (std::size_t i = 0; i < c.progress.size(); ++i)
        want.emplace_back(0, c.progress[i]);
    want.emplace_back(100, kDone);
    EXPECT_EQ(progress, want);
    EXPECT_EQ(local_files(), c.local_after);
    EXPECT_EQ(remote_files("/Yedek"), c.remote_after) << server->dump_drive();
    EXPECT_THAT(newest_record(), ElementsAre("⇄ Yedekleme", "Deneme Yedeği", std::to_string(c.transferred) + " dosya",
                                             "Başarılı", "Atlanan: " + std::to_string(c.skipped)));
    // A skipped file leaves no history record: the "equal size" rows end with the run's record
    // alone.
    EXPECT_EQ(history().size(), static_cast<std::size_t>(c.transferred) + 1) << "one record per transfer and the run's";
}

INSTANTIATE_TEST_SUITE_P(DirectionByFolderState, BackupPasses, ::testing::ValuesIn(kPassCases),
                         [](const ::testing::TestParamInfo<PassCase>& info) {
                             // GoogleTest wants unique names made of letters, digits and
                             // underscores. The index in front keeps them unique even after other
                             // characters are replaced: the first row becomes
                             // "0_pc_to_cloud_new_local", and the last, whose direction is empty,
                             // "13__other_size".
                             std::string name =
                                 std::to_string(info.index) + "_" + info.param.direction + "_" + info.param.state;
                             // The cast matters because std::isalnum is undefined for negative
                             // values, which a plain char can hold.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

class BackupRunPass : public vev_test::BackupRunOnFake {
  protected:
    // Paths of the PUT requests in the order they were sent. This is the way to check upload
    // order, since remote_files() returns a map sorted by name.
    std::vector<std::string> uploaded_paths() const
    {
        std::vector<std::string> out;
        for (const auto& r : graph_requests("PUT"))
            out.push_back(r.path);
        return out;
    }
    // Counts the requests that create folders: a POST goes to the "/children" of the parent. A
    // POST to another address is left out.
    std::size_t folder_posts() const
    {
        std::size_t n = 0;
        for (const auto& r : graph_requests("POST"))
            if (r.path.find("/children") != std::string::npos)
                ++n;
        return n;
    }
};

TEST_F(BackupRunPass, UploadsOwnRegularFilesInLowerCasedNameOrderLeavingDotNamesAndFoldersOut)
{
    local_file(QStringLiteral(".gizli"), "g");
    local_file(QStringLiteral("B.txt"), "b");
    local_file(QStringLiteral("a.txt"), "a");
    local_file(QStringLiteral("C.txt"), "c");
    local_file(QStringLiteral("alt/iç.txt"), "i");

    const vev::MessageResult result = engine->run_backup_profile(profile(QStringLiteral("pc_to_cloud")), recorder());

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    // The order is that of the lower-cased names; plain byte order would put B and C before a.
    // With three files the steps stand at 0, 33 and 66, since the thirds are cut and not rounded.
    EXPECT_EQ(progress, (Progress{{0, up("a.txt")}, {33, up("B.txt")}, {66, up("C.txt")}, {100, kDone}}));
    EXPECT_THAT(uploaded_paths(),
                ElementsAre("/v1.0/me/drive/root:/Yedek/a.txt:/content", "/v1.0/me/drive/root:/Yedek/B.txt:/content",
                            "/v1.0/me/drive/root:/Yedek/C.txt:/content"));
    EXPECT_EQ(remote_files("/Yedek"), (Files{{"B.txt", "b"}, {"C.txt", "c"}, {"a.txt", "a"}}));
    EXPECT_EQ(remote_item("/Yedek/alt"), nullptr) << server->dump_drive();
    EXPECT_EQ(result.value(), counts_summary(3, 0));
}

TEST_F(BackupRunPass, NamesMatchOnlyWithTheSameLetterCase)
{
    // Both files have 4 bytes. A comparison that ignored case would take them for the same file,
    // already up to date, and send nothing.
    local_file(QStringLiteral("Foto.jpg"), "1234");
    remote_file("/Yedek/foto.jpg", "abcd");

    const vev::MessageResult result = engine->run_backup_profile(profile(QStringLiteral("pc_to_cloud")));

    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), counts_summary(1, 0));
    EXPECT_THAT(uploaded_paths(), ElementsAre("/v1.0/me/drive/root:/Yedek/Foto.jpg:/content"));
}

TEST_F(BackupRunPass, OnlyMediaKeepsPhotosAndVideosOnBothSides)
{
    // The list covers the edges of the filter: upper-case endings pass, while "tara.tif" is not
    // taken as a photo and "jpg" is a bare name without an ending.
    for (const char* name : {"IMG_01.JPG", "klip.MOV", "tara.tif", "notlar.txt", "jpg"})
        local_file(QString::fromUtf8(name), "x");
    remote_file("/Yedek/tatil.png", "pp");
    remote_file("/Yedek/rapor.pdf", "dd");

    const vev::MessageResult result =
        engine->run_backup_profile(profile(QStringLiteral("two_way"), QStringLiteral("/Yedek"), true), recorder());

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    // The two uploads stand at 0 and 50. By the second pass OneDrive holds three media files, two
    // of them already dealt with, and two thirds cut to a whole number is 66.
    EXPECT_EQ(progress, (Progress{{0, up("IMG_01.JPG")}, {50, up("klip.MOV")}, {66, down("tatil.png")}, {100, kDone}}));
    EXPECT_EQ(result.value(), counts_summary(3, 0));  // the two sent up are not counted again
    EXPECT_EQ(local_files().count("rapor.pdf"), 0u);
    EXPECT_EQ(remote_files("/Yedek").count("notlar.txt"), 0u);
}

TEST_F(BackupRunPass, ADotNameOnOneDriveIsBroughtDown)
{
    // The upload pass leaves names with a leading dot out; the download pass has no such rule. In
    // a two-way setup such a file can therefore come down but is not sent up.
    remote_file("/Yedek/.profil", "ayar");

    const vev::MessageResult result = engine->run_backup_profile(profile(QStringLiteral("cloud_to_pc")));

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(local_files(), (Files{{".profil", "ayar"}}));
}

TEST_F(BackupRunPass, FolderSegmentsAreMadeOnceAndReusedOnTheNextRun)
{
    ASSERT_TRUE(QDir().mkpath(root));
    local_file(QStringLiteral("fatura.pdf"), "pdf");
    // No slash in front and one at the end: both forms must lead to the same two folders, with no
    // empty segment made from the last slash.
    const vev::BackupProfile p = profile(QStringLiteral("pc_to_cloud"), QStringLiteral("Belgeler/Faturalar/"));

    ASSERT_TRUE(engine->run_backup_profile(p).ok());
    EXPECT_EQ(folder_posts(), 2u);
    EXPECT_EQ(remote_files("/Belgeler/Faturalar"), (Files{{"fatura.pdf", "pdf"}})) << server->dump_drive();

    server->clear_log();
    local_file(QStringLiteral("yeni.pdf"), "yeni");
    ASSERT_TRUE(engine->run_backup_profile(p).ok());
    EXPECT_EQ(folder_posts(), 0u);
    // The count takes in the whole drive, so a second "Faturalar" folder or a copy of the first
    // file under another name would raise it above 5.
    EXPECT_EQ(server->with_drive([](vev::fake::FakeDriveTree& d) { return d.item_count(); }), 5u)
        << "root, two folders, two files: " << server->dump_drive();
}

TEST_F(BackupRunPass, AnEmptyOrSlashOnlyRemoteDirUsesTheRootAndMakesNoFolder)
{
    for (const char* remote_dir : {"", "/", "//"}) {
        SCOPED_TRACE(remote_dir);
        server->clear_log();
        // Without the local folder a two-way run would end at once, and the two listings expected
        // below would not be made.
        ASSERT_TRUE(QDir().mkpath(root));
        const vev::MessageResult result =
            engine->run_backup_profile(profile(QStringLiteral("two_way"), QString::fromUtf8(remote_dir)));
        ASSERT_TRUE(result.ok()) << result.error().toStdString();
        // One listing for each pass and no look-up before them: the root needs no check and has an
        // address of its own, without the colons used for paths.
        EXPECT_THAT(graph_calls(), ElementsAre("GET /v1.0/me/drive/root/children", "GET /v1.0/me/drive/root/children"));
    }
}

TEST_F(BackupRunPass, AMissingLocalFolderEndsAnUploadRunBeforeAnythingElse)
{
    const QString notice = QStringLiteral("Yerel kaynak klasör bulunamadı: ") + root;
    for (const char* direction : {"pc_to_cloud", "two_way"}) {
        SCOPED_TRACE(direction);
        // Puts a profile into the file so that the comparison below has an outcome field that
        // could have been touched.
        vev::OneDriveEngine::save_backup_profiles({profile(QString::fromUtf8(direction))});
        const QByteArray stored = vev_test::read_bytes(vev::BACKUP_PROFILES_FILE());
        server->clear_log();

        const vev::MessageResult result = engine->run_backup_profile(profile(QString::fromUtf8(direction)), recorder());

        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error(), notice);
        EXPECT_TRUE(progress.empty());
        EXPECT_TRUE(history().empty());
        // The check of the local source comes before the remote folder is looked up or made.
        // Otherwise a mistyped local path would leave an empty folder on OneDrive.
        EXPECT_EQ(server->request_count(), 0u);
        EXPECT_EQ(vev_test::read_bytes(vev::BACKUP_PROFILES_FILE()), stored);
        EXPECT_FALSE(QFileInfo::exists(root));
    }
}

TEST_F(BackupRunPass, ADownloadRunMakesTheLocalFolderWithItsParents)
{
    remote_file("/Yedek/r.txt", "rr");
    vev::BackupProfile p = profile(QStringLiteral("cloud_to_pc"));
    // Two levels below a root that does not exist yet, so three folders have to be made. An upload
    // run would end with an error here, because there the local folder is the source.
    p.local_dir = root + QStringLiteral("/alt/derin");

    const vev::MessageResult result = engine->run_backup_profile(p);

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(vev_test::read_bytes(p.local_dir + QStringLiteral("/r.txt")), QByteArray("rr"));
}

TEST_F(BackupRunPass, ALocalDirThatNamesAFileLeavesTheRunAfterTheRemoteFolderIsMade)
{
    text_file(QStringLiteral("dosya"), "x");
    vev::BackupProfile p = profile(QStringLiteral("pc_to_cloud"));
    p.local_dir = local(QStringLiteral("dosya"));
    vev::OneDriveEngine::save_backup_profiles({p});
    const QByteArray stored = vev_test::read_bytes(vev::BACKUP_PROFILES_FILE());

    // The path exists, so the check for a missing folder lets it through and reading it as a
    // folder fails later. That failure leaves as an exception and not as a MessageResult, so
    // callers have to be ready for both.
    EXPECT_THROW(engine->run_backup_profile(p), vev::LocalFileError);

    EXPECT_NE(remote_item("/Yedek"), nullptr);
    // The exception comes after the listing of the first pass. The new remote folder stays, while
    // the run's record and the stored outcome are skipped.
    EXPECT_THAT(graph_calls(), ElementsAre("GET /v1.0/me/drive/root:/Yedek:", "POST /v1.0/me/drive/root/children",
                                           "GET /v1.0/me/drive/root:/Yedek:/children"));
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(vev_test::read_bytes(vev::BACKUP_PROFILES_FILE()), stored);
}

TEST_F(BackupRunPass, AFailedUploadListingSendsEveryFile)
{
    // Same name and same size, so with a working listing this file would be skipped. That it is
    // sent shows the pass went on as if OneDrive were empty.
    local_file(QStringLiteral("ayni.txt"), "1234");
    remote_file("/Yedek/ayni.txt", "abcd");
    // Fails the listing of the upload pass alone; the one the download pass makes works again,
    // which is why the run can still end ok.
    fail_listing_of("/Yedek", 1, 1);

    const vev::MessageResult result = engine->run_backup_profile(profile(QStringLiteral("two_way")));

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value(), counts_summary(1, 0)) << "sent once, and left alone by the second pass";
    EXPECT_EQ(remote_files("/Yedek"), (Files{{"ayni.txt", "1234"}}));
}

TEST_F(BackupRunPass, AFailedDownloadListingEndsTheRunWithoutOutcomeOrRunRecord)
{
    local_file(QStringLiteral("a.txt"), "aaa");
    vev::OneDriveEngine::save_backup_profiles({profile(QStringLiteral("two_way"))});
    const QByteArray stored = vev_test::read_bytes(vev::BACKUP_PROFILES_FILE());
    // The first listing, made by the upload pass, works and the second fails. An upload pass can
    // do without its listing, but a download pass takes its work from it and so has to give up.
    fail_listing_of("/Yedek", 2);

    const vev::MessageResult result = engine->run_backup_profile(profile(QStringLiteral("two_way")), recorder());

    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), StartsWith("OneDrive klasörü okunamadı (/Yedek): "));
    EXPECT_THAT(result.error().toStdString(), HasSubstr("503"));
    EXPECT_EQ(remote_files("/Yedek"), (Files{{"a.txt", "aaa"}})) << "the upload pass stays done";
    // The closing call with 100 is missing too, so a caller must take the end of the run from the
    // result and not wait for that step.
    EXPECT_EQ(progress, (Progress{{0, up("a.txt")}}));
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history().front().direction, QStringLiteral("↑ Yükleme"));
    EXPECT_EQ(vev_test::read_bytes(vev::BACKUP_PROFILES_FILE()), stored);
}

TEST_F(BackupRunPass, AMissingRemoteFolderFailsADownloadRun)
{
    // An upload run would have made the folder. Here the remote side is the source, so a missing
    // one is an error and is not created.
    const vev::MessageResult result =
        engine->run_backup_profile(profile(QStringLiteral("cloud_to_pc"), QStringLiteral("/Yok")));

    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), StartsWith("OneDrive klasörü okunamadı (/Yok): "));
    EXPECT_TRUE(history().empty());
    EXPECT_TRUE(QFileInfo(root).isDir()) << "the local folder is made before the listing";
}

TEST_F(BackupRunPass, ATwoWayRunNeverBringsDownAFileWhoseUploadFailed)
{
    local_file(QStringLiteral("rapor.txt"), "yeni sürüm");
    remote_file("/Yedek/rapor.txt", "eski");
    remote_file("/Yedek/baska.txt", "b");
    // The older copy on OneDrive stays, and its size differs from the local one. Judged by size
    // alone, the second pass would fetch it over the newer local file that could not be sent.
    fail_upload_of("/Yedek/rapor.txt", 507);

    const vev::MessageResult result = engine->run_backup_profile(profile(QStringLiteral("two_way")), recorder());

    EXPECT_FALSE(result.ok());
    // The failure holds back its own file and not the pass: "baska.txt" still comes down.
    EXPECT_EQ(local_files(), (Files{{"baska.txt", "b"}, {"rapor.txt", "yeni sürüm"}}));
    EXPECT_EQ(progress, (Progress{{0, up("rapor.txt")}, {0, down("baska.txt")}, {100, kDone}}));
    EXPECT_THAT(result.error().toStdString(), HasSubstr("Hata Sayısı: 1\n\nHata Detayları:\nrapor.txt: "));
    EXPECT_THAT(result.error().toStdString(), HasSubstr("Yeni Aktarılan Dosya: 1\n"));
}

// Two-way runs where the download pass could only destroy a local file: OneDrive compares names
// without regard to case, so every comparison between the passes does too, whatever the local disk.
TEST_F(BackupRunPass, ATwoWayRunNeverWritesOverAFileItsUploadPassSaw)
{
    // In the first story OneDrive gets the 3 bytes of "ilk" while the local file grows to 19, so
    // the sizes differ when the second pass compares them. In the second the names differ in case
    // as well, so an exact match would take the old copy for a new file.
    struct Case {
        const char* story;
        Files local_before;
        Files remote_before;
        const char* failing_upload;  // OneDrive path whose upload fails, or nullptr
        const char* edit_when;       // progress text after which "a.txt" is saved again locally
        Files local_after;
        Files remote_after;
        int transferred;
        // Start of the detail lines expected; an empty list also means that the run must end ok
        // and be recorded as "Başarılı".
        std::vector<std::string> errors_start;
    } cases[] = {
        {"a file saved again during the run keeps the new save",
         {{"a.txt", "ilk"}, {"b.txt", "b"}}, {}, nullptr, "OneDrive'a yedekleniyor: b.txt",
         {{"a.txt", "sonradan kaydedildi"}, {"b.txt", "b"}}, {{"a.txt", "ilk"}, {"b.txt", "b"}}, 2, {}},
        {"failed upload beside an older OneDrive copy named in another case",
         {{"rapor.txt", "yeni sürüm"}}, {{"RAPOR.TXT", "eski"}}, "/Yedek/rapor.txt", nullptr,
         {{"rapor.txt", "yeni sürüm"}}, {{"RAPOR.TXT", "eski"}}, 0, {"rapor.txt: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        // GoogleTest calls SetUp() once per test, so the loop calls it again itself. The local
        // folder is emptied as a separate step before it is seeded.
        SetUp();  // a fresh engine, drive and history for each story
        QDir(root).removeRecursively();
        seed_folders(c.local_before, c.remote_before);
        if (c.failing_upload)
            fail_upload_of(c.failing_upload, 507);
        Progress seen;
        // A callback of its own in place of recorder(), because the test has to act in the middle
        // of the run. The text for b.txt arrives when a.txt has been sent and the second pass has
        // not begun, which is the moment the new save must survive.
        const vev::MessageResult result =
            engine->run_backup_profile(profile(QStringLiteral("two_way")), [&](int percent, const QString& text) {
                seen.emplace_back(percent, text);
                if (c.edit_when && text == QString::fromUtf8(c.edit_when))
                    local_file(QStringLiteral("a.txt"), "sonradan kaydedildi");
            });

        EXPECT_EQ(local_files(), c.local_after);
        EXPECT_EQ(remote_files("/Yedek"), c.remote_after) << server->dump_drive();
        // The contents alone would not reveal a download that happened to write the same bytes, so
        // the steps are searched as well.
        for (const auto& step : seen)
            EXPECT_THAT(step.second.toStdString(), Not(StartsWith("Bilgisayara yedekleniyor")));
        // The summary is in value() after a clean run and in error() once a file has failed; the
        // lines with the counts read the same in both.
        const std::string text = result.ok() ? result.value().toStdString() : result.error().toStdString();
        EXPECT_THAT(text, HasSubstr("Yeni Aktarılan Dosya: " + std::to_string(c.transferred) + "\n"));
        EXPECT_THAT(text, HasSubstr("Zaten Güncel (Atlanan): 0\n"));
        EXPECT_EQ(result.ok(), c.errors_start.empty());
        for (const auto& error : c.errors_start)
            EXPECT_THAT(text, HasSubstr("Hata Detayları:\n" + error));
        EXPECT_THAT(newest_record(), ElementsAre("⇄ Yedekleme", "Deneme Yedeği", std::to_string(c.transferred) + " dosya",
                                                 c.errors_start.empty() ? "Başarılı" : "Kısmi", "Atlanan: 0"));
    }
}

// Local names that differ only in case map to one OneDrive item: the first in upload order goes up,
// the other is a failure that says why, and the download pass writes neither.
TEST_F(BackupRunPass, CaseTwinsUploadOneAndKeepBothLocalFiles)
{
    const Files local_before{{"A.txt", "büyük harf"}, {"a.txt", "küçük"}};
    seed_folders(local_before, {});

    const vev::MessageResult result = engine->run_backup_profile(profile(QStringLiteral("two_way")), recorder());

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(local_files(), local_before);
    const Files remote = remote_files("/Yedek");
    ASSERT_EQ(remote.size(), 1u) << server->dump_drive();
    // Both names are "a.txt" in lower case, so the sort key does not say which goes first. The
    // test asks the drive which one was sent and derives the other from it.
    const std::string sent = remote.begin()->first;
    const std::string kept = sent == "A.txt" ? "a.txt" : "A.txt";
    EXPECT_EQ(remote.begin()->second, local_before.at(sent));
    EXPECT_THAT(result.error().toStdString(),
                HasSubstr("Hata Sayısı: 1\n\nHata Detayları:\n" + kept + ": OneDrive büyük/küçük harf ayırmaz; '" + sent +
                          "' ile aynı öğeye düşerdi, yüklenmedi."));
    // The twin that stays behind gets no step: it is turned down before an upload is announced,
    // though it still counts as an error.
    EXPECT_EQ(progress, (Progress{{0, up(sent.c_str())}, {100, kDone}}));
    EXPECT_THAT(newest_record(), ElementsAre("⇄ Yedekleme", "Deneme Yedeği", "1 dosya", "Kısmi", "Atlanan: 0"));
}

// What a download pass finds on OneDrive besides plain files: an empty file comes down as an empty
// file; a sub-folder is never entered or brought down, nor is a local file of its name touched.
TEST_F(BackupRunPass, DownloadPassesTakeEmptyFilesAndLeaveSubFoldersAlone)
{
    for (const char* direction : {"cloud_to_pc", "two_way"}) {
        SCOPED_TRACE(direction);
        SetUp();  // a fresh engine, drive and history for each story
        QDir(root).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root));
        // The local file and the OneDrive folder added below differ in the case of their first
        // letter, so this also checks that the name clash is seen without regard to case.
        local_file(QStringLiteral("Arşiv"), "yerel dosya, OneDrive'da klasör");
        server->with_drive([](vev::fake::FakeDriveTree& d) {
            d.add_file("/Yedek/bos.txt", "");
            d.add_file("/Yedek/Alt/icerde.txt", "iç");
            d.add_folder("/Yedek/arşiv");
            return 0;
        });

        const vev::MessageResult result = engine->run_backup_profile(profile(QString::fromUtf8(direction)));

        const bool two_way = QLatin1String(direction) == QLatin1String("two_way");
        // The same for both directions: the empty file is added and the local file keeps its text,
        // although OneDrive has a folder of that name.
        Files want{{"Arşiv", "yerel dosya, OneDrive'da klasör"}, {"bos.txt", ""}};
        EXPECT_EQ(local_files(), want);
        EXPECT_EQ(vev_test::read_bytes(root + QStringLiteral("/bos.txt")), QByteArray());
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Alt")));
        for (const auto& call : graph_calls())
            EXPECT_THAT(call, Not(HasSubstr("Alt"))) << "a sub-folder is never listed";
        // Going up, the file meets the folder of its name: OneDrive refuses it, the folder stays one.
        EXPECT_EQ(result.ok(), !two_way);
        const std::string text = result.ok() ? result.value().toStdString() : result.error().toStdString();
        // "bos.txt" is the one transfer in both directions; the refused upload of the two-way run
        // adds to the errors and not to this count.
        EXPECT_THAT(text, HasSubstr("Yeni Aktarılan Dosya: 1\n"));
        if (two_way) {
            EXPECT_THAT(text, HasSubstr("Hata Detayları:\nArşiv: "));
        }
        EXPECT_EQ(remote_files("/Yedek"), (Files{{"bos.txt", ""}})) << server->dump_drive();
        EXPECT_TRUE(server->with_drive([](vev::fake::FakeDriveTree& d) { return d.find_by_path("/Yedek/arşiv")->is_folder; }));
    }
}

TEST_F(BackupRunPass, RemoteNamesThatAreNoLocalNameAreRefusedAndNothingLeavesTheFolder)
{
    ASSERT_TRUE(QDir().mkpath(root));
    // ".." would point at the parent of the local folder, and a backslash separates folders on
    // Windows. Joined to the local path as they stand, such names could write outside it.
    remote_file("/Yedek/..", "12");
    remote_file("/Yedek/a\\b", "34");
    // Taken after the local folder is made, so the later comparison shows additions alone. Hidden
    // entries are included, as a stray file with a leading dot would otherwise go unseen.
    const QStringList beside = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const vev::MessageResult result = engine->run_backup_profile(profile(QStringLiteral("cloud_to_pc")));

    EXPECT_FALSE(result.ok());
    // Each refused name is an error of its own with a detail line, so the run ends as failed and
    // does not drop them silently.
    EXPECT_THAT(result.error().toStdString(), HasSubstr("Hata Sayısı: 2\n"));
    EXPECT_THAT(result.error().toStdString(), HasSubstr("\n..: "));
    EXPECT_THAT(result.error().toStdString(), HasSubstr("\na\\b: "));
    EXPECT_TRUE(local_files().empty());
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), beside);
}

TEST_F(BackupRunPass, OneHundredUploadsReportTruncatedPercents)
{
    for (int i = 0; i < 100; ++i) {
        char name[16];
        // std::to_chars writes no terminating zero, so one is put at the returned end. The limit
        // of 8 leaves room for it in the 16 bytes, and numbers from 1000 to 1099 have four digits
        // each, which makes name order the same as number order.
        const auto [end, ec] = std::to_chars(name, name + 8, 1000 + i);
        *end = '\0';
        local_file(QString::fromLatin1(name) + QStringLiteral(".bin"), "x");
    }

    ASSERT_TRUE(engine->run_backup_profile(profile(QStringLiteral("pc_to_cloud")), recorder()).ok());

    // One step for each of the 100 files and the closing one. The index of an entry is thus the
    // number of files handled before it.
    ASSERT_EQ(progress.size(), 101u);
    std::vector<int> percents;
    for (const auto& [percent, message] : progress)
        percents.push_back(percent);
    EXPECT_EQ(percents[0], 0);
    EXPECT_EQ(percents[1], 1);
    // 28 and not 29: the share is taken as a binary fraction and then cut, and 0.29 * 100 comes
    // out just below 29. The same happens at 57 and 58, while whole-number arithmetic would give
    // the index itself.
    EXPECT_EQ(percents[29], 28);
    EXPECT_EQ(percents[57], 56);
    EXPECT_EQ(percents[58], 57);
    EXPECT_EQ(percents[99], 99);
    EXPECT_EQ(progress.back(), (std::pair<int, QString>{100, kDone}));
}

} // namespace
