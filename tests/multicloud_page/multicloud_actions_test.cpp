// The multi-cloud page's first two cards at work, offscreen against the fake Graph server: the mount
// folder and its bookmark in the private HOME, the live watcher started and stopped from the page, the
// real WebDAV drive on a free port, and disk cross backups into temporary "disks" from lsblk answers.
#include "app/multicloud/disks_card.h"
#include "app/multicloud/mount_card.h"
#include "app/multicloud/webdav_drive_toggle.h"
#include "app/window/window_fonts.h"
#include "bridge_engine/mount/local_mount_manager.h"
#include "bridge_engine/webdav_drive/reusable_dav_server.h"
#include "cloud_engine/config/engine_module.h"
#include "tests/app_support/window_teardown_p.h"
#include "tests/app_support/fake_graph_reexec_p.h"
#include "tests/app_support/loopback_socket_p.h"
#include "tests/app_support/message_boxes_p.h"
#include "tests/app_support/test_gate_p.h"
#include "tests/multicloud_page/multicloud_test_support_p.h"

#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <chrono>
#include <memory>

using namespace vev;
using namespace multicloud_test;
using app_test::BoxCloser;
using app_test::SeenBox;
using vev::fake::FakeDriveTree;

namespace {

// Clicks the real buttons of the multi-cloud page and compares what a user would see (status line,
// mount label, message boxes, history rows) with what happened underneath: files on both sides,
// calls to stub programs, open ports and the clipboard. Before a test slot the fake server's drive
// is rebuilt and a new window opened on the page, signed out; afterwards workers are waited for,
// mounts stopped and the window closed. A watcher for boxes has to exist before the click that
// raises one, and state that must precede a box is recorded inside its handler. Work done by
// workers is awaited with `idle()`, detached programs by polling.
const QString kSignInText = QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın.");

// `init()` deletes this file, so HOME must already lead to a private folder when the tests run.
QString bookmarks_path() { return QDir::home().filePath(QStringLiteral(".config/gtk-3.0/bookmarks")); }

// Tries a plain TCP connection to the loopback address. A closed port there is refused at once, so
// the function can also show that a stopped drive no longer listens.
bool accepts_connections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<unsigned short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With no socket the `&&` skips the connect and the answer is false.
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with `init()` before and
// `cleanup()` after each test slot. The helpers above them are plain private methods, so they are
// not run as tests.
class MultiCloudActionsTest : public QObject {
    Q_OBJECT

public:
    explicit MultiCloudActionsTest(fake::FakeGraphServer& fake) : server(fake) {}

private:
    fake::FakeGraphServer& server;
    // Stands in for the external programs: it records calls to xdg-open and gio and supplies the
    // lsblk answer. It is made before the window and dropped after the window has closed.
    std::unique_ptr<StubBin> bin;
    std::unique_ptr<RozEdereZerodo> window;

    MultiCloudPage* page() const { return window->multicloud_page; }
    QString status() const { return window->lbl_status->text(); }
    QString mount_label() const { return page()->lbl_mount_status->text(); }
    // Read from the manager at the time of the call, so expected texts built with it follow the
    // settings after `reopen_with_settings()`.
    QString mount_dir() const { return window->mount_mgr->mount_dir; }
    // Looks the button up by its object name, so renaming a widget breaks these tests at run time
    // and not at compile time.
    QPushButton* button(const char* name) const { return child<QPushButton>(*page(), QLatin1String(name)); }

    void open_window()
    {
        window = std::make_unique<RozEdereZerodo>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Row 5 is the multi-cloud page. The window is exposed first, because the tests send real
        // mouse events to its widgets.
        window->nav_list->setCurrentRow(5);
    }
    // Waits until the window has no active worker left. A box raised by the finished work may
    // still be on its way, which is why tests wait for boxes separately.
    void idle() { QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000); }
    // Closes the old window before writing the settings, so the new window starts from exactly
    // this file. A sign-in has to come after this call, since it belongs to the window's engine.
    void reopen_with_settings(const QJsonObject& settings)
    {
        app_test::close_window_after_workers(window);
        QVERIFY(write_file(SETTINGS_FILE(), QJsonDocument(settings).toJson()));
        open_window();
    }
    // The explorer at `folder` of OneDrive, its listing done.
    void explorer_at(const QString& folder)
    {
        window->_navigate_remote(folder);
        idle();
        // Confirms that the navigation reached the folder, as later texts and transfers depend on
        // it.
        QCOMPARE(window->current_remote_dir, folder);
    }
    // The answer must be in place before the refresh, which scans for disks. Callers use the table
    // and `_ext_disks` straight afterwards, without waiting.
    void disks(const QStringList& devices)
    {
        bin->set_lsblk(lsblk_answer(devices));
        window->_refresh_external_disks_table();
    }
    // Copies the content out while inside the `with_drive` callback, so no pointer into the tree
    // leaves it. "<missing>" tells an absent item from an empty file.
    std::string remote_content(const std::string& path) const
    {
        return server.with_drive([&](FakeDriveTree& d) {
            const auto* item = d.find_by_path(path);
            return item ? item->content : std::string("<missing>");
        });
    }

private slots:
    // The server lives on across the slots, so faults, routes, token and drive are reset first;
    // otherwise one slot's changes would reach the next.
    void init()
    {
        server.clear_faults();
        server.clear_routes();
        server.set_drive_resource(std::nullopt);
        server.set_valid_token("fake-access-token");
        server.with_drive([](FakeDriveTree& d) {
            d = FakeDriveTree();
            d.add_folder("/Belgeler");
            d.add_file("/Belgeler/a.txt", "alfa");
            d.add_file("/Belgeler/b.txt", "beta");
            // A sub-folder with a file in it, so that the disk backup can show it takes only the
            // two files beside it.
            d.add_folder("/Belgeler/alt");
            d.add_file("/Belgeler/alt/derin.txt", "girilmez");
            return 0;
        });
        bin = std::make_unique<StubBin>();
        // Settings, history and bookmarks are removed before the window opens, so it starts with
        // the default mount folder and no old history.
        QFile::remove(SETTINGS_FILE());
        QFile::remove(TRANSFER_HISTORY_FILE());
        QFile::remove(bookmarks_path());
        open_window();
        // Cleared last, which drops the requests made while the window was opening.
        server.clear_log();
    }
    void cleanup()
    {
        // Workers must be done before the mounts are stopped and the window goes, as they may
        // still be using them.
        QTRY_VERIFY_WITH_TIMEOUT(!window->workers_still_running(), 30000);
        // Both stops run after each slot, including slots that started neither the watcher nor the
        // drive.
        window->mount_mgr->stop_live_folder_mount();
        window->mount_mgr->stop_webdav_server();
        // Ends the session, so that the next slot can begin signed out; `start_signed_out()`
        // depends on that.
        window->engine->logout();
        app_test::close_window_after_workers(window);
        bin.reset();
    }

    // "Dosya Yöneticisinde Aç" without a sign-in: the folder and one bookmark line, then the opener,
    // whether or not the folder could be made.
    void open_mount_folder()
    {
        struct Case {
            const char* what;
            bool blocked;  // a file stands where the mount folder's parent should be
        };
        // The order matters: the second case needs the folder and the bookmark that the first one
        // left behind, and the third moves the mount folder below a plain file.
        const Case cases[] = {{"folder made", false}, {"again: no second bookmark", false}, {"cannot be made", true}};
        for (const Case& c : cases) {
            MULTICLOUD_CASE(c.what);
            if (c.blocked) {
                // A plain file cannot have a folder inside it, so making "dosya/Bulut" has to
                // fail.
                QVERIFY(write_file(QDir::home().filePath(QStringLiteral("dosya")), "x"));
                reopen_with_settings({{"mount_local_dir", QDir::home().filePath(QStringLiteral("dosya/Bulut"))}});
            }
            // Forgets the previous case's opener call, so the list compared below can hold only
            // this click's.
            bin->clear_calls();
            QTest::mouseClick(button("btn_m_open"), Qt::LeftButton);
            // The opener runs detached.
            QTRY_COMPARE(bin->calls(QStringLiteral("xdg-open")), QStringList{mount_dir()});
            if (c.blocked) {
                // The opener was called with the folder's path above, yet the status still has to
                // report the failure.
                QVERIFY2(status().startsWith(QStringLiteral("⚠ Klasör hazırlanamadı: ")), qPrintable(status()));
                QVERIFY(!QFileInfo(mount_dir()).isDir());
            } else {
                QCOMPARE(status(), QStringLiteral("✓ '") + mount_dir() +
                                       QStringLiteral("' klasörü hazırlandı ve Linux Dosya Yöneticisi sol paneline eklendi."));
                QVERIFY(QFileInfo(mount_dir()).isDir());
                const QStringList lines = QString::fromUtf8(read_file(bookmarks_path())).split('\n', Qt::SkipEmptyParts);
                // Comparing the whole list, not just looking for the line, is what shows that the
                // second click added no duplicate.
                QCOMPARE(lines, QStringList{QUrl::fromLocalFile(mount_dir()).toString(QUrl::FullyEncoded) +
                                            QStringLiteral(" Vev_OneDrive_Bulut")});
            }
            // The label was rewritten: a stopped drive now reads "Kapalı" alone.
            QCOMPARE(mount_label(), QStringLiteral("Bağlama Klasörü: ") + mount_dir() +
                                        QStringLiteral("   |   Canlı İzleyici: Kapalı   |   WebDAV Sürücü: Kapalı"));
        }
    }

    // Without a sign-in neither the button nor the explorer's quick mount starts anything; the quick mount
    // shows this page behind the box and ends on the account page.
    void start_signed_out()
    {
        // `row_behind_box` is the page that shows while the box is open, which differs from the
        // page on which the slot ends.
        struct Case {
            const char* what;
            std::function<void()> press;
            int row_behind_box;
        };
        const Case cases[] = {
            {"page button", [this] { QTest::mouseClick(button("btn_m_live"), Qt::LeftButton); }, 5},
            {"explorer quick mount",
             [this] {
                 // Starts from the explorer page, so that the change to row 5 behind the box is
                 // really the quick mount's doing.
                 window->nav_list->setCurrentRow(0);
                 QTest::mouseClick(child<QPushButton>(*window, QStringLiteral("btn_mount_file_manager")), Qt::LeftButton);
             },
             5},
        };
        for (const Case& c : cases) {
            MULTICLOUD_CASE(c.what);
            window->nav_list->setCurrentRow(5);
            // A marker text: finding it unchanged at the end shows that the refused start did not
            // touch the status line.
            window->lbl_status->setText(QStringLiteral("önce"));
            const QString label_before = mount_label();
            int row = -1;
            SeenBox seen;
            // Runs while the box is open, the one moment when the page behind it can be read.
            // Closing the box with `done()` lets the click return.
            ModalWatch watch(ModalWatch::Kind::dialog, [&](QWidget* w) {
                row = window->nav_list->currentRow();
                auto* box = qobject_cast<QMessageBox*>(w);
                seen = {box->windowTitle(), box->text(), box->icon(), box->textFormat()};
                box->done(QMessageBox::Ok);
            });
            c.press();
            QVERIFY(watch.fired());
            // The row starts at -1, so a handler that did not run could not pass for a right
            // answer.
            QCOMPARE(row, c.row_behind_box);
            QCOMPARE(seen.title, QStringLiteral("Bağlantı Gerekli"));
            QCOMPARE(seen.text, kSignInText);
            QCOMPARE(seen.icon, QMessageBox::Warning);
            // Row 4 is the account page, where the user can sign in.
            QCOMPARE(window->nav_list->currentRow(), 4);
            QCOMPARE(status(), QStringLiteral("önce"));
            QCOMPARE(mount_label(), label_before);
            QVERIFY(window->_active_workers.isEmpty());
        }
    }

    // A start pairs the explorer's folder with the mount folder: the two-way pass, the label, the status,
    // the history before the box, and the opener; the watcher then sends a new file until the stop.
    void live_mount_start_and_stop()
    {
        sign_in(*window);
        explorer_at(QStringLiteral("/Belgeler"));
        // Put there before the start, so the two-way pass has something to send up as well as the
        // drive's files to bring down.
        QVERIFY(write_file(mount_dir() + QStringLiteral("/yerel.txt"), "yerel"));
        // Set before the start so that the watcher runs with the short 15 ms timing and the new
        // file below is noticed quickly.
        window->mount_mgr->set_watch_tuning({std::chrono::milliseconds(15), {}});

        int history_rows_at_box = -1;
        QString status_at_box;
        SeenBox seen;
        // Status and history are recorded here because the point is their order: both must be up
        // to date when the box appears, not merely some time later.
        ModalWatch watch(ModalWatch::Kind::dialog, [&](QWidget* w) {
            history_rows_at_box = child<QTableWidget>(*window, QStringLiteral("tbl_history"))->rowCount();
            status_at_box = status();
            auto* box = qobject_cast<QMessageBox*>(w);
            seen = {box->windowTitle(), box->text(), box->icon(), box->textFormat()};
            box->done(QMessageBox::Ok);
        });
        QTest::mouseClick(button("btn_m_live"), Qt::LeftButton);
        // Read straight after the click, before `idle()` lets the result of the worker replace the
        // text.
        QCOMPARE(status(), QStringLiteral("OneDrive '/Belgeler' klasörü '") + mount_dir() +
                               QStringLiteral("' konumuna bağlanıyor..."));
        QVERIFY(window->progress_bar->isVisible());
        // Moving the explorer now does not change the folder of this start.
        window->current_remote_dir = QStringLiteral("/");
        idle();
        // The box may follow the end of the worker, so its arrival is polled for as well.
        QTRY_VERIFY(watch.fired());

        const QString success = QStringLiteral("OneDrive '/Belgeler' dizini '") + mount_dir() +
                                QStringLiteral("' konumuna bağlandı ve canlı izleme başlatıldı!");
        QCOMPARE(status_at_box, QStringLiteral("✓ ") + success);
        QTRY_COMPARE(bin->calls(QStringLiteral("xdg-open")), QStringList{mount_dir()});
        // `init()` removed the history file, so rows present at this point come from this start.
        QVERIFY(history_rows_at_box > 0);
        QCOMPARE(seen.title, QStringLiteral("Linux Dosya Yöneticisi Bağlantısı Aktif"));
        QCOMPARE(seen.icon, QMessageBox::Information);
        // As plain text, a folder name containing '<' or '&' is shown as it is and not read as
        // markup.
        QCOMPARE(seen.format, Qt::PlainText);
        QCOMPARE(seen.text, success +
                                QStringLiteral("\n\n• Dosya Yöneticisi (Nautilus) sol menüsüne 'Vev_OneDrive_Bulut' "
                                               "kısayolu eklendi.\n• '") +
                                mount_dir() +
                                QStringLiteral("' klasörüne kopyalayacağınız her yeni dosya otomatik olarak OneDrive'a "
                                               "yüklenecektir."));
        QCOMPARE(mount_label(), QStringLiteral("Bağlama Klasörü: ") + mount_dir() +
                                    QStringLiteral("   |   Canlı İzleyici: Aktif (Otomatik Yükleme Açık)   |   WebDAV "
                                                   "Sürücü: Kapalı"));
        // The two-way pass ran over /Belgeler, one level files and folders alike.
        QCOMPARE(read_file(mount_dir() + QStringLiteral("/a.txt")), QByteArray("alfa"));
        // The other direction of the same pass: the file that lay in the mount folder before the
        // start went up.
        QCOMPARE(remote_content("/Belgeler/yerel.txt"), std::string("yerel"));

        // Written after the two-way pass has ended, so only the watcher can bring it to the drive.
        QVERIFY(write_file(mount_dir() + QStringLiteral("/yeni.txt"), "yeni"));
        QTRY_COMPARE_WITH_TIMEOUT(remote_content("/Belgeler/yeni.txt"), std::string("yeni"), 30000);

        QTest::mouseClick(button("btn_m_stop"), Qt::LeftButton);
        QVERIFY(!window->mount_mgr->watcher_active);
        QCOMPARE(status(), QStringLiteral("✓ Canlı klasör izleyicisi ve WebDAV sanal sürücüsü durduruldu."));
        QVERIFY(mount_label().endsWith(QStringLiteral("Canlı İzleyici: Kapalı   |   WebDAV Sürücü: Kapalı")));
        // The manager's own last message speaks of the watcher alone, while the status line covers
        // the watcher and the drive together.
        QCOMPARE(window->mount_mgr->last_event_msg(), QStringLiteral("Canlı klasör izleyicisi durduruldu."));
    }

    // The explorer's quick mount, signed in, starts the live mount of the explorer's folder from this page;
    // a second start while the first one's pass runs is refused, one after it is not.
    void quick_mount_and_second_start()
    {
        sign_in(*window);
        // Declared before the route that captures it by reference; the route is cleared below
        // while the gate still exists.
        app_test::Gate gate;
        // Holds the answer for the drive's root until the gate opens. This keeps the first start's
        // worker running for as long as the second click needs, without relying on timing. The
        // late answer is a 500, so the pass then fails.
        server.add_route("GET", "/v1.0/me/drive/root", true, [&gate](const fake::FakeRequest&) {
            gate.wait();
            fake::FakeResponse held;
            held.status = 500;
            return held;
        });
        window->nav_list->setCurrentRow(0);
        QTest::mouseClick(child<QPushButton>(*window, QStringLiteral("btn_mount_file_manager")), Qt::LeftButton);
        // The quick mount was pressed on the explorer page, and the window has changed to the
        // multi-cloud page by itself.
        QCOMPARE(window->nav_list->currentRow(), 5);
        const QString starting =
            QStringLiteral("OneDrive '/' klasörü '") + mount_dir() + QStringLiteral("' konumuna bağlanıyor...");
        QCOMPARE(status(), starting);
        QCOMPARE(window->_active_workers.size(), 1);

        QTest::mouseClick(button("btn_m_live"), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("ℹ Canlı klasör bağlantısı zaten başlatılıyor; lütfen bitmesini bekleyin."));
        // Still one worker: the refused click added none and did not replace the one that is
        // running.
        QCOMPARE(window->_active_workers.size(), 1);

        {
            // Limited to this block, so the closer used for the later start begins with an empty
            // list and its count of 1 means a new box.
            BoxCloser boxes;
            gate.open();
            idle();
            // The pass failed against the held answers; the start itself succeeded.
            QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("Linux Dosya Yöneticisi Bağlantısı Aktif"));
        }
        // The watcher runs although the two-way pass failed, so a failed first pass does not undo
        // the mount.
        QVERIFY(window->mount_mgr->watcher_active);
        // Gives the next start the server's normal answers again, and drops the reference to the
        // gate.
        server.clear_routes();
        BoxCloser boxes;
        QTest::mouseClick(button("btn_m_live"), Qt::LeftButton);
        // The same text as at the first start, not the refusal: once the worker has ended a new
        // start is accepted, even with the watcher already active.
        QCOMPARE(status(), starting);
        idle();
        QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
    }

    // A start the manager refuses: label, "⚠ " and the warning box; no opener, no history refresh.
    void live_mount_start_fails()
    {
        // The same obstacle as in `open_mount_folder()`: a plain file where the parent of the
        // mount folder should be.
        QVERIFY(write_file(QDir::home().filePath(QStringLiteral("dosya")), "x"));
        reopen_with_settings({{"mount_local_dir", QDir::home().filePath(QStringLiteral("dosya/Bulut"))}});
        // After the reopening, because the new window has its own engine.
        sign_in(*window);
        BoxCloser boxes;
        QTest::mouseClick(button("btn_m_live"), Qt::LeftButton);
        idle();
        QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Bağlama Hatası"));
        QVERIFY2(boxes.boxes[0].text.startsWith(QStringLiteral("Klasör hazırlanamadı: ")), qPrintable(boxes.boxes[0].text));
        // The status line repeats the text of the box behind the warning sign, so the two cannot
        // drift apart unnoticed.
        QCOMPARE(status(), QStringLiteral("⚠ ") + boxes.boxes[0].text);
        // The opener runs detached: one open afterwards must be the only call it ever saw.
        QTest::mouseClick(button("btn_m_open"), Qt::LeftButton);
        QTRY_VERIFY(!bin->calls(QStringLiteral("xdg-open")).isEmpty());
        // Gives an opener call that the failed start might have made time to show up, before the
        // list is compared as a whole.
        QTest::qWait(50);
        QCOMPARE(bin->calls(QStringLiteral("xdg-open")), QStringList{mount_dir()});
        QVERIFY(mount_label().endsWith(QStringLiteral("Canlı İzleyici: Kapalı   |   WebDAV Sürücü: Kapalı")));
        QVERIFY(!window->mount_mgr->watcher_active);
    }

    // Two clicks start and stop the real drive on a free port; the page names the fixed address.
    void drive_toggle_on_and_off()
    {
        sign_in(*window);
        // Port 0 lets the system choose a free port, so the test does not depend on a certain one
        // being unused.
        window->mount_mgr->webdav_port = 0;
        // A marker, so that the address found later must have been put there by the click.
        QApplication::clipboard()->setText(QStringLiteral("önceki"));
        SeenBox seen;
        {
            BoxCloser boxes;
            QTest::mouseClick(button("btn_m_webdav"), Qt::LeftButton);
            QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
            seen = boxes.boxes[0];
        }
        QVERIFY(window->mount_mgr->webdav_active);
        // The port that was really bound, needed because the setting is 0.
        const int port = window->mount_mgr->_webdav_httpd->port();
        const QString p = QString::number(port);
        const QString started = QStringLiteral("WebDAV Sanal Sürücü başlatıldı: dav://127.0.0.1:") + p +
                                QStringLiteral("/ (veya http://127.0.0.1:") + p + QStringLiteral("/)");
        QCOMPARE(status(), QStringLiteral("✓ ") + started);
        // Two ports are in play: the start message and the gio call carry the bound one, while the
        // label, the clipboard and the hint in the box carry 53685.
        QVERIFY(mount_label().endsWith(QStringLiteral("WebDAV Sürücü: Aktif (dav://127.0.0.1:53685/)")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("dav://127.0.0.1:53685/"));
        QCOMPARE(seen.title, QStringLiteral("Vev WebDAV Sanal Ağ Sürücüsü Aktif"));
        QCOMPARE(seen.format, Qt::PlainText);
        QCOMPARE(seen.text, started + QStringLiteral("\n\nAdres panoya kopyalandı:  dav://127.0.0.1:53685/\nLinux Dosya "
                                                     "Yöneticisinde 'Diğer Konumlar -> Sunucuya Bağlan' kutusuna "
                                                     "yapıştırarak OneDrive'ı doğrudan sanal ağ diski olarak "
                                                     "gezebilirsiniz."));
        // A real connection, so the check does not rest on the `webdav_active` flag alone.
        QVERIFY(accepts_connections(port));
        QTRY_COMPARE(bin->calls(QStringLiteral("gio")), QStringList{QStringLiteral("mount dav://127.0.0.1:") + p + '/'});

        // A new marker: switching the drive off must leave the clipboard alone.
        QApplication::clipboard()->setText(QStringLiteral("sonraki"));
        // Catches any box during the switch-off; the short wait below gives a late one time to
        // appear before the list is checked for emptiness.
        BoxCloser none;
        QTest::mouseClick(button("btn_m_webdav"), Qt::LeftButton);
        QTest::qWait(30);
        QVERIFY(none.boxes.empty());
        QVERIFY(!window->mount_mgr->webdav_active);
        QCOMPARE(status(), QStringLiteral("✓ WebDAV sanal sürücüsü kapatıldı."));
        QVERIFY(mount_label().endsWith(QStringLiteral("WebDAV Sürücü: Kapalı")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("sonraki"));
        // The listening socket must be gone when the click returns, as there is no waiting here.
        QVERIFY(!accepts_connections(port));
    }

    // A taken port: "⚠ " and the cause, the drive off, no box, the clipboard as it was.
    void drive_toggle_port_taken()
    {
        sign_in(*window);
        int taken = 0;
        // Fills in the port it listens on. The socket stays open across the click, so the drive
        // cannot bind the same port.
        const int holder = app_test::listening_socket(taken);
        QVERIFY(holder >= 0);
        window->mount_mgr->webdav_port = taken;
        window->lbl_status->setText(QStringLiteral("önce"));
        QApplication::clipboard()->setText(QStringLiteral("önceki"));
        BoxCloser boxes;
        QTest::mouseClick(button("btn_m_webdav"), Qt::LeftButton);
        // Time for a late box to appear. The holding socket is closed before the checks, since a
        // failing check leaves the slot at once and would otherwise keep the port taken.
        QTest::qWait(30);
        ::close(holder);
        QVERIFY2(status().startsWith(QStringLiteral("⚠ WebDAV başlatılamadı: ")), qPrintable(status()));
        QVERIFY(boxes.boxes.empty());
        QVERIFY(!window->mount_mgr->webdav_active);
        QVERIFY(mount_label().endsWith(QStringLiteral("WebDAV Sürücü: Kapalı")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("önceki"));
    }

    // Signed out, the toggle refuses both ways; the stop button still stops a running drive.
    void drive_toggle_signed_out()
    {
        sign_in(*window);
        window->mount_mgr->webdav_port = 0;
        // Started through the manager rather than the button, which avoids the success box; the
        // drive must be running before the logout.
        QVERIFY(window->mount_mgr->start_webdav_server().ok());
        window->engine->logout();
        window->lbl_status->setText(QStringLiteral("önce"));
        const QString label_before = mount_label();
        {
            BoxCloser boxes;
            QTest::mouseClick(button("btn_m_webdav"), Qt::LeftButton);
            QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("Bağlantı Gerekli"));
            QCOMPARE(boxes.boxes[0].text, kSignInText);
        }
        // Neither the logout nor the refused click stopped the drive.
        QVERIFY(window->mount_mgr->webdav_active);
        QCOMPARE(status(), QStringLiteral("önce"));
        QCOMPARE(mount_label(), label_before);
        // The page stays where it is, unlike the refused live mount, which ends on the account
        // page.
        QCOMPARE(window->nav_list->currentRow(), 5);

        QTest::mouseClick(button("btn_m_stop"), Qt::LeftButton);
        QVERIFY(!window->mount_mgr->webdav_active);
        QCOMPARE(status(), QStringLiteral("✓ Canlı klasör izleyicisi ve WebDAV sanal sürücüsü durduruldu."));
    }

    // Both directions into a temporary disk, from the buttons; the status line and the history come before
    // the box.
    void disk_cross_backup_both_ways()
    {
        sign_in(*window);
        explorer_at(QStringLiteral("/Belgeler"));
        QTemporaryDir disk;
        // One visible and one hidden file at the top of the disk, so the way up must count exactly
        // one.
        QVERIFY(write_file(disk.filePath(QStringLiteral("c.txt")), "gama"));
        QVERIFY(write_file(disk.filePath(QStringLiteral(".gizli")), "saklı"));
        // The '&' in the label checks that the name reaches the status line and the box text
        // unchanged.
        disks({lsblk_device(QStringLiteral("sdb1"), QStringLiteral("USB & Bellek"), QStringLiteral("8G"),
                            QStringLiteral("4G"), QStringLiteral("50%"), disk.path(), true, QStringLiteral("Flash"),
                            QStringLiteral("usb"))});
        const QString name = QStringLiteral("USB & Bellek (") + disk.path() + QLatin1Char(')');

        struct Case {
            const char* button;
            QString summary;
        };
        // The first run copies a.txt and b.txt, hence 2. It leaves a backup folder on the disk,
        // yet the second run counts 1, only c.txt, so that folder is not sent back. Changing the
        // order would lose this check.
        const Case cases[] = {
            {"btn_u_od2usb", QStringLiteral("OneDrive ('/Belgeler') ➔ ") + name +
                                 QStringLiteral(" çapraz yedekleme tamamlandı: 2 dosya aktarıldı (0 hata).")},
            {"btn_u_usb2od", name + QStringLiteral(" ➔ OneDrive ('/Belgeler') çapraz yedekleme tamamlandı: 1 dosya "
                                                   "aktarıldı (0 hata).")},
        };
        int history_before = 0;
        for (const Case& c : cases) {
            MULTICLOUD_CASE(c.button);
            QString status_at_box;
            int history_at_box = -1;
            SeenBox seen;
            // Records the status and the row count while the box is open, since both must have
            // been updated before it.
            ModalWatch watch(ModalWatch::Kind::dialog, [&](QWidget* w) {
                status_at_box = status();
                history_at_box = child<QTableWidget>(*window, QStringLiteral("tbl_history"))->rowCount();
                auto* box = qobject_cast<QMessageBox*>(w);
                seen = {box->windowTitle(), box->text(), box->icon(), box->textFormat()};
                box->done(QMessageBox::Ok);
            });
            QTest::mouseClick(button(c.button), Qt::LeftButton);
            // The running text names the disk by its label only, while the summary adds the mount
            // point in brackets.
            QCOMPARE(status(), QStringLiteral("OneDrive ↔ 'USB & Bellek' çapraz yedekleme yürütülüyor..."));
            idle();
            QTRY_VERIFY(watch.fired());
            QCOMPARE(status_at_box, QStringLiteral("✓ ") + c.summary);
            QCOMPARE(seen.title, QStringLiteral("USB / Disk Çapraz Yedekleme Tamamlandı"));
            QCOMPARE(seen.text, c.summary);
            QCOMPARE(seen.icon, QMessageBox::Information);
            // Compared with the previous run's count, so each run must add at least one row of its
            // own.
            QVERIFY(history_at_box > history_before);
            history_before = history_at_box;
        }
        // OneDrive's files went under the backup folder, the sub-folder not entered; the disk's top files
        // came to /Belgeler, the hidden one left out.
        QCOMPARE(read_file(disk.filePath(QStringLiteral("Vev_OneDrive_Yedek/a.txt"))), QByteArray("alfa"));
        QCOMPARE(read_file(disk.filePath(QStringLiteral("Vev_OneDrive_Yedek/b.txt"))), QByteArray("beta"));
        QVERIFY(!QFileInfo::exists(disk.filePath(QStringLiteral("Vev_OneDrive_Yedek/alt"))));
        QCOMPARE(remote_content("/Belgeler/c.txt"), std::string("gama"));
        QCOMPARE(remote_content("/Belgeler/.gizli"), std::string("<missing>"));
    }

    // Which disk a run takes: the selected one; with no visible selection the first listed; with none listed
    // a "Bilgi" box and nothing started. A signed-out run ends in the warning box.
    void disk_cross_backup_choice()
    {
        sign_in(*window);
        // Two real folders serve as mount points, so the runs have somewhere to write.
        QTemporaryDir first;
        QTemporaryDir second;
        disks({lsblk_device(QStringLiteral("sdb1"), QStringLiteral("Bir"), {}, {}, {}, first.path(), true, {}, {}),
               lsblk_device(QStringLiteral("sdc1"), QStringLiteral("İki"), {}, {}, {}, second.path(), true, {}, {})});
        QTableWidget& table = *page()->tbl_usb_disks;
        struct Case {
            const char* what;
            std::function<void()> choose;
            int expected_row;
        };
        // In the second case `clearSelection()` leaves row 1 as the current row, yet row 0 is
        // expected: what counts is the visible selection, not the current cell.
        const Case cases[] = {
            {"second selected", [&] { table.selectRow(1); }, 1},
            {"current row deselected", [&] { table.selectRow(1); table.clearSelection(); }, 0},
            {"no current row", [&] { table.setCurrentCell(-1, -1); }, 0},
        };
        for (const Case& c : cases) {
            MULTICLOUD_CASE(c.what);
            c.choose();
            BoxCloser boxes;
            QTest::mouseClick(button("btn_u_od2usb"), Qt::LeftButton);
            // The labels differ, so the status line reveals which disk was taken. Table rows and
            // `_ext_disks` share the same order, which lets the row serve as the index.
            QCOMPARE(status(), QStringLiteral("OneDrive ↔ '") + window->_ext_disks[std::size_t(c.expected_row)].label +
                                   QStringLiteral("' çapraz yedekleme yürütülüyor..."));
            idle();
            QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
            // The explorer is at the root: one file there is none, so nothing is copied.
            QVERIFY2(boxes.boxes[0].text.contains(QStringLiteral(" 0 dosya aktarıldı")), qPrintable(boxes.boxes[0].text));
        }

        // Without a sign-in the run ends in an error box with its own title, not in the "Bağlantı
        // Gerekli" box of the live mount and the drive.
        window->engine->logout();
        {
            BoxCloser boxes;
            QTest::mouseClick(button("btn_u_usb2od"), Qt::LeftButton);
            idle();
            QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("Çapraz Yedekleme Hatası"));
            QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("Önce Microsoft OneDrive hesabınızı bağlamanız gerekiyor."));
            QCOMPARE(status(), QStringLiteral("⚠ Önce Microsoft OneDrive hesabınızı bağlamanız gerekiyor."));
        }

        disks({});
        window->lbl_status->setText(QStringLiteral("önce"));
        // Still signed out here, yet the box asks for a disk: the choice of the disk is checked
        // before the sign-in.
        for (const char* name : {"btn_u_od2usb", "btn_u_usb2od"}) {
            MULTICLOUD_CASE(name);
            BoxCloser boxes;
            QTest::mouseClick(button(name), Qt::LeftButton);
            QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("Bilgi"));
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("Lütfen listeden bir USB bellek veya disk seçin."));
            // Nothing was started, so there is no worker, and the marker in the status line stays.
            QVERIFY(window->_active_workers.isEmpty());
            QCOMPARE(status(), QStringLiteral("önce"));
        }
    }

    // The menu names the disk under the cursor ('&' kept), the explorer's folder when it opened, and opens
    // the mount point in the explorer.
    void disk_context_menu()
    {
        // There is no sign-in in this slot; the menu needs only the explorer's folder for its
        // text.
        explorer_at(QStringLiteral("/Belgeler"));
        QTemporaryDir first;
        QTemporaryDir second;
        disks({lsblk_device(QStringLiteral("sdb1"), QStringLiteral("Bir"), {}, {}, {}, first.path(), true, {}, {}),
               lsblk_device(QStringLiteral("sdc1"), QStringLiteral("A&B"), {}, {}, {}, second.path(), true, {}, {})});
        QTableWidget& table = *page()->tbl_usb_disks;

        // Nothing current, and a click below the rows: no menu.
        {
            ModalWatch watch(ModalWatch::Kind::popup, [](QWidget* w) { w->close(); });
            // Two pixels above the lower edge of the viewport, which is below the last row as long
            // as the table holds just these two.
            right_click(table, QPoint(10, table.viewport()->height() - 2));
            QTest::qWait(30);
            QVERIFY(!watch.fired());
        }

        QStringList texts;
        QFont font;
        // The handler acts while the menu is open: it copies font and texts, triggers the last
        // action, which opens the mount point, and then closes the menu so that the right click
        // can return.
        ModalWatch watch(ModalWatch::Kind::popup, [&](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            font = menu->font();
            for (QAction* a : menu->actions())
                texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
            menu->actions().last()->trigger();
            menu->close();
        });
        // The scan sorts by mount point: find the row of "A&B".
        const int row = window->_ext_disks[0].label == QStringLiteral("A&B") ? 0 : 1;
        // Aims at the middle of the cell, so that the click surely hits the row.
        right_click(table, table.visualItemRect(table.item(row, 0)).center());
        QVERIFY(watch.fired());
        QCOMPARE(table.currentRow(), row);
        // Qt takes a single '&' in a menu text as the mark of a shortcut key, so "A&B" has to be
        // written as "A&&B" to be shown with its '&'.
        QCOMPARE(texts, QStringList({QStringLiteral("OneDrive ('/Belgeler') -> 'A&&B' Diskine Yedekle"),
                                     QStringLiteral("'A&&B' Diski -> OneDrive'a Yedekle"), QStringLiteral("--"),
                                     QStringLiteral("▸ '") + second.path() + QStringLiteral("' Konumunu Gezginde Aç")}));
        QCOMPARE(font.pointSize(), 9);
        QCOMPARE(font.family(), window->font_family);
        QCOMPARE(window->nav_list->currentRow(), 0);
        // Compared with the canonical path, since the temporary folder may be reached through a
        // symbolic link.
        QCOMPARE(window->current_local_dir, QFileInfo(second.path()).canonicalFilePath());

        // Below the rows now opens the menu of the current row.
        window->nav_list->setCurrentRow(5);
        // The triggered action had moved the window to the explorer, so the multi-cloud page was
        // brought back before this second menu.
        QStringList again;
        ModalWatch below(ModalWatch::Kind::popup, [&](QWidget* w) {
            again << qobject_cast<QMenu*>(w)->actions().first()->text();
            w->close();
        });
        // The same spot that gave no menu at first; the difference is that the earlier right click
        // made a row current.
        right_click(table, QPoint(10, table.viewport()->height() - 2));
        QVERIFY(below.fired());
        QCOMPARE(again, QStringList{QStringLiteral("OneDrive ('/Belgeler') -> 'A&&B' Diskine Yedekle")});
    }
};

// The helper builds the test object itself, because its constructor needs the running fake server;
// a stock Qt Test main would construct it without arguments.
int main(int argc, char** argv)
{
    return app_test::run_with_fake_graph<MultiCloudActionsTest>(argc, argv, "VEV_TEST_MULTICLOUD_SOCKETS",
                                                                "multicloud_actions_test");
}

#include "multicloud_actions_test.moc"
