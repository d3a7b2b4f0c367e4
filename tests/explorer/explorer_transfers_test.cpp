// Uploads, downloads, the drop upload and quick sync of the explorer against the fake Graph server.
#include "app/explorer/explorer_page.h"
#include "app/explorer/explorer_rows_p.h"
#include "app/explorer/explorer_transfers.h"
#include "app/explorer/local_pane.h"
#include "app/explorer/remote_pane.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/app_support/fake_graph_reexec_p.h"
#include "tests/explorer/explorer_test_support_p.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

using namespace vev;
using namespace explorer_test;
using vev::fake::FakeDriveTree;
using vev::fake::FakeRequest;
using Json = nlohmann::ordered_json;

namespace {

// What a modal widget showed, copied out before it closes. The text stays empty when the widget
// was not a QMessageBox, so a wrong kind of dialog fails the text comparison.
struct Box {
    QString title;
    QString text;
};

// Makes the handler for a ModalWatch. It keeps a reference to the Box, so the Box must outlive the
// watch; the tests declare the Box first, which gives that order of destruction.
std::function<void(QWidget*)> read_box(Box& into)
{
    return [&into](QWidget* w) {
        into.title = w->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(w))
            into.text = box->text();
        // Closing ends the dialog's own event loop. Without it the click or call that opened the
        // box would not return and the test would hang.
        w->close();
    };
}

}  // namespace

// One window, one scratch folder and one fresh drive tree for each test: QtTest runs init() before
// and cleanup() after every private slot, while the fake server is shared by them all. Tests start
// work through the window, wait with settle(), then compare three views of the result: the
// server's drive or request log, the files on disk, and the window's lists and status line.
// Q_OBJECT in a .cpp file is why the .moc is included at the end.
class ExplorerTransfersTest : public QObject {
    Q_OBJECT

public:
    // Keeps only a reference, so the server must outlive this object. What a test sets on it stays
    // set until the next init() resets it.
    explicit ExplorerTransfersTest(fake::FakeGraphServer& fake) : server(fake) {}

private:
    fake::FakeGraphServer& server;
    std::unique_ptr<RozEdereZerodo> window;
    std::unique_ptr<QTemporaryDir> scratch;
    // Canonical path of the scratch folder, with no trailing slash; in_root() adds the separator.
    QString root;

    // This and the table accessors below return pointers into the current window, so they are good
    // only between init() and cleanup() and must not be kept across tests.
    ExplorerPage* page() const { return window->explorer_page; }
    QTableWidget* local_table() const { return page()->local_pane->tbl_local; }
    QTableWidget* remote_table() const { return page()->remote_pane->tbl_remote; }
    QTableWidget* history_table() const { return window->findChild<QTableWidget*>(QStringLiteral("tbl_history")); }
    QString status() const { return window->lbl_status->text(); }
    QString in_root(const QString& name) const { return root + QLatin1Char('/') + name; }

    void sign_in() { explorer_test::sign_in(*window); }
    // Spins the event loop until no worker is listed as active, which lets results and the
    // listings that follow them reach the window. On a timeout the macro leaves only this helper,
    // so the calling test goes on to its next check.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000); }
    // Content of a file on the fake drive, copied out inside the with_drive callback. A missing
    // path and a folder both give nullopt, which keeps them apart from an empty file.
    std::optional<std::string> drive_file(const std::string& path)
    {
        return server.with_drive([&](FakeDriveTree& d) -> std::optional<std::string> {
            const fake::FakeItem* item = d.find_by_path(path);
            if (!item || item->is_folder)
                return std::nullopt;
            return item->content;
        });
    }
    // Counts the PUT requests logged since the last clear_log(). Refused ones count too, so this
    // measures attempts and not files stored.
    std::size_t uploads() const
    {
        std::size_t n = 0;
        for (const FakeRequest& r : server.requests())
            if (r.method == "PUT")
                ++n;
        return n;
    }
    // Looks the name up in the list behind the table, not in the cells. Tests use the result as a
    // table row, so the list and the table must keep the same order. Returns -1 when the name is
    // absent.
    int local_row(const QString& name) const
    {
        for (int r = 0; r < window->_local_entries.size(); ++r)
            if (QFileInfo(window->_local_entries.at(r)).fileName() == name)
                return r;
        return -1;
    }
    // Same lookup for the OneDrive side: the index serves both as a table row and as an index into
    // _remote_items, and -1 means the name is not listed.
    int remote_row(const QString& name) const
    {
        for (int r = 0; r < int(window->_remote_items.size()); ++r)
            if (window->_remote_items[std::size_t(r)].name == name)
                return r;
        return -1;
    }
    struct Dropped {
        bool entered = false;   // the drag's enter event was accepted
        bool accepted = false;  // the drop event was accepted
    };
    // Drops the URLs on the window as a file manager would.
    Dropped drop(const QList<QUrl>& urls)
    {
        // Both events only point at this object, so it has to live until the second sendEvent has
        // returned.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent runs the handler before it returns, so the accepted flags can be read straight
        // away. The drop is sent even if the enter event was refused, which is why the two answers
        // are reported separately.
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
        return {enter.isAccepted(), event.isAccepted()};
    }

private slots:
    void init()
    {
        scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch->isValid());
        // Resolves symbolic links in the temporary path, so that later string comparisons with the
        // folder shown and the picker's start folder do not depend on how the system names its
        // temp folder.
        root = QFileInfo(scratch->path()).canonicalFilePath();
        // The only local file at the start. The tests that expect exactly two files in the folder
        // count this one plus one more.
        QVERIFY(write_file(in_root(QStringLiteral("yerel.txt")), "yerel içerik"));
        // The server outlives each test, so faults, routes, page size and token are put back here;
        // a PUT refusal left by one test would break the uploads of the next.
        server.clear_faults();
        server.clear_routes();
        server.set_page_size(0);
        // Must match the access token that sign_in() saves, or the signed-in tests would be
        // refused.
        server.set_valid_token("fake-access-token");
        // Replaces the whole tree, which drops anything earlier tests uploaded, and leaves one
        // folder with one file. The returned 0 is not used.
        server.with_drive([](FakeDriveTree& d) {
            d = FakeDriveTree();
            d.add_file("/Bulut/uzak.txt", "uzak içerik");
            return 0;
        });
        window = std::make_unique<RozEdereZerodo>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->_navigate_local(root);
        // Comes last, so that requests made while the window starts are not counted by tests that
        // expect zero.
        server.clear_log();
    }
    void cleanup()
    {
        // Workers may still be using the window and its engine, so they have to finish before
        // either is torn down.
        QTRY_VERIFY_WITH_TIMEOUT(!window->workers_still_running(), 30000);
        // Needs the engine, so it runs before the window goes. drop_gates() expects a signed-out
        // window although tests before it sign in, so a login must not carry over.
        window->engine->logout();
        // The window goes before the scratch folder it is showing.
        window.reset();
        scratch.reset();
    }

    // No accepted row: the side's "Bilgi" box; a row that lies beyond the list counts as none.
    void no_selection_boxes()
    {
        struct Case {
            const char* button;
            QString text;
        };
        const Case cases[] = {
            {"btn_upload_selected", QStringLiteral("Lütfen sol panelden (Bilgisayarım) yüklenecek dosya veya klasörü seçin.")},
            {"btn_download_selected", QStringLiteral("Lütfen sağ panelden (OneDrive) indirilecek dosya veya klasörü seçin.")},
        };
        // Leaves a selected row 0 over an empty list, so the index is out of range although the
        // table still has a selection. The OneDrive side has no selection at all. Nobody is signed
        // in either, so the upload case also shows that the selection is checked before the
        // account.
        local_table()->selectRow(0);
        window->_local_entries.clear();  // the row stays, the list behind it is gone
        for (const Case& c : cases) {
            EXPLORER_CASE(c.button);
            Box box;
            // Has to exist before the click: the box blocks inside mouseClick, and only the
            // watch's timer, running in the box's event loop, can close it. Once the click
            // returns, fired() is already settled.
            ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
            QTest::mouseClick(child<QPushButton>(*page(), QLatin1String(c.button)), Qt::LeftButton);
            QVERIFY(watch.fired());
            QCOMPARE(box.title, QStringLiteral("Bilgi"));
            QCOMPARE(box.text, c.text);
            QVERIFY(window->_active_workers.isEmpty());
        }
    }

    // Upload and quick sync refuse without an account and show the account page.
    void signed_out_gates()
    {
        for (const char* button : {"btn_upload_selected", "btn_quick_sync"}) {
            EXPLORER_CASE(button);
            // Back to the first page in each round. Otherwise the second button would start on
            // page 4, where the first one led, and the page check would prove nothing.
            window->nav_list->setCurrentRow(0);
            local_table()->selectRow(local_row(QStringLiteral("yerel.txt")));
            Box box;
            ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
            QTest::mouseClick(child<QPushButton>(*page(), QLatin1String(button)), Qt::LeftButton);
            QVERIFY(watch.fired());
            QCOMPARE(box.title, QStringLiteral("Bağlantı Gerekli"));
            QCOMPARE(box.text, QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın."));
            QCOMPARE(window->nav_list->currentRow(), 4);
            QVERIFY(window->_active_workers.isEmpty());
        }
        // The refusal comes before any network traffic, for both buttons.
        QCOMPARE(server.request_count(), std::size_t(0));
    }

    // The current local row goes into the OneDrive folder shown; the folder is listed again and the
    // history table holds the record.
    void upload_selected()
    {
        sign_in();
        window->_navigate_remote(QStringLiteral("/Bulut"));
        // The listing runs on a worker; the target folder must be shown before the upload is
        // started.
        settle();
        local_table()->selectRow(local_row(QStringLiteral("yerel.txt")));
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_upload_selected")), Qt::LeftButton);
        // Read before settle(), because the result line replaces this text once the upload ends.
        QCOMPARE(status(), QStringLiteral("'yerel.txt' OneDrive '/Bulut' konumuna yükleniyor..."));
        settle();
        QCOMPARE(drive_file("/Bulut/yerel.txt"), std::optional<std::string>("yerel içerik"));
        // The test never asks for a new listing, so finding the name here shows that the upload
        // triggered one.
        QVERIFY(remote_row(QStringLiteral("yerel.txt")) >= 0);
        QVERIFY(history_table()->rowCount() >= 1);
        // Row 0 is expected to be the record just made; column 1 holds the direction and column 4
        // the outcome.
        QCOMPARE(cell(*history_table(), 0, 1), QStringLiteral("↑ Yükleme"));
        QCOMPARE(cell(*history_table(), 0, 4), QStringLiteral("Başarılı"));
    }

    // A vanished entry fails: the folder shown is still listed again and the whole message is boxed.
    void upload_failure_box()
    {
        sign_in();
        window->_navigate_remote(QStringLiteral("/Bulut"));
        settle();
        const QString gone = in_root(QStringLiteral("yok.txt"));
        Box box;
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        // The target differs from the folder shown on purpose: the checks below can then tell that
        // the pane stayed in /Bulut and did not follow the upload.
        window->_upload_specific_local_path(gone, QStringLiteral("/Vev_Yedekler"));
        // This box opens when the worker reports back, not inside the call, so the test has to
        // wait for it.
        QTRY_VERIFY_WITH_TIMEOUT(watch.fired(), 30000);
        QCOMPARE(box.title, QStringLiteral("Yükleme Hatası"));
        QCOMPARE(box.text, QStringLiteral("Yerel dosya/klasör bulunamadı: ") + gone);
        // The new listing may still be running after the box has closed.
        settle();
        QCOMPARE(window->current_remote_dir, QStringLiteral("/Bulut"));
        // The missing path is noticed locally, before any content is sent.
        QCOMPARE(uploads(), std::size_t(0));
        // The listing that follows leaves the failure in the status line.
        QCOMPARE(status(), QStringLiteral("⚠ Yerel dosya/klasör bulunamadı: ") + gone);
        QVERIFY(remote_row(QStringLiteral("uzak.txt")) >= 0);
    }

    // Every entry of a drop refused by OneDrive: the summary stays in the status line after the listing.
    void drop_that_fails_whole()
    {
        sign_in();
        window->_navigate_remote(QStringLiteral("/Bulut"));
        settle();
        fake::FaultRule refuse;
        // Only PUT is refused, so the listing after the batch still works and the summary has to
        // survive it.
        refuse.method = "PUT";
        refuse.fault = fake::FakeFault::http(403);
        server.add_fault(refuse);
        QVERIFY(write_file(in_root(QStringLiteral("b.txt")), "b"));
        const Dropped dropped = drop({QUrl::fromLocalFile(in_root(QStringLiteral("yerel.txt"))),
                                      QUrl::fromLocalFile(in_root(QStringLiteral("b.txt")))});
        QVERIFY(dropped.entered);
        settle();
        // One attempt for each entry: the first refusal does not stop the batch, and a 403 is not
        // tried again.
        QCOMPARE(uploads(), std::size_t(2));
        QCOMPARE(status(), QStringLiteral("⚠ Sürükle-Bırak tamamlandı: 0 öğe OneDrive '/Bulut' konumuna yüklendi (2 hata)."));
        QCOMPARE(remote_row(QStringLiteral("yerel.txt")), -1);
        QVERIFY(remote_row(QStringLiteral("uzak.txt")) >= 0);
        QCOMPARE(cell(*history_table(), 0, 4), QStringLiteral("Hata"));
    }

    // A failed download: the "İndirme Hatası" box with the whole message, the result line, the local
    // folder listed again (a file made meanwhile shows), and no part file left behind.
    void download_failure_box()
    {
        sign_in();
        window->_navigate_remote(QStringLiteral("/Bulut"));
        settle();
        fake::FaultRule broken;
        broken.method = "GET";
        broken.listener = 1;  // the download addresses
        broken.fault = fake::FakeFault::raw(500, "sunucu hatası", "text/plain");
        // The delay holds the failure back, giving the test time to write sonradan.txt before the
        // folder is listed again.
        broken.fault.delay_ms = 300;
        server.add_fault(broken);
        remote_table()->selectRow(remote_row(QStringLiteral("uzak.txt")));
        Box box;
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_download_selected")), Qt::LeftButton);
        // Created after the download has started, so only a fresh listing of the folder can show
        // it.
        QVERIFY(write_file(in_root(QStringLiteral("sonradan.txt")), "s"));
        QTRY_VERIFY_WITH_TIMEOUT(watch.fired(), 30000);
        QCOMPARE(box.title, QStringLiteral("İndirme Hatası"));
        // Only the start is fixed; the rest is the error detail, which the status check below
        // reuses from the box.
        QVERIFY2(box.text.startsWith(QStringLiteral("İndirme hatası (uzak.txt): ")), qPrintable(box.text));
        QCOMPARE(status(), explorer::result_line(false, box.text));
        QVERIFY(local_row(QStringLiteral("sonradan.txt")) >= 0);
        QCOMPARE(local_row(QStringLiteral("uzak.txt")), -1);
        // yerel.txt and sonradan.txt. Hidden files are included so that a leftover part file with
        // a dot name would be counted as well.
        QCOMPARE(QDir(root).entryList(QDir::Files | QDir::Hidden).size(), 2);
        QCOMPARE(cell(*history_table(), 0, 1), QStringLiteral("↓ İndirme"));
        QCOMPARE(cell(*history_table(), 0, 4), QStringLiteral("Hata"));
    }

    // Another folder for one download: the picker starts in the folder shown; cancelling starts nothing;
    // the file lands in the chosen folder and the folder shown is listed again.
    void download_to_a_chosen_folder()
    {
        sign_in();
        window->_navigate_remote(QStringLiteral("/Bulut"));
        settle();
        // A copy, because the window's list is refilled whenever the folder is listed again.
        const CloudItem item = window->_remote_items[std::size_t(remote_row(QStringLiteral("uzak.txt")))];
        const QString other = in_root(QStringLiteral("baska"));
        QVERIFY(QDir().mkpath(other));
        // Cancelling runs first, so its check for no requests and no workers is made before any
        // download has taken place.
        for (bool accept : {false, true}) {
            EXPLORER_CASE(accept ? "chosen" : "cancelled");
            QString title;
            QString start;
            ModalWatch watch(ModalWatch::Kind::dialog, [&](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                QVERIFY(dialog);
                title = dialog->windowTitle();
                start = dialog->directory().absolutePath();
                if (!accept) {
                    dialog->reject();
                    return;
                }
                dialog->setDirectory(other);
                // QFileDialog declares accept() as protected, while QDialog has it public. The
                // call is virtual, so the file dialog's own version still runs.
                static_cast<QDialog*>(dialog)->accept();
            });
            // Clears the listing's requests, so that the zero expected after cancelling counts
            // only what this call sends.
            server.clear_log();
            window->_download_remote_to_custom_dir(item);
            // The picker runs its event loop inside the call, so it has been answered by the time
            // the call returns.
            QVERIFY(watch.fired());
            QCOMPARE(title, QStringLiteral("İndirilecek Yerel Klasörü Seçin"));
            QCOMPARE(start, root);
            if (!accept) {
                QVERIFY(window->_active_workers.isEmpty());
                QCOMPARE(server.request_count(), std::size_t(0));
                continue;
            }
            // Written to the folder shown, not the chosen one: it appears in the list only if the
            // pane is refreshed even though the download went elsewhere.
            QVERIFY(write_file(in_root(QStringLiteral("sonradan.txt")), "s"));
            settle();
            QCOMPARE(read_all(other + QStringLiteral("/uzak.txt")), QByteArray("uzak içerik"));
            QCOMPARE(window->current_local_dir, root);
            QVERIFY(local_row(QStringLiteral("sonradan.txt")) >= 0);
            QVERIFY2(status().startsWith(QStringLiteral("✓ ")), qPrintable(status()));
        }
    }

    // The current OneDrive row comes into the local folder shown; only the message's first line shows.
    void download_selected()
    {
        sign_in();
        window->_navigate_remote(QStringLiteral("/Bulut"));
        settle();
        remote_table()->selectRow(remote_row(QStringLiteral("uzak.txt")));
        bool boxed = false;
        // Stays active to the end of the test. An unexpected box is closed and noted, so it fails
        // the check below and does not block the run.
        ModalWatch watch(ModalWatch::Kind::dialog, [&](QWidget* w) { boxed = true; w->close(); });
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_download_selected")), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("'uzak.txt' bilgisayara indiriliyor..."));
        settle();
        QFile f(in_root(QStringLiteral("uzak.txt")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("uzak içerik"));
        // The message goes on after the colon on another line; the status line must stop at the
        // colon, with no line break.
        QVERIFY2(status().startsWith(QStringLiteral("✓ ")) && status().endsWith(QStringLiteral("bilgisayara indirildi:")),
                 qPrintable(status()));
        QVERIFY(!status().contains(QLatin1Char('\n')));
        QVERIFY(local_row(QStringLiteral("uzak.txt")) >= 0);
        QCOMPARE(cell(*history_table(), 0, 1), QStringLiteral("↓ İndirme"));
        QVERIFY(!boxed);
        // No part file is left beside it.
        QCOMPARE(QDir(root).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // Existing local files in drag order (duplicates kept); missing files and web links are skipped;
    // the drop is never accepted, so the file manager keeps the originals.
    void drop_uploads_existing_files()
    {
        sign_in();
        window->_navigate_remote(QStringLiteral("/Bulut"));
        settle();
        // Any page but the account page would do; the check at the end shows that a drop leaves
        // the user where they were.
        window->nav_list->setCurrentRow(2);
        server.clear_log();
        const QUrl file = QUrl::fromLocalFile(in_root(QStringLiteral("yerel.txt")));
        const QList<QUrl> urls = {file, QUrl::fromLocalFile(in_root(QStringLiteral("yok.txt"))),
                                  QUrl(QStringLiteral("https://example.invalid/a.txt")), file};
        // Four URLs go in and two paths come out: the missing file and the web link are dropped,
        // and the file given twice stays twice.
        QCOMPARE(ExplorerTransfers::drop_list(urls), (QStringList{file.toLocalFile(), file.toLocalFile()}));
        const Dropped dropped = drop(urls);
        QVERIFY(dropped.entered);
        QVERIFY(!dropped.accepted);
        QCOMPARE(status(), QStringLiteral("Sürüklenen 2 öğe OneDrive '/Bulut' klasörüne yükleniyor..."));
        // The pane moves away while the batch runs; the entries still go to the folder of the drop.
        window->current_remote_dir = QStringLiteral("/baska");
        settle();
        // The duplicate is uploaded again, not merged, so one file on the drive stands for two
        // PUTs.
        QCOMPARE(uploads(), std::size_t(2));
        QCOMPARE(drive_file("/Bulut/yerel.txt"), std::optional<std::string>("yerel içerik"));
        // When the batch ends the window shows the drop's folder again, although the test had
        // changed the current one to /baska.
        QCOMPARE(window->current_remote_dir, QStringLiteral("/Bulut"));
        QVERIFY(remote_row(QStringLiteral("yerel.txt")) >= 0);
        QCOMPARE(window->nav_list->currentRow(), 2);
        QVERIFY(history_table()->rowCount() >= 2);
    }

    // Nothing droppable: no box even signed out. One real file signed out: the drop's own warning.
    void drop_gates()
    {
        bool boxed = false;
        {
            // The inner scope ends this watch before the next one starts; two live watches would
            // both answer the same dialog.
            ModalWatch watch(ModalWatch::Kind::dialog, [&](QWidget* w) { boxed = true; w->close(); });
            const Dropped links = drop({QUrl(QStringLiteral("http://example.invalid/x")),
                                        QUrl::fromLocalFile(in_root(QStringLiteral("yok.txt")))});
            QVERIFY(links.entered);  // URLs are taken at entry; what they name is decided at the drop
            QVERIFY(!links.accepted);
            // The watch polls every 5 ms, so 20 ms gives a box opened late the chance to be seen.
            QTest::qWait(20);
        }
        QVERIFY(!boxed);
        QVERIFY(window->_active_workers.isEmpty());

        window->nav_list->setCurrentRow(0);
        Box box;
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        const Dropped signed_out = drop({QUrl::fromLocalFile(in_root(QStringLiteral("yerel.txt")))});
        QVERIFY(signed_out.entered && !signed_out.accepted);
        QVERIFY(watch.fired());
        QCOMPARE(box.title, QStringLiteral("Bağlantı Gerekli"));
        QCOMPARE(box.text, QStringLiteral("Sürüklenen dosyaları yüklemek için önce OneDrive hesabınızı bağlayın."));
        QCOMPARE(window->nav_list->currentRow(), 4);
        QCOMPARE(server.request_count(), std::size_t(0));

        // Text without URLs is refused at entry.
        QMimeData text;
        text.setText(QStringLiteral("düz metin"));
        // Sent without drop(), which always puts URLs into the data.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(!enter.isAccepted());
    }

    void batch_progress_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("percent");
        // The percentage is index / total as a double, times 100, then cut to an integer: 2 / 3
        // gives 66.67 and so 66.
        QTest::newRow("1 of 3") << 3 << 1 << 33;
        QTest::newRow("2 of 3") << 3 << 2 << 66;
        QTest::newRow("3 of 3") << 3 << 3 << 100;
        // Fixes the order of the arithmetic. 29 / 50 * 100 comes out just below 58 in a double and
        // is cut to 57, while 29 * 100 / 50 would give 58. In the same way 29 of 100 gives 28.
        QTest::newRow("29 of 50") << 50 << 29 << 57;
        QTest::newRow("29 of 100") << 100 << 29 << 28;
        QTest::newRow("single") << 1 << 1 << 100;
    }

    // One step before each entry, the double division truncated; failed entries count as errors.
    void batch_progress()
    {
        QFETCH(int, total);
        QFETCH(int, index);
        QFETCH(int, percent);
        // None of these files exist, so each entry fails locally and the test needs neither a
        // login nor the server.
        QStringList paths;
        for (int i = 0; i < total; ++i)
            paths << in_root(QStringLiteral("yok_") + QString::number(i));
        std::vector<std::pair<int, QString>> steps;
        // Called directly and not through a worker, so all steps have been collected when it
        // returns.
        const MessageResult res = ExplorerTransfers::_upload_batch(
            *window->engine, paths, QStringLiteral("/Hedef"),
            [&](int pct, const QString& msg) { steps.emplace_back(pct, msg); });
        QCOMPARE(int(steps.size()), total);
        // Index counts from 1 and the steps from 0. As each step comes before its entry, the last
        // one already reports 100 while that entry is still to be done.
        QCOMPARE(steps[std::size_t(index - 1)].first, percent);
        QCOMPARE(steps[std::size_t(index - 1)].second, QStringLiteral("Sürükle-Bırak yükleniyor (") +
                                                          QString::number(index) + QLatin1Char('/') +
                                                          QString::number(total) + QStringLiteral("): yok_") +
                                                          QString::number(index - 1));
        // With no entry uploaded the result is an error, and the summary travels as the error
        // text.
        QVERIFY(!res.ok());
        QCOMPARE(res.error(), QStringLiteral("Sürükle-Bırak tamamlandı: 0 öğe OneDrive '/Hedef' konumuna yüklendi (") +
                                  QString::number(total) + QStringLiteral(" hata)."));
    }

    // Two of three uploaded: success, with both counts in the summary.
    void batch_partial()
    {
        sign_in();
        QVERIFY(write_file(in_root(QStringLiteral("b.txt")), "b"));
        // The missing file stands in the middle, so the count of two shows that the batch goes on
        // after a failure. No progress callback is passed here.
        const MessageResult res = ExplorerTransfers::_upload_batch(
            *window->engine,
            {in_root(QStringLiteral("yerel.txt")), in_root(QStringLiteral("yok.txt")), in_root(QStringLiteral("b.txt"))},
            QStringLiteral("/"));
        // A single uploaded entry is enough to leave the error branch; the failures then show only
        // in the count.
        QVERIFY(res.ok());
        QCOMPARE(res.value(), QStringLiteral("Sürükle-Bırak tamamlandı: 2 öğe OneDrive '/' konumuna yüklendi (1 hata)."));
    }

    // Both folders shown, both ways, one level, nothing deleted; the report box ends it.
    void quick_sync_both_ways()
    {
        sign_in();
        window->_navigate_remote(QStringLiteral("/Bulut"));
        settle();
        Box box;
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_quick_sync")), Qt::LeftButton);
        // The profile name is built from the last part of the local path and the full OneDrive
        // path; the same name must appear in the status line and in the report.
        const QString name = QStringLiteral("Hızlı Eşitleme (") + QFileInfo(root).fileName() +
                             QStringLiteral(" <-> /Bulut)");
        QCOMPARE(status(), QLatin1Char('\'') + name + QStringLiteral("' yedekleme profili çalıştırılıyor..."));
        // The report opens only after the sync has finished. No settle() follows, so the status
        // line, both copies and the local list must be up to date once the box has been answered.
        QTRY_VERIFY_WITH_TIMEOUT(watch.fired(), 30000);
        QCOMPARE(box.title, QStringLiteral("Yedekleme Raporu"));
        QVERIFY2(box.text.startsWith(QStringLiteral("Yedekleme Profili: ") + name), qPrintable(box.text));
        QVERIFY(status().startsWith(QStringLiteral("✓ '") + name + QStringLiteral("' yedeklemesi tamamlandı.")));
        // Each side began with one file the other lacked, so this upload and the download checked
        // next prove both directions.
        QCOMPARE(drive_file("/Bulut/yerel.txt"), std::optional<std::string>("yerel içerik"));
        QFile f(in_root(QStringLiteral("uzak.txt")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("uzak içerik"));
        QVERIFY(local_row(QStringLiteral("uzak.txt")) >= 0);
        // An unsaved profile: nothing joins the stored ones.
        for (const BackupProfile& stored : window->_backup_profiles)
            QVERIFY(stored.id != QStringLiteral("quick_sync"));
    }
};

int main(int argc, char** argv)
{
    // The test class is passed as a type because its constructor needs the server, which the
    // runner has to supply. The runner's result becomes the exit code of the process.
    return app_test::run_with_fake_graph<ExplorerTransfersTest>(argc, argv, "VEV_EXPLORER_FAKE_SOCKETS");
}

#include "explorer_transfers_test.moc"
