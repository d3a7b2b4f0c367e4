// The end of a backup run: failures counted and listed, the outcome on every stored profile with the
// run's id (and on no other file), the run's record, runs at the same time, and the requests of a run
// that finds nothing to do.
#include "tests/backup_run/backup_run_test_support_p.h"

#include <QRegularExpression>
#include <thread>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using vev_test::newest_record;
using vev_test::Progress;

// Closing text of a run, expected with 100 percent. A run with an unknown direction reports it
// too, so it marks the end of the run and not that a pass took place.
const QString kDone = QStringLiteral("Yedekleme işlemi tamamlandı.");

class BackupRunOutcome : public vev_test::BackupRunOnFake {
  protected:
    // The seed carries an old time and a status of 9 and 9 that no test here expects from its own
    // run, so a status the run failed to write shows up as the seed.
    vev::BackupProfile stored_profile(const char* id, const char* name) const
    {
        vev::BackupProfile p = profile(QStringLiteral("pc_to_cloud"));
        p.id = QString::fromUtf8(id);
        p.name = QString::fromUtf8(name);
        p.last_run = QStringLiteral("2020-01-01 00:00");
        p.last_status = QStringLiteral("✓ 9 aktarıldı, 9 güncel");
        return p;
    }
};

TEST_F(BackupRunOutcome, FailuresAreCountedAndTheFirstFiveListedInTheirOrder)
{
    for (int i = 1; i <= 9; ++i)
        local_file(QStringLiteral("f") + QString::number(i) + QStringLiteral(".txt"), "x");
    // f1, f2 go up; the other seven fail.
    for (int i = 3; i <= 9; ++i)
        fail_upload_of("/Yedek/f" + std::to_string(i) + ".txt");
    vev::OneDriveEngine::save_backup_profiles({stored_profile("prof_test", "Deneme Yedeği")});

    const vev::MessageResult result = engine->run_backup_profile(profile(QStringLiteral("pc_to_cloud")));

    ASSERT_FALSE(result.ok());
    const QStringList lines = result.error().split(QLatin1Char('\n'));
    // Four lines of name and counts, an empty line and the heading make six, and five details
    // follow. The checks below index into the list, so a wrong size has to stop the test here.
    ASSERT_EQ(lines.size(), 11) << result.error().toStdString();
    EXPECT_EQ(lines.mid(0, 6),
              (QStringList{QStringLiteral("Yedekleme Profili: Deneme Yedeği"),
                           QStringLiteral("Yeni Aktarılan Dosya: 2"), QStringLiteral("Zaten Güncel (Atlanan): 0"),
                           QStringLiteral("Hata Sayısı: 7"), QString(), QStringLiteral("Hata Detayları:")}));
    // lines[6] belongs to f3 and lines[10] to f7. f8 and f9 are part of the seven in the count but
    // get no line, and no line says that the list was cut.
    for (int i = 0; i < 5; ++i)
        EXPECT_THAT(lines[6 + i].toStdString(),
                    ::testing::StartsWith("f" + std::to_string(i + 3) + ".txt: Graph API Hatası (500)"));
    // With errors the status pairs the transferred count with the failed one; without errors it
    // pairs it with the files already up to date.
    EXPECT_EQ(vev::OneDriveEngine::load_backup_profiles().at(0).last_status, QStringLiteral("⚠ 2 aktarıldı, 7 hata"));
    EXPECT_THAT(newest_record(), ElementsAre("⇄ Yedekleme", "Deneme Yedeği", "2 dosya", "Kısmi", "Atlanan: 0"));
    // A failed upload leaves a history record as well: 2 sent, 7 failed and 1 for the run give 10.
    EXPECT_EQ(history().size(), 10u) << "nine upload records and the run's";
}

TEST_F(BackupRunOutcome, ARunWhereEveryTransferFailedIsStillPartial)
{
    local_file(QStringLiteral("tek.txt"), "x");
    fail_upload_of("/Yedek/tek.txt");

    const vev::MessageResult result = engine->run_backup_profile(profile(QStringLiteral("pc_to_cloud")));

    EXPECT_FALSE(result.ok());
    // The word in the record is the same as for a run that sent two files and lost seven; that
    // nothing was copied can be read from "0 dosya" alone.
    EXPECT_THAT(newest_record(), ElementsAre("⇄ Yedekleme", "Deneme Yedeği", "0 dosya", "Kısmi", "Atlanan: 0"));
}

TEST_F(BackupRunOutcome, AnUnknownDirectionCopiesNothingAndStillRecordsAClearRun)
{
    vev::OneDriveEngine::save_backup_profiles({stored_profile("prof_test", "Deneme Yedeği")});
    // Gives an upload pass something to send. Without it, zero requests could also mean that there
    // was no work.
    local_file(QStringLiteral("a.txt"), "a");

    const vev::MessageResult result = engine->run_backup_profile(profile(QStringLiteral("karşılıklı")), recorder());

    ASSERT_TRUE(result.ok());
    EXPECT_EQ(server->request_count(), 0u);
    EXPECT_EQ(progress, (Progress{{100, kDone}}));
    const vev::BackupProfile stored = vev::OneDriveEngine::load_backup_profiles().at(0);
    EXPECT_EQ(stored.last_status, QStringLiteral("✓ 0 aktarıldı, 0 güncel"));
    // The time of the run is not known beforehand, so the shape is checked: date and time to the
    // minute, without seconds.
    EXPECT_THAT(stored.last_run.toStdString(), MatchesRegex("20[0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]"));
    EXPECT_THAT(newest_record(), ElementsAre("⇄ Yedekleme", "Deneme Yedeği", "0 dosya", "Başarılı", "Atlanan: 0"));
    ASSERT_EQ(history().size(), 1u);
}

TEST_F(BackupRunOutcome, EveryStoredProfileWithTheIdTakesTheOutcomeAndNoOther)
{
    const vev::BackupProfile first = stored_profile("prof_dup", "Bir");
    const vev::BackupProfile other = stored_profile("prof_other", "Başka");
    const vev::BackupProfile second = stored_profile("prof_dup", "İki");
    vev::OneDriveEngine::save_backup_profiles({first, other, second});
    local_file(QStringLiteral("a.txt"), "a");
    // The run takes the shared id but keeps the name that profile() gave it. The name checks at
    // the end therefore show that the outcome is written into the stored entries and that the
    // run's own record does not replace them.
    vev::BackupProfile run = profile(QStringLiteral("pc_to_cloud"));
    run.id = QStringLiteral("prof_dup");
    const vev::BackupProfile given = run;

    ASSERT_TRUE(engine->run_backup_profile(run).ok());

    EXPECT_EQ(run, given) << "the record handed in is not changed";
    const auto stored = vev::OneDriveEngine::load_backup_profiles();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1], other);
    // The two entries that share the id. The one between them was compared as a whole, so a write
    // to the wrong index would show there.
    for (std::size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored[i].last_status, QStringLiteral("✓ 1 aktarıldı, 0 güncel"));
        EXPECT_NE(stored[i].last_run, first.last_run);
    }
    EXPECT_EQ(stored[0].name, QStringLiteral("Bir"));
    EXPECT_EQ(stored[2].name, QStringLiteral("İki"));
}

TEST_F(BackupRunOutcome, AnUnsavedProfileOrAnUnreadableFileLeavesTheProfilesFileUntouched)
{
    // Two reasons to leave the file alone: the list holds no entry with the run's id, or the
    // content is a single JSON object and not a list, even though that object carries the very id
    // that runs.
    const struct {
        const char* what;
        QByteArray file; // empty: saved from one stored profile
    } cases[] = {
        {"quick sync against a stored list", {}},
        {"a file that is not a list", "{\"id\": \"quick_sync\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file.isEmpty())
            vev::OneDriveEngine::save_backup_profiles({stored_profile("prof_test", "Deneme Yedeği")});
        else
            vev_test::write_bytes(vev::BACKUP_PROFILES_FILE(), c.file);
        const QByteArray before = vev_test::read_bytes(vev::BACKUP_PROFILES_FILE());
        // The drive and the local folder carry over from one case to the next. The history is
        // dropped so that the newest record must come from this case's run.
        QFile::remove(vev::TRANSFER_HISTORY_FILE());
        local_file(QStringLiteral("hızlı.txt"), "h");
        vev::BackupProfile quick = profile(QStringLiteral("two_way"));
        quick.id = QStringLiteral("quick_sync");
        quick.name = QStringLiteral("Hızlı Senkronizasyon");

        const vev::MessageResult result = engine->run_backup_profile(quick);

        ASSERT_TRUE(result.ok()) << result.error().toStdString();
        EXPECT_EQ(vev_test::read_bytes(vev::BACKUP_PROFILES_FILE()), before);
        // The counts are left open because they differ: the first case uploads the file, while the
        // second finds it on both sides with the same size and skips it.
        EXPECT_THAT(newest_record(),
                    ElementsAre("⇄ Yedekleme", "Hızlı Senkronizasyon", testing::_, "Başarılı", testing::_));
        EXPECT_EQ(remote_files("/Yedek").count("hızlı.txt"), 1u);
    }
}

TEST_F(BackupRunOutcome, RunsEndingAtTheSameTimeKeepEachOthersOutcome)
{
    constexpr int kRuns = 15;
    // All three entries share one file, so a run that saved a list read before the other thread's
    // save could put that thread's entry back to its old status. The third entry belongs to
    // neither thread and must come through unchanged.
    vev::OneDriveEngine::save_backup_profiles(
        {stored_profile("prof_a", "A"), stored_profile("prof_b", "B"), stored_profile("prof_c", "C")});
    // No pass runs for an unknown direction: the runs meet only in the two stores.
    auto runner = [this](const char* id) {
        vev::BackupProfile p = profile(QStringLiteral("yok"));
        p.id = QString::fromUtf8(id);
        for (int i = 0; i < kRuns; ++i)
            engine->run_backup_profile(p);
    };
    std::thread a(runner, "prof_a");
    std::thread b(runner, "prof_b");
    // Both threads must have ended before the stores are read, since the counts below are those of
    // finished runs. Destroying a std::thread that is still joinable would also end the program.
    a.join();
    b.join();

    const auto stored = vev::OneDriveEngine::load_backup_profiles();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].last_status, QStringLiteral("✓ 0 aktarıldı, 0 güncel"));
    EXPECT_EQ(stored[1].last_status, QStringLiteral("✓ 0 aktarıldı, 0 güncel"));
    EXPECT_EQ(stored[2], stored_profile("prof_c", "C"));
    // 2 threads with 15 runs each must leave 30 records; a smaller number means that one append
    // overwrote another.
    EXPECT_EQ(history().size(), 2u * kRuns);
}

struct NoChangeCase {
    int files;
    int page_size;
    // Files divided by page size, rounded up, and at least 1: 60 / 25 gives 3, 240 / 25 gives 10,
    // and an empty folder still costs one request.
    std::size_t listing_pages; // per listing
};

class NoChangeRun : public vev_test::BackupRunOnFake, public ::testing::WithParamInterface<NoChangeCase> {};

TEST_P(NoChangeRun, MakesOneFolderLookUpAndOneListingPerPassAndNothingElse)
{
    const NoChangeCase& c = GetParam();
    // Needed for the case with no files, where the loop below creates nothing: a two-way run whose
    // local folder is missing ends before its first request.
    ASSERT_TRUE(QDir().mkpath(root));
    // The folder is there before the run, so the look-up finds it and no POST is due. The files
    // added below have the same bytes on both sides and so count as up to date.
    server->with_drive([](vev::fake::FakeDriveTree& d) { return d.add_folder("/Yedek"); });
    for (int i = 0; i < c.files; ++i) {
        const std::string name = "dosya_" + std::to_string(10000 + i) + ".txt";
        local_file(QString::fromStdString(name), QByteArray::fromStdString(std::to_string(i)));
        remote_file("/Yedek/" + name, std::to_string(i));
    }
    server->set_page_size(c.page_size);
    server->clear_log();

    const vev::MessageResult result = engine->run_backup_profile(profile(QStringLiteral("two_way")));

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    // Counted by the upload pass; the download pass leaves what that pass saw.
    EXPECT_THAT(result.value().toStdString(), HasSubstr("Zaten Güncel (Atlanan): " + std::to_string(c.files) + "\n"));
    // With 60 files this list grows to 7 calls: the look-up, then for each pass a first page and
    // two next pages. It is 21 calls for 240 files and 3 for none.
    std::vector<std::string> want{"GET /v1.0/me/drive/root:/Yedek:"};
    for (int pass = 0; pass < 2; ++pass) {
        want.push_back("GET /v1.0/me/drive/root:/Yedek:/children");
        for (std::size_t page = 1; page < c.listing_pages; ++page)
            want.push_back("<next page>");
    }
    // Entry 0 is the folder look-up and stays as it is. Later GETs that are not a first page are
    // folded into the marker, while other methods keep their text, so a stray POST or PUT still
    // breaks the comparison.
    std::vector<std::string> got = graph_calls();
    // Next-page links carry their own address; only their number matters here.
    for (std::size_t i = 1; i < got.size(); ++i)
        if (got[i] != "GET /v1.0/me/drive/root:/Yedek:/children" && got[i].rfind("GET ", 0) == 0)
            got[i] = "<next page>";
    EXPECT_EQ(got, want);
    EXPECT_EQ(server->request_count(), want.size()) << "nothing goes to the download or upload addresses";
}

INSTANTIATE_TEST_SUITE_P(ByFolderSize, NoChangeRun,
                         ::testing::Values(NoChangeCase{0, 0, 1}, NoChangeCase{60, 25, 3}, NoChangeCase{240, 25, 10}));

} // namespace
