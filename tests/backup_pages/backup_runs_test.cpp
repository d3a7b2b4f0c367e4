// Backup runs from the window against the fake Graph server: one profile with its report box, all
// profiles in one worker, the explorer's unsaved quick-sync profile, and the 60-second scheduler driven
// by a test clock, with a blocking background call holding the gate shut.
#include "app/backup/backup_center_page.h"
#include "tests/app_support/fake_graph_reexec_p.h"
#include "tests/app_support/test_gate_p.h"
#include "tests/backup_pages/backup_test_support_p.h"
#include "tests/fakes/fake_graph_server.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

using namespace vev;
using namespace backup_test;
using vev::fake::FakeDriveTree;
using Json = nlohmann::ordered_json;

namespace {

using app_test::Gate;

// These cases store a list of backup profiles, build the main window over it, and start runs by
// button, by direct call or by a scheduler tick. A run works on a background worker, so a case
// first waits for the worker list to empty, then polls for the report box or status text, and last
// checks the tables, the local folder and the fake drive. init() gives the shared server an empty
// drive and resets the clock. open_window() has to come before the helpers that read the window.
// cleanup() waits for the workers before it destroys the window.
const QString kSeparator = QStringLiteral("\n\n---\n\n");

}  // namespace

// Qt Test runs init() and cleanup() around each private slot. The server is shared by all the
// cases, while the window and the state files start afresh.
class BackupRunsTest : public QObject {
    Q_OBJECT

public:
    explicit BackupRunsTest(fake::FakeGraphServer& fake) : server(fake) {}

private:
    // Borrowed from the caller, so the server has to outlive this object.
    fake::FakeGraphServer& server;
    // Empty until open_window() runs, because the profiles must be in the store before the window
    // is built. The accessors below dereference it without a check.
    std::unique_ptr<RozEdereZerodo> window;
    // Scheduler time in seconds. Cases move it by assignment, since a real 30-minute interval
    // would be far too long to wait for.
    double now = 1000000.0;

    BackupCenterPage* page() const { return window->backup_center_page; }
    QTableWidget* table() const { return page()->tbl_backups; }
    QTableWidget* history() const { return window->findChild<QTableWidget*>(QStringLiteral("tbl_history")); }
    QString status() const { return window->lbl_status->text(); }

    // A local folder under HOME holding the given files (name → content).
    QString folder(const QString& name, const std::vector<std::pair<QString, QByteArray>>& files = {})
    {
        const QString path = QDir::homePath() + QLatin1Char('/') + name;
        // Folder names recur between cases ("Bir" and "Uc" are used twice), so leftovers go first.
        // Otherwise an old file would change the transfer counts.
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        for (const auto& [file, bytes] : files) {
            QFile f(path + QLatin1Char('/') + file);
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
        return path;
    }

    void open_window(const std::vector<BackupProfile>& stored, bool signed_in = true)
    {
        // Saved before the window is built, so the window has the profiles without a refresh call.
        // A case that saves a new list later must call _refresh_backup_profiles_table() itself.
        OneDriveEngine::save_backup_profiles(stored);
        window = std::make_unique<RozEdereZerodo>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->nav_list->setCurrentRow(2);
        // The lambda reads the member at each call, so assigning to now is enough to move the
        // scheduler's time.
        page()->scheduler.clock = [this] { return now; };
        // The access token must equal the one init() registers with the server. Only the scheduler
        // gate case passes false, to begin signed out.
        if (signed_in)
            QVERIFY(window->engine->_save_tokens(Json{{"access_token", "fake-access-token"},
                                                      {"refresh_token", "fake-refresh"},
                                                      {"expires_in", 3600}}));
    }

    // Polling keeps the event loop turning, so the workers' results can be delivered meanwhile. An
    // empty list does not mean that the report box has been seen, which is why callers poll for
    // that separately.
    void wait_idle() { QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000); }

    void click(const char* name) { QTest::mouseClick(page()->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton); }

    bool on_drive(const std::string& path) const
    {
        return server.with_drive([&](FakeDriveTree& d) { return d.find_by_path(path) != nullptr; });
    }

    // Calls the scheduler's check directly, so a case decides exactly when a tick happens and can
    // inspect the state right after it.
    void tick() { window->_check_scheduled_backups(); }

private slots:
    void init()
    {
        reset_state_files();
        server.clear_faults();
        server.clear_routes();
        server.set_valid_token("fake-access-token");
        // A new tree drops the uploads of earlier cases. Without this, the check that /Uc/3.txt is
        // absent after a throwing run would find the copy that the run-all case uploaded.
        server.with_drive([](FakeDriveTree& d) {
            d = FakeDriveTree();
            return 0;
        });
        // The gate case leaves the clock at 900000, so it has to be put back for the case that
        // follows.
        now = 1000000.0;
    }
    void cleanup()
    {
        // A case can fail before it opens a window, and cleanup() still runs then.
        if (window) {
            // The threads must have finished before the window they report to is destroyed.
            QTRY_VERIFY_WITH_TIMEOUT(!window->workers_still_running(), 30000);
            // The engine is reached through the window, so the logout has to come before the
            // reset.
            window->engine->logout();
        }
        window.reset();
    }

    void run_selected_with_report()
    {
        const QString local = folder("Belgeler", {{"a.txt", "aaa"}, {"b.txt", "bb"}});
        open_window({profile("prof_1", "Belgeler", local, "/Yedek/Belgeler"), profile("prof_2", "Öteki", local, "/Öteki")});
        // Must exist before the run ends: a modal box spins its own event loop and would wait for
        // an answer that nobody gives.
        BoxCloser boxes;
        table()->selectRow(0);
        click("btn_run_sel_bp");
        // Checked before control returns to the event loop, so the worker is still listed however
        // fast it finishes. The visible progress bar sets a run by hand apart from a scheduled
        // one.
        QCOMPARE(window->_active_workers.size(), 1);
        QVERIFY(window->progress_bar->isVisible());
        wait_idle();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t(1), 10000);

        const SeenBox& box = boxes.boxes[0];
        QCOMPARE(box.title, QStringLiteral("Yedekleme Raporu"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.format, Qt::PlainText);
        QVERIFY2(box.text.startsWith(QStringLiteral("Yedekleme Profili: Belgeler\nYeni Aktarılan Dosya: 2\n")),
                 qPrintable(box.text));
        QCOMPARE(status(), QStringLiteral("✓ 'Belgeler' yedeklemesi tamamlandı."));
        QVERIFY(on_drive("/Yedek/Belgeler/a.txt") && on_drive("/Yedek/Belgeler/b.txt"));

        // Both tables were read again: the stored outcome and the run's history records.
        QVERIFY2(cell(*table(), 0, 5).endsWith(QStringLiteral("  |  ✓ 2 aktarıldı, 0 güncel")),
                 qPrintable(cell(*table(), 0, 5)));
        // The second profile was not selected, so its row still shows the never-run text.
        QCOMPARE(cell(*table(), 1, 5), QStringLiteral("Henüz çalıştırılmadı  |  Bekliyor"));
        // Two uploaded files give two records and the profile run adds a third. Newest comes
        // first, so the profile's record in row 0 was written after those of its files.
        QCOMPARE(history()->rowCount(), 3);
        QCOMPARE(cell(*history(), 0, 1), QStringLiteral("⇄ Yedekleme"));
        QCOMPARE(colour(*history(), 0, 1), QStringLiteral("#A78BFA"));
        QCOMPARE(cell(*history(), 1, 1), QStringLiteral("↑ Yükleme"));
        QCOMPARE(colour(*history(), 1, 1), QStringLiteral("#34D399"));
        // A run by hand never touches the schedule.
        QVERIFY(window->_last_auto_run_ts.empty());
        QTRY_VERIFY_WITH_TIMEOUT(!window->progress_bar->isVisible(), 10000);
    }

    void failed_run_still_reports_and_refreshes()
    {
        // The folder is never created. The markup characters here and in the profile name would be
        // swallowed or rendered if the box or the status label treated its text as rich text.
        const QString missing = QDir::homePath() + QStringLiteral("/Yok <b>&</b>");
        open_window({profile("prof_1", "<b>Eksik</b> & co", missing, "/Yedek")});
        BoxCloser boxes;
        table()->selectRow(0);
        page()->_on_run_selected_backup_profile();
        wait_idle();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t(1), 10000);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Yedekleme Raporu"));
        // A missing source folder is an ordinary result and not an exception, so the box appears
        // with the same title and icon as after a success. The reason stands in the text, and the
        // status line swaps ✓ for ⚠.
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Yerel kaynak klasör bulunamadı: ") + missing);
        QCOMPARE(boxes.boxes[0].format, Qt::PlainText);
        QCOMPARE(status(), QStringLiteral("⚠ '<b>Eksik</b> & co' yedeklemesi tamamlandı."));
        QCOMPARE(window->lbl_status->textFormat(), Qt::PlainText);
    }

    // The result handler relists the explorer's local pane, so downloaded files show there.
    void run_relists_the_local_pane()
    {
        server.with_drive([](FakeDriveTree& d) { return d.add_file("/Bulut/indir.txt", "içerik"); });
        const QString local = folder("Gelen");
        open_window({profile("prof_1", "Gelen", local, "/Bulut", "cloud_to_pc")});
        // The pane has to show the target folder, still empty, before the run. Nothing navigates
        // again afterwards, so the row counted at the end can only come from the relisting.
        window->_navigate_local(local);
        auto* local_table = window->findChild<QTableWidget*>(QStringLiteral("tbl_local"));
        QVERIFY(local_table);
        QCOMPARE(local_table->rowCount(), 0);
        BoxCloser boxes;
        window->_execute_backup_profile(window->_backup_profiles[0]);
        wait_idle();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t(1), 10000);
        QVERIFY(QFile::exists(local + QStringLiteral("/indir.txt")));
        QCOMPARE(local_table->rowCount(), 1);
    }

    // The explorer's unsaved two-way profile runs through the window and leaves no row behind.
    void quick_sync_profile()
    {
        // One file exists only locally and the other only on the drive, so the two-way run must
        // copy in both directions to pass.
        const QString local = folder("Esit", {{"yerel.txt", "y"}});
        server.with_drive([](FakeDriveTree& d) { return d.add_file("/Esit/uzak.txt", "u"); });
        open_window({profile("prof_1", "Bir", local, "/Bir")});
        // Comparing the raw bytes catches an added profile and also a run outcome written into the
        // stored one.
        const QByteArray stored_before = file_bytes(BACKUP_PROFILES_FILE());
        BoxCloser boxes;
        BackupProfile quick = profile("quick_sync", "Hızlı Eşitleme", local, "/Esit", "two_way");
        window->_execute_backup_profile(quick);
        // The running text is set before the call returns, so no polling is needed.
        QCOMPARE(status(), QStringLiteral("'Hızlı Eşitleme' yedekleme profili çalıştırılıyor..."));
        wait_idle();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t(1), 10000);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Yedekleme Raporu"));
        QVERIFY(on_drive("/Esit/yerel.txt"));
        QVERIFY(QFile::exists(local + QStringLiteral("/uzak.txt")));
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(file_bytes(BACKUP_PROFILES_FILE()), stored_before);
    }

    void run_all_reports_in_table_order()
    {
        const QString one = folder("Bir", {{"1.txt", "1"}});
        const QString three = folder("Uc", {{"3.txt", "333"}});
        // The missing folder belongs to the middle profile, which shows both that the batch goes
        // on after a failure and that its message keeps its place in the report.
        const QString missing = QDir::homePath() + QStringLiteral("/yok");
        open_window({profile("prof_1", "Bir", one, "/Bir"), profile("prof_2", "İki", missing, "/Iki"),
                     profile("prof_3", "Üç", three, "/Uc")});
        BoxCloser boxes;
        click("btn_run_all_bp");
        QCOMPARE(status(), QStringLiteral("Tüm yedekleme profilleri sırayla çalıştırılıyor..."));
        QCOMPARE(window->_active_workers.size(), 1);  // one worker for the whole batch
        wait_idle();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t(1), 10000);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Toplu Yedekleme Raporu"));
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Information);
        // Three profiles are joined by two separators, so splitting gives one part per profile in
        // table order.
        const QStringList parts = boxes.boxes[0].text.split(kSeparator);
        QCOMPARE(parts.size(), 3);
        QVERIFY2(parts[0].startsWith(QStringLiteral("Yedekleme Profili: Bir\n")), qPrintable(parts[0]));
        QCOMPARE(parts[1], QStringLiteral("Yerel kaynak klasör bulunamadı: ") + missing);  // the failure does not stop the batch
        QVERIFY2(parts[2].startsWith(QStringLiteral("Yedekleme Profili: Üç\n")), qPrintable(parts[2]));
        QVERIFY(on_drive("/Bir/1.txt") && on_drive("/Uc/3.txt"));
        QVERIFY2(cell(*table(), 2, 5).endsWith(QStringLiteral("✓ 1 aktarıldı, 0 güncel")), qPrintable(cell(*table(), 2, 5)));
        // Each of the two good runs uploads one file and leaves two records, one for the file and
        // one for the profile, which makes four. The bound leaves open whether the failed profile
        // adds one.
        QVERIFY(history()->rowCount() >= 4);

        // One profile: its summary alone; an empty list: nothing at all.
        OneDriveEngine::save_backup_profiles({profile("prof_3", "Üç", three, "/Uc")});
        window->_refresh_backup_profiles_table();
        page()->_on_run_all_backup_profiles();
        wait_idle();
        // The closer keeps the boxes it has seen, so the count goes on from the first run and the
        // new box is at index 1.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t(2), 10000);
        QVERIFY(!boxes.boxes[1].text.contains(QStringLiteral("---")));
        QVERIFY(boxes.boxes[1].text.startsWith(QStringLiteral("Yedekleme Profili: Üç\n")));

        OneDriveEngine::save_backup_profiles({});
        window->_refresh_backup_profiles_table();
        // A marker text: if the empty run-all wrote anything to the status line, the last
        // comparison would fail.
        window->lbl_status->setText(QStringLiteral("önceki"));
        page()->_on_run_all_backup_profiles();
        QVERIFY(window->_active_workers.isEmpty());
        // Gives a late box time to open before the count is checked.
        QTest::qWait(30);
        QCOMPARE(boxes.boxes.size(), std::size_t(2));
        QCOMPARE(status(), QStringLiteral("önceki"));
    }

    // A run that throws (its local folder cannot be made: a file stands there) ends in the status line
    // alone: no report box, and in a run-all the profiles after it do not run.
    void a_run_that_throws_shows_only_the_error()
    {
        const QString blocked = QDir::homePath() + QStringLiteral("/dosya");
        {
            QFile f(blocked);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A path below a regular file can't be created as a folder, so the download fails with an
        // exception, unlike a missing source folder, which gives a report.
        const QString sub = blocked + QStringLiteral("/alt");
        const QString expected = QStringLiteral("⚠ Hata: Klasör oluşturulamadı: ") + sub;
        server.with_drive([](FakeDriveTree& d) { return d.add_file("/Kaynak/k.txt", "k"); });
        const QString one = folder("Bir", {{"1.txt", "1"}});
        const QString three = folder("Uc", {{"3.txt", "333"}});
        open_window({profile("prof_1", "Bir", one, "/Bir"), profile("prof_2", "Bozuk", sub, "/Kaynak", "cloud_to_pc"),
                     profile("prof_3", "Üç", three, "/Uc")});
        BoxCloser boxes;

        table()->selectRow(1);
        page()->_on_run_selected_backup_profile();
        wait_idle();
        QTRY_COMPARE_WITH_TIMEOUT(status(), expected, 10000);
        QTest::qWait(50);
        QVERIFY(boxes.boxes.empty());

        // The status line already holds the expected error from the run before. Run-all overwrites
        // it with its own running text at the start, so the error has to be set again for the
        // check to pass.
        page()->_on_run_all_backup_profiles();
        wait_idle();
        QTRY_COMPARE_WITH_TIMEOUT(status(), expected, 10000);
        QTest::qWait(50);
        QVERIFY(boxes.boxes.empty());
        // The upload made before the throw stays on the drive; the batch is cut short, not rolled
        // back.
        QVERIFY(on_drive("/Bir/1.txt"));
        QVERIFY(!on_drive("/Uc/3.txt"));  // after the throw nothing more ran

        // Scheduled: only the status line changes; the table keeps what it showed.
        OneDriveEngine::save_backup_profiles({profile("prof_2", "Bozuk", sub, "/Kaynak", "cloud_to_pc", 30)});
        window->_refresh_backup_profiles_table();
        // Taken after the refresh and before the tick, so the comparison below covers the
        // scheduled run alone.
        const QString shown = cell(*table(), 0, 5);
        const int history_rows = history()->rowCount();
        tick();
        wait_idle();
        QTRY_COMPARE_WITH_TIMEOUT(status(), expected, 10000);
        QTest::qWait(50);
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(cell(*table(), 0, 5), shown);
        QCOMPARE(history()->rowCount(), history_rows);
    }

    void scheduler_gate_and_order()
    {
        const QString local = folder("Plan", {{"p.txt", "p"}});
        // The first profile has interval 0, which means by hand only. Standing first in the list,
        // it would be started first if the scheduler did not skip it.
        open_window({profile("prof_m", "Elle", local, "/Elle", "pc_to_cloud", 0),
                     profile("prof_a", "Yarım Saat", local, "/A", "pc_to_cloud", 30),
                     profile("prof_b", "Saatlik", local, "/B", "pc_to_cloud", 60)},
                    false);
        BoxCloser boxes;

        // Signed out: nothing starts, nothing is recorded.
        window->engine->logout();
        const QString before = status();
        tick();
        QVERIFY(window->_active_workers.isEmpty());
        // A refused tick must leave no start time, or the profile would have to wait out a whole
        // interval after sign-in.
        QVERIFY(window->_last_auto_run_ts.empty());
        QCOMPARE(status(), before);

        QVERIFY(window->engine->_save_tokens(
            Json{{"access_token", "fake-access-token"}, {"refresh_token", "fake-refresh"}, {"expires_in", 3600}}));
        // Every scheduled profile counts as never started: the first in list order goes, one per tick.
        tick();
        QCOMPARE(window->_active_workers.size(), 1);
        QCOMPARE(status(), QStringLiteral("Otomatik yedekleme çalışıyor: Yarım Saat..."));
        QVERIFY(!window->progress_bar->isVisible());
        QCOMPARE(window->_last_auto_run_ts.size(), std::size_t(1));
        // The start time is recorded when the run starts, while the worker is still listed, and
        // not when it ends.
        QCOMPARE(window->_last_auto_run_ts.at(QStringLiteral("prof_a")), now);
        tick();  // a scheduled run is itself a running worker
        QCOMPARE(window->_active_workers.size(), 1);
        wait_idle();
        QVERIFY(on_drive("/A/p.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(cell(*table(), 1, 5).endsWith(QStringLiteral("✓ 1 aktarıldı, 0 güncel")), 10000);
        QCOMPARE(cell(*history(), 0, 1), QStringLiteral("⇄ Yedekleme"));
        // A scheduled success refreshes the tables but writes no completion text, so the starting
        // message stays.
        QCOMPARE(status(), QStringLiteral("Otomatik yedekleme çalışıyor: Yarım Saat..."));

        // Any other background call keeps the gate shut; the due profile is not remembered as pending.
        auto gate = std::make_shared<Gate>();
        window->_run_async([gate] {
            gate->wait();
            return 0;
        }, [](int) {}, QStringLiteral("bekliyor"), AsyncOptions());
        // prof_b is due here, since it has no entry yet, so only the blocked worker can hold it
        // back.
        tick();
        QCOMPARE(window->_active_workers.size(), 1);
        QCOMPARE(window->_last_auto_run_ts.count(QStringLiteral("prof_b")), std::size_t(0));
        gate->open();
        wait_idle();
        // Opening the gate starts nothing by itself; it takes a new tick to find that prof_b is
        // due.
        tick();
        QCOMPARE(status(), QStringLiteral("Otomatik yedekleme çalışıyor: Saatlik..."));
        wait_idle();
        QVERIFY(on_drive("/B/p.txt"));

        // From start to start: not before the interval has passed, then at the first open tick.
        const double started = now;
        tick();
        QVERIFY(window->_active_workers.isEmpty());
        // Half a second short of 30 × 60 = 1800 seconds.
        now = started + 1799.5;
        tick();
        QVERIFY(window->_active_workers.isEmpty());
        // Exactly 1800 seconds have passed and the run starts, so the limit itself counts as due.
        // prof_b, with 3600 seconds, is not due yet.
        now = started + 1800.0;
        tick();
        QCOMPARE(status(), QStringLiteral("Otomatik yedekleme çalışıyor: Yarım Saat..."));
        QCOMPARE(window->_last_auto_run_ts.at(QStringLiteral("prof_a")), started + 1800.0);
        wait_idle();

        // A clock set back waits until it has passed the recorded start again.
        now = started - 100000.0;
        tick();
        QVERIFY(window->_active_workers.isEmpty());
        QCOMPARE(window->_last_auto_run_ts.count(QStringLiteral("prof_m")), std::size_t(0));
        QTest::qWait(30);
        QVERIFY(boxes.boxes.empty());  // scheduled runs show no box
    }

    void scheduler_keys_on_id()
    {
        const QString local = folder("Ayni", {{"x.txt", "x"}});
        // Both profiles share one id, and therefore one entry in _last_auto_run_ts.
        open_window({profile("dup", "Birinci", local, "/D1", "pc_to_cloud", 30),
                     profile("dup", "İkinci", local, "/D2", "pc_to_cloud", 30)});
        tick();
        QCOMPARE(status(), QStringLiteral("Otomatik yedekleme çalışıyor: Birinci..."));
        wait_idle();
        // The clock stands still, so the shared entry is 0 seconds old and neither profile is due.
        // The second one has not run at all.
        tick();  // the second shares the entry the first just wrote
        QVERIFY(window->_active_workers.isEmpty());

        // A deleted profile keeps its entry; a later one with the same id takes it over.
        OneDriveEngine::save_backup_profiles({profile("dup", "Yeni", local, "/D3", "pc_to_cloud", 30),
                                              profile("prof_z", "Sonra", local, "/Z", "pc_to_cloud", 30)});
        window->_refresh_backup_profiles_table();
        // "Yeni" comes first in the list but inherits the entry for "dup", so the tick passes over
        // it and starts prof_z, which has none.
        tick();
        QCOMPARE(status(), QStringLiteral("Otomatik yedekleme çalışıyor: Sonra..."));
        wait_idle();
        QVERIFY(!on_drive("/D3/x.txt"));
        QVERIFY(!on_drive("/D2/x.txt"));
    }
};

int main(int argc, char** argv)
{
    // The test class takes a server in its constructor, so QTEST_MAIN, which default-constructs
    // its test object, can't be used here.
    return app_test::run_with_fake_graph<BackupRunsTest>(argc, argv, "VEV_BACKUP_FAKE_SOCKETS", "backup_runs_test");
}

#include "backup_runs_test.moc"
