// The live mount as a user meets it: the start and its refusals, files that appear, change, grow,
// vanish or go into new folders while the watcher runs, sign-out, stop and start again.
#include "tests/mount/live_mount_test_support_p.h"

#include <cmath>
#include <set>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using vev_test::Json;

class LiveMount : public vev_test::LiveMountOnFake {};

TEST_F(LiveMount, StartBringsBothSidesIntoStepThenWatches)
{
    remote_file("/Bulut/uzak.txt", "uzaktan");
    mount_file(QStringLiteral("yerel.txt"), "yerelden");

    const vev::MessageResult result = start(QStringLiteral("/Bulut"), true);

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value(), QStringLiteral("OneDrive '/Bulut' dizini '") + mount
                                  + QStringLiteral("' konumuna bağlandı ve canlı izleme başlatıldı!"));
    EXPECT_TRUE(mgr->watcher_active);
    EXPECT_EQ(mgr->last_event_msg(),
              QStringLiteral("Canlı klasör köprüsü aktif (") + mount + QStringLiteral(" ⇄ OneDrive:/Bulut)"));
    EXPECT_EQ(remote_content("/Bulut/yerel.txt"), "yerelden");
    EXPECT_EQ(vev_test::read_bytes(in_mount(QStringLiteral("uzak.txt"))), "uzaktan");
    EXPECT_THAT(progress, Not(IsEmpty())) << "the run reports through the start's callback";
    const auto known = mgr->_known_mtimes();
    EXPECT_EQ(known.size(), 2u);
    EXPECT_EQ(known.count(in_mount(QStringLiteral("uzak.txt"))), 1u);
    // The unsaved profile never reaches the profiles file.
    for (const auto& p : vev::OneDriveEngine::load_backup_profiles())
        EXPECT_NE(p.id, QStringLiteral("live_mount_sync"));

    // What the pull brought down is not sent back.
    server->clear_log();
    polls(3);
    EXPECT_THAT(uploads(), IsEmpty());

    mount_file(QStringLiteral("yeni.txt"), "yeni dosya");
    polls(3);
    EXPECT_THAT(uploads(), ElementsAre("/Bulut/yeni.txt"));
    EXPECT_EQ(remote_content("/Bulut/yeni.txt"), "yeni dosya");
    EXPECT_EQ(mgr->last_event_msg(), QStringLiteral("Otomatik yüklendi: yeni.txt ➔ /Bulut"));
}

TEST_F(LiveMount, StartWithoutPullOnlyTakesTheSnapshot)
{
    mount_file(QStringLiteral("eski.txt"), "eski");
    remote_file("/Bulut/uzak.txt", "uzak");

    ASSERT_TRUE(start(QStringLiteral("/Bulut"), false).ok());

    EXPECT_THAT(server->requests(), IsEmpty());
    EXPECT_FALSE(QFileInfo::exists(in_mount(QStringLiteral("uzak.txt"))));
    polls(3);
    EXPECT_THAT(uploads(), IsEmpty()) << "files of the snapshot are not sent";
}

TEST_F(LiveMount, SignedOutStartIsRefusedAndMakesNothing)
{
    engine->logout();

    const vev::MessageResult result = start();

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), QStringLiteral("Önce Microsoft OneDrive hesabınızı bağlamanız gerekiyor."));
    EXPECT_FALSE(QFileInfo::exists(mount));
    EXPECT_FALSE(mgr->watcher_active);
    EXPECT_EQ(mgr->last_event_msg(), QStringLiteral("Hazır"));
}

TEST_F(LiveMount, FailedFolderPreparationStopsTheStart)
{
    vev_test::write_bytes(mount, "klasör yerine dosya");

    const vev::MessageResult result = start();

    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().startsWith(QStringLiteral("Klasör hazırlanamadı: '") + mount)) << result.error().toStdString();
    EXPECT_FALSE(mgr->watcher_active);
    EXPECT_THAT(server->requests(), IsEmpty());
}

// A file still being copied in is sent once, whole, after it held still for a whole look.
TEST_F(LiveMount, GrowingFileIsSentOnlyWhenStableAndWhole)
{
    ASSERT_TRUE(start().ok());
    const QString path = in_mount(QStringLiteral("kopya.bin"));
    const QByteArray chunk(65536, 'k');
    int first = -1;
    on_each_poll([&](int number) {
        if (first < 0)
            first = number;
        const int step = number - first;
        if (step > 3)
            return;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(chunk);
    });
    polls(5);
    on_each_poll({});
    polls(3);

    ASSERT_THAT(uploads(), ElementsAre("/Bulut/kopya.bin"));
    EXPECT_EQ(QFileInfo(path).size(), 4 * chunk.size());
    EXPECT_EQ(server->uploaded_sha1("/Bulut/kopya.bin"), sha1_of(path));
}

TEST_F(LiveMount, ChangedFileIsSentAgainAndDeletionChangesNothingRemotely)
{
    mount_file(QStringLiteral("not.txt"), "ilk");
    set_mtime(in_mount(QStringLiteral("not.txt")), -60);
    ASSERT_TRUE(start().ok());

    mount_file(QStringLiteral("not.txt"), "ikinci");
    polls(3);
    EXPECT_THAT(uploads(), ElementsAre("/Bulut/not.txt"));
    EXPECT_EQ(remote_content("/Bulut/not.txt"), "ikinci");

    server->clear_log();
    ASSERT_TRUE(QFile::remove(in_mount(QStringLiteral("not.txt"))));
    polls(3);
    EXPECT_THAT(server->requests(), IsEmpty());
    EXPECT_EQ(remote_content("/Bulut/not.txt"), "ikinci");
    EXPECT_EQ(mgr->_known_mtimes().count(in_mount(QStringLiteral("not.txt"))), 1u) << "the entry stays";
}

// Saved again within 1.5 s of the time last seen: not sent until a later save moves the time on.
TEST_F(LiveMount, SaveWithinOneAndAHalfSecondsWaitsForALaterSave)
{
    const QString path = in_mount(QStringLiteral("taslak.txt"));
    mount_file(QStringLiteral("taslak.txt"), "1");
    // Whole seconds and quarters: the differences below are exact in floating point.
    const double base = std::floor(vev_test::now_s()) - 30;
    set_mtime_at(path, base);
    ASSERT_TRUE(start().ok());
    ASSERT_EQ(mgr->_known_mtimes().at(path), base);

    struct Save {
        double step;  // seconds after the time last sent (or seen at the snapshot)
        bool sent;
    };
    const Save saves[] = {{1.0, false}, {1.5, false}, {-5.0, false}, {1.75, true}, {1.25, false}, {4.0, true}};
    double last_sent = base;
    std::size_t sent = 0;
    for (const Save& s : saves) {
        SCOPED_TRACE(s.step);
        mount_file(QStringLiteral("taslak.txt"), QByteArray::number(s.step));
        set_mtime_at(path, last_sent + s.step);
        polls(3);
        if (s.sent) {
            ++sent;
            last_sent += s.step;
        }
        EXPECT_EQ(uploads().size(), sent);
        EXPECT_EQ(mgr->_known_mtimes().at(path), last_sent);
    }
    EXPECT_EQ(remote_content("/Bulut/taslak.txt"), "4");
}

struct ChainCase {
    const char* label;
    std::vector<std::string> remote_folders;  // made before the start
    std::vector<QString> files;               // below the mount folder, one after the other
    std::string fail_listing;                 // a OneDrive folder whose listing answers 503
    std::vector<std::string> sent;
    std::size_t folders_made;
    std::vector<std::string> names_in_parent;  // what /Bulut holds afterwards
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.label; }

class FolderChain : public vev_test::LiveMountOnFake, public ::testing::WithParamInterface<ChainCase> {};

// A sub-folder is made once, found again without regard to case, and never made blind.
TEST_P(FolderChain, MakesEachFolderOnceAndNeverATwin)
{
    const ChainCase& c = GetParam();
    for (const auto& f : c.remote_folders)
        server->with_drive([&](vev::fake::FakeDriveTree& d) { return d.add_folder(f); });
    if (!c.fail_listing.empty())
        fail_listing_of(c.fail_listing);
    ASSERT_TRUE(start().ok());

    for (const QString& f : c.files) {
        mount_file(f, f.toUtf8());
        polls(3);
    }

    EXPECT_EQ(uploads(), c.sent);
    EXPECT_EQ(requests_with("POST"), c.folders_made);
    EXPECT_EQ(remote_names("/Bulut"), c.names_in_parent) << server->dump_drive();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderChain,
    ::testing::Values(
        ChainCase{"new_folder_made_once", {}, {"Yeni Klasör/a.txt", "Yeni Klasör/b.txt"}, "",
                  {"/Bulut/Yeni Klasör/a.txt", "/Bulut/Yeni Klasör/b.txt"}, 1, {"Yeni Klasör"}},
        ChainCase{"nested_folders", {}, {"a/b/c.txt"}, "", {"/Bulut/a/b/c.txt"}, 2, {"a"}},
        ChainCase{"found_without_regard_to_case", {"/Bulut/Belgeler"}, {"belgeler/x.txt"}, "",
                  {"/Bulut/belgeler/x.txt"}, 0, {"Belgeler"}},
        ChainCase{"hidden_folder_is_walked", {}, {".gizli/dosya.txt"}, "", {"/Bulut/.gizli/dosya.txt"}, 1, {".gizli"}},
        ChainCase{"failed_listing_makes_nothing_blind", {"/Bulut/Arsiv"}, {"Arsiv/y.txt"}, "/Bulut", {"/Bulut/Arsiv/y.txt"},
                  0, {"Arsiv"}}),
    [](const auto& info) { return std::string(info.param.label); });

// A restart after a stop runs the pull again; the folder made by the first run is found, not doubled.
TEST_F(LiveMount, SecondRunFindsTheFolderTheFirstMade)
{
    ASSERT_TRUE(start().ok());
    mount_file(QStringLiteral("Proje/plan.txt"), "plan");
    polls(3);
    ASSERT_TRUE(mgr->stop_live_folder_mount().ok());

    ASSERT_TRUE(start(QStringLiteral("/Bulut"), true).ok());
    mount_file(QStringLiteral("Proje/takvim.txt"), "takvim");
    polls(3);

    EXPECT_EQ(remote_names("/Bulut"), std::vector<std::string>{"Proje"}) << server->dump_drive();
    EXPECT_EQ(remote_names("/Bulut/Proje"), (std::vector<std::string>{"plan.txt", "takvim.txt"}));
    EXPECT_EQ(requests_with("POST"), 1u);
}

// The old watcher learns of the stop although the flag is set again: one thread looks, each file goes
// up once.
TEST_F(LiveMount, StopThenStartLeavesOneWatcher)
{
    ASSERT_TRUE(start().ok());
    polls(2);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(mgr->stop_live_folder_mount().ok());
        EXPECT_FALSE(mgr->watcher_active);
        ASSERT_TRUE(start().ok());
        EXPECT_TRUE(mgr->watcher_active);
    }
    {
        std::lock_guard lock(poll_mutex);
        poll_threads.clear();
    }
    server->clear_log();
    for (int i = 0; i < 4; ++i)
        mount_file(QStringLiteral("dosya") + QString::number(i) + QStringLiteral(".txt"), "içerik");
    polls(8);

    const auto sent_paths = uploads();
    EXPECT_EQ(sent_paths.size(), 4u);
    std::multiset<std::string> sent(sent_paths.begin(), sent_paths.end());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sent.count("/Bulut/dosya" + std::to_string(i) + ".txt"), 1u);
    // A stopped watcher caught inside a look may end that look; the looks after it come from one thread.
    std::lock_guard lock(poll_mutex);
    ASSERT_GE(poll_threads.size(), 8u);
    EXPECT_EQ(std::set<std::thread::id>(poll_threads.end() - 4, poll_threads.end()).size(), 1u)
        << "looks came from more than one watcher thread";
}

TEST_F(LiveMount, StopWhenNothingRunsSucceedsTheSameWay)
{
    const vev::MessageResult result = mgr->stop_live_folder_mount();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), QStringLiteral("Canlı klasör izleyicisi durduruldu."));
    EXPECT_EQ(mgr->last_event_msg(), QStringLiteral("Canlı klasör izleyicisi durduruldu."));
    EXPECT_FALSE(mgr->watcher_active);
}

// A second start while running pulls for the new folder and names it, but the watcher keeps its own.
TEST_F(LiveMount, SecondStartKeepsTheRunningWatchersFolder)
{
    server->with_drive([](vev::fake::FakeDriveTree& d) { return d.add_folder("/Diger"); });
    ASSERT_TRUE(start(QStringLiteral("/Bulut")).ok());
    const vev::MessageResult again = start(QStringLiteral("/Diger"));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(mgr->last_event_msg(),
              QStringLiteral("Canlı klasör köprüsü aktif (") + mount + QStringLiteral(" ⇄ OneDrive:/Diger)"));

    mount_file(QStringLiteral("yeni.txt"), "yeni");
    polls(3);
    EXPECT_THAT(uploads(), ElementsAre("/Bulut/yeni.txt"));
}

TEST_F(LiveMount, SignedOutSkipsThePassUntilSignedInAgain)
{
    ASSERT_TRUE(start().ok());
    engine->logout();
    server->clear_log();
    mount_file(QStringLiteral("bekleyen.txt"), "bekliyor");
    polls(4);
    EXPECT_THAT(server->requests(), IsEmpty());
    EXPECT_TRUE(mgr->watcher_active) << "sign-out does not stop the watcher";

    sign_in(Json{{"access_token", "fake-access-token"}, {"refresh_token", "fake-refresh-token"}, {"expires_in", 3600}});
    polls(3);
    EXPECT_THAT(uploads(), ElementsAre("/Bulut/bekleyen.txt"));
}

// A failed upload leaves no message and is tried again only once the file changes.
TEST_F(LiveMount, FailedUploadWaitsForTheNextChange)
{
    ASSERT_TRUE(start().ok());
    fail_upload_of("/Bulut/rapor.txt");
    mount_file(QStringLiteral("rapor.txt"), "rapor");
    polls(6);
    EXPECT_THAT(uploads(), ElementsAre("/Bulut/rapor.txt"));
    EXPECT_EQ(mgr->last_event_msg(),
              QStringLiteral("Canlı klasör köprüsü aktif (") + mount + QStringLiteral(" ⇄ OneDrive:/Bulut)"));

    server->clear_faults();
    set_mtime(in_mount(QStringLiteral("rapor.txt")), 10);
    polls(3);
    EXPECT_THAT(uploads(), ElementsAre("/Bulut/rapor.txt", "/Bulut/rapor.txt"));
    EXPECT_EQ(remote_content("/Bulut/rapor.txt"), "rapor");
    EXPECT_EQ(mgr->last_event_msg(), QStringLiteral("Otomatik yüklendi: rapor.txt ➔ /Bulut"));
}

TEST_F(LiveMount, MountFolderRemovedWhileRunningSkipsPassesUntilItIsBack)
{
    ASSERT_TRUE(start().ok());
    ASSERT_TRUE(QDir(mount).removeRecursively());
    polls(3);
    EXPECT_THAT(server->requests(), IsEmpty());

    mount_file(QStringLiteral("geri.txt"), "geri");
    polls(3);
    EXPECT_THAT(uploads(), ElementsAre("/Bulut/geri.txt"));
}

// The watcher calls the engine while other threads do: every call of every thread succeeds.
TEST_F(LiveMount, WatcherAndOtherCallersShareTheEngine)
{
    ASSERT_TRUE(start().ok());
    for (int i = 0; i < 6; ++i)
        mount_file(QStringLiteral("izlenen") + QString::number(i) + QStringLiteral(".txt"), "izlenen");
    std::vector<std::thread> callers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&, t] {
            const QString own = text_file(QStringLiteral("disari") + QString::number(t) + QStringLiteral(".txt"), "dışarıdan");
            for (int i = 0; i < 4; ++i) {
                if (!engine->list_folder(QStringLiteral("/Bulut")).ok())
                    ++failures;
                if (!engine->upload_path(own, QStringLiteral("/Diger")).ok())
                    ++failures;
                (void)mgr->last_event_msg();
                (void)mgr->_known_mtimes();
            }
        });
    for (auto& c : callers)
        c.join();
    polls(3);

    EXPECT_EQ(failures.load(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(remote_content("/Bulut/izlenen" + std::to_string(i) + ".txt"), "izlenen");
    EXPECT_EQ(vev::OneDriveEngine::load_transfer_history().size(), 6u + 3u * 4u) << "no record lost";
}

}  // namespace
