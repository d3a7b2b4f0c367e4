// The OneDrive pane against the fake Graph server: normal form, sign-in gate, rows, paging, failures,
// answers that come too late, plain-text tool tips.
#include "app/explorer/explorer_page.h"
#include "app/explorer/explorer_rows_p.h"
#include "app/explorer/remote_pane.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/app_support/fake_graph_reexec_p.h"
#include "tests/app_support/test_gate_p.h"
#include "tests/explorer/explorer_test_support_p.h"
#include "tests/fakes/fake_graph_server.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>

#include <memory>

using namespace vev;
using namespace explorer_test;
using vev::fake::FakeDriveTree;
using vev::fake::FakeFault;
using vev::fake::FakeRequest;
using vev::fake::FakeResponse;
using vev::fake::FaultRule;
using Json = nlohmann::ordered_json;

namespace {

const QString kHint =
    QStringLiteral("ℹ OneDrive oturumu açılmamış. '5. OneDrive Hesap & Kota' sekmesinden hesabınızı bağlayın.");

using app_test::Gate;

}  // namespace

// Each test function, and each row of a data-driven one, gets a fresh window from init() and gives
// it up in cleanup(). The fake server is shared by all of them, so whatever a test changes there
// has to be reset in init().
class ExplorerRemoteTest : public QObject {
    Q_OBJECT

public:
    // Keeps only a reference, so the server must outlive the test object.
    explicit ExplorerRemoteTest(fake::FakeGraphServer& fake) : server(fake) {}

private:
    fake::FakeGraphServer& server;
    // Empty outside a test: init() makes it and cleanup() destroys it. The accessors below
    // dereference it unchecked.
    std::unique_ptr<RozEdereZerodo> window;

    RemotePane* pane() const { return window->explorer_page->remote_pane; }
    QTableWidget* table() const { return pane()->tbl_remote; }
    QString status() const { return window->lbl_status->text(); }

    void sign_in()
    {
        explorer_test::sign_in(*window);
        // A failed QVERIFY returns only from the function it stands in, so a failure inside the
        // helper has to be asked for here before going on.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(window->engine->is_authenticated());
    }

    // Navigates and waits until the window has handed the answer over.
    void list(const QString& path)
    {
        // When signed out no worker starts, so the wait below ends at once. After it, the status,
        // the table and the records can be checked without further waiting.
        pane()->_navigate_remote(path);
        QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000);
    }

    // Counts the GETs below /v1.0/ since the last clear_log(); rfind with position 0 is a plain
    // prefix test. Each page of a listing is a request of its own, so the count shows how many
    // pages were fetched.
    std::size_t graph_gets() const
    {
        std::size_t n = 0;
        for (const FakeRequest& r : server.requests())
            if (r.method == "GET" && r.path.rfind("/v1.0/", 0) == 0)
                ++n;
        return n;
    }

    // Gives /Medya eight direct entries, six files of one byte and two folders, and tests rely on
    // that number. They are added out of display order on purpose of no test depending on it: the
    // expected order is spelled out in rows_of_a_listing(). Dolu holds three entries and Boş none,
    // which gives both forms of a folder's size cell.
    void fill_media_folder()
    {
        server.with_drive([](FakeDriveTree& d) {
            d.add_file("/Medya/foto.jpg", "x");
            d.add_file("/Medya/film.mp4", "x");
            d.add_file("/Medya/şarkı.mp3", "x");
            d.add_file("/Medya/rapor.pdf", "x");
            d.add_file("/Medya/arsiv.zip", "x");
            d.add_file("/Medya/<b>kalın & co.txt", "x");
            d.add_file("/Medya/Dolu/a.txt", "x");
            d.add_file("/Medya/Dolu/b.txt", "x");
            d.add_folder("/Medya/Dolu/c");
            d.add_folder("/Medya/Boş");
            return 0;
        });
    }

private slots:
    // Qt Test calls this before each test function and each data row. The server is put back
    // first, because faults, routes, page size and tree would otherwise carry over from the test
    // before.
    void init()
    {
        server.clear_faults();
        server.clear_routes();
        server.set_page_size(0);
        server.set_valid_token("fake-access-token");
        server.with_drive([](FakeDriveTree& d) {
            d = FakeDriveTree();
            return 0;
        });
        window = std::make_unique<RozEdereZerodo>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Cleared last, so that a test which demands zero requests counts only what it caused
        // itself.
        server.clear_log();
    }
    // The order matters: workers must be done before the window goes, and the logout needs the
    // engine, which is reached through the window.
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!window->workers_still_running(), 30000);
        window->engine->logout();
        window.reset();
    }

    // The rule behind the rows: slashes at both ends go, one is put in front, and everything
    // between stays untouched. "//a//b//" becomes "a//b" and then "/a//b"; an input of slashes
    // only, or none at all, ends as "/". Blanks, backslashes and ".." are ordinary characters
    // here.
    void normal_form_signed_out_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("normal");
        QTest::newRow("empty") << "" << "/";
        QTest::newRow("only slashes") << "///" << "/";
        QTest::newRow("relative with trailing slash") << "a/b/" << "/a/b";
        QTest::newRow("leading slashes") << "///a/b" << "/a/b";
        QTest::newRow("inner doubles stay") << "//a//b//" << "/a//b";
        QTest::newRow("backslash stays") << "a\\b" << "/a\\b";
        QTest::newRow("dot-dot stays") << "/a/../b" << "/a/../b";
        QTest::newRow("blanks stay") << " a /b " << "/ a /b ";
        QTest::newRow("Turkish") << "Belgeler/Şubat/" << "/Belgeler/Şubat";
    }

    // Signed out: the folder and the field change, the table empties, the records stay, nothing is asked.
    void normal_form_signed_out()
    {
        QFETCH(QString, given);
        QFETCH(QString, normal);
        QVERIFY(!window->engine->is_authenticated());
        // One record and one row are planted so that the two can be told apart afterwards: the row
        // must vanish while the record stays.
        window->_remote_items = {CloudItem{.id = QStringLiteral("k1"), .name = QStringLiteral("kalan")}};
        table()->setRowCount(1);
        pane()->_navigate_remote(given);
        QCOMPARE(window->current_remote_dir, normal);
        QCOMPARE(pane()->inp_remote_path->text(), normal);
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(window->_remote_items.size(), std::size_t(1));
        QCOMPARE(status(), kHint);
        QVERIFY(window->_active_workers.isEmpty());
        QCOMPARE(server.request_count(), std::size_t(0));
    }

    // An empty "to" marks the case in which the click must change nothing. For "/a//b", taking off
    // the last part leaves "/a/", whose normal form is "/a".
    void up_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("one level") << "/a" << "/";
        QTest::newRow("two levels") << "/a/b" << "/a";
        QTest::newRow("inner double slash") << "/a//b" << "/a";
        QTest::newRow("Turkish") << "/Çalışma/Özet" << "/Çalışma";
        QTest::newRow("root stays") << "/" << "";
    }

    void up()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        // The folder is set directly, without navigating, so the click is the only navigation in
        // this test. It runs signed out and therefore needs no waiting.
        window->current_remote_dir = from;
        // A marker text: if it is still there after the click at the root, no navigation took
        // place, since even a signed-out one writes to the status line.
        window->lbl_status->setText(QStringLiteral("önce"));
        QTest::mouseClick(child<QPushButton>(*pane(), QStringLiteral("btn_remote_up")), Qt::LeftButton);
        if (to.isEmpty()) {
            QCOMPARE(window->current_remote_dir, QStringLiteral("/"));
            QCOMPARE(status(), QStringLiteral("önce"));
        } else {
            QCOMPARE(window->current_remote_dir, to);
            QCOMPARE(pane()->inp_remote_path->text(), to);
        }
    }

    void rows_of_a_listing()
    {
        fill_media_folder();
        sign_in();
        pane()->_navigate_remote(QStringLiteral("Medya/"));
        // Set before the answer arrives.
        QCOMPARE(window->current_remote_dir, QStringLiteral("/Medya"));
        QCOMPARE(pane()->inp_remote_path->text(), QStringLiteral("/Medya"));
        QCOMPARE(status(), QStringLiteral("OneDrive '/Medya' klasörü okunuyor..."));
        QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000);

        // What a row must show in columns 0 to 2, plus the text colour of column 1. The texts are
        // UTF-8 and have to go through QString::fromUtf8.
        struct Row {
            const char* cell0;
            const char* kind;
            const char* colour;
            const char* size;
        };
        // Folders come first, then files, each group by name; "<" sorts ahead of the letters and
        // "ş" after "r". A folder with entries shows their number, so Dolu with a.txt, b.txt and c
        // reads "3 öğe", while an empty one shows the word for folder.
        const Row rows[] = {
            {"▸ Boş", "Klasör", "#34D399", "Klasör"},
            {"▸ Dolu", "Klasör", "#34D399", "3 öğe"},
            {"• <b>kalın & co.txt", "Belge", "#6CB4FF", "1 B"},
            {"• arsiv.zip", "Arşiv", "#EAEAEA", "1 B"},
            {"◈ film.mp4", "Video", "#FBBF24", "1 B"},
            {"◈ foto.jpg", "Fotoğraf", "#A78BFA", "1 B"},
            {"• rapor.pdf", "Belge", "#6CB4FF", "1 B"},
            {"• şarkı.mp3", "Ses", "#EAEAEA", "1 B"},
        };
        const int count = int(std::size(rows));
        QVERIFY2(table()->rowCount() == count, qPrintable(status()));
        QCOMPARE(window->_remote_items.size(), std::size_t(count));
        for (int r = 0; r < count; ++r) {
            // On a mismatch all rows are printed, since one misplaced entry shifts the ones after
            // it and a single cell would say little.
            QVERIFY2(cell(*table(), r, 0) == QString::fromUtf8(rows[r].cell0), qPrintable(rows_of(*table()).join(" / ")));
            QCOMPARE(cell(*table(), r, 1), QString::fromUtf8(rows[r].kind));
            QCOMPARE(colour(*table(), r, 1), QLatin1String(rows[r].colour));
            QCOMPARE(cell(*table(), r, 2), QString::fromUtf8(rows[r].size));
            QCOMPARE(cell(*table(), r, 3), QStringLiteral("2024-01-02 03:04"));
            const CloudItem& it = window->_remote_items[std::size_t(r)];
            // The symbol and the blank behind it are one QChar each, so mid(2) leaves the bare
            // name: "▸ Boş" gives "Boş".
            QCOMPARE(table()->item(r, 0)->text().mid(2), it.name);
            // The expected tip is put together from the record at the same index, which also
            // proves that row r and _remote_items[r] describe the same entry.
            const QString tip = QStringLiteral("Ad: ") + it.name + QStringLiteral("\nKonum: /Medya/") + it.name +
                                QStringLiteral("\nTür: ") + it.category + QStringLiteral("\nBoyut: ") + it.size_human() +
                                QStringLiteral("\nTarih: 2024-01-02 03:04");
            for (int c = 0; c < 4; ++c) {
                QCOMPARE(table()->item(r, c)->toolTip(), tip);
                // Only the kind column has a colour of its own; the others must leave the role
                // unset so that they follow the table's palette.
                if (c != 1)
                    QCOMPARE(table()->item(r, c)->data(Qt::ForegroundRole), QVariant());
                // No cell carries hidden data: a row is tied to its record by position alone, so
                // the table and _remote_items must keep the same order.
                QCOMPARE(table()->item(r, c)->data(Qt::UserRole), QVariant());
            }
        }
        QCOMPARE(status(), QStringLiteral("✓ OneDrive '/Medya' klasöründe 8 öğe listelendi."));
        QCOMPARE(table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    }

    // A name with markup shows as written: the cell is plain, the tool tip goes out escaped.
    void markup_in_names_is_plain_text()
    {
        fill_media_folder();
        sign_in();
        list(QStringLiteral("/Medya"));
        // The two folders take rows 0 and 1, and "<" sorts before the other file names.
        const int row = 2;
        QVERIFY2(window->_remote_items.size() == 8, qPrintable(status()));
        QCOMPARE(window->_remote_items[row].name, QStringLiteral("<b>kalın & co.txt"));
        const QRect rect = table()->visualItemRect(table()->item(row, 0));
        // Item views handle tool tips on the viewport, so the event goes there, with the position
        // in viewport coordinates and the global one beside it.
        QHelpEvent help(QEvent::ToolTip, rect.center(), table()->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(table()->viewport(), &help);
        const QString shown = QToolTip::text();
        QVERIFY2(shown.contains(QStringLiteral("&lt;b&gt;kalın")) && shown.contains(QStringLiteral("&amp;")), qPrintable(shown));
        QVERIFY(!shown.contains(QStringLiteral("<b>kalın")));
        // Rendered, the tool tip reads exactly as the five lines.
        QTextDocument doc;
        doc.setHtml(shown);
        // Line separators and non-breaking blanks that the HTML form may bring in are turned back
        // into newlines and blanks, because the cell's own tip has the plain ones.
        QCOMPARE(doc.toPlainText().replace(QChar(0x2028), QLatin1Char('\n')).replace(QChar::Nbsp, QLatin1Char(' ')),
                 table()->item(row, 0)->toolTip());
        // The tool tip belongs to the whole application, not to the window, and could otherwise
        // still be up in the next test.
        QToolTip::hideText();
        // The status line repeats folder names and error texts, so it must not interpret markup
        // either.
        QCOMPARE(window->lbl_status->textFormat(), Qt::PlainText);
    }

    void empty_folder()
    {
        server.with_drive([](FakeDriveTree& d) { return d.add_folder("/Bos"); });
        fill_media_folder();
        sign_in();
        // A full folder is listed first; otherwise an empty table would prove nothing. Unlike the
        // signed-out case, an empty answer is a success and clears the records as well.
        list(QStringLiteral("/Medya"));
        QVERIFY(table()->rowCount() > 0);
        list(QStringLiteral("/Bos"));
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(window->_remote_items.empty());
        QCOMPARE(status(), QStringLiteral("✓ OneDrive '/Bos' klasöründe 0 öğe listelendi."));
    }

    // 1200 items over pages of 500: three requests, every row, in name order.
    void paging()
    {
        server.set_page_size(500);
        server.with_drive([](FakeDriveTree& d) {
            d.add_many_files("/Cok", 1200, "dosya_");
            // Added last and named to sort last, yet expected in row 0: folders can only come
            // first if the order is made over all pages together. With it there are 1201 entries,
            // fetched as 500 + 500 + 201.
            d.add_folder("/Cok/zz_klasor");
            return 0;
        });
        sign_in();
        // Drops the requests made while signing in, so that only those of the listing are counted.
        server.clear_log();
        list(QStringLiteral("/Cok"));
        QCOMPARE(graph_gets(), std::size_t(3));
        QVERIFY2(table()->rowCount() == 1201, qPrintable(status()));
        QCOMPARE(cell(*table(), 0, 0), QStringLiteral("▸ zz_klasor"));
        QCOMPARE(cell(*table(), 1, 0), QStringLiteral("• dosya_0000"));
        QCOMPARE(cell(*table(), 1200, 0), QStringLiteral("• dosya_1199"));
        // The folder holds index 0, so file number n stands at index n + 1 and the last one, 1199,
        // at 1200.
        QCOMPARE(window->_remote_items[1200].path, QStringLiteral("/Cok/dosya_1199"));
        QCOMPARE(status(), QStringLiteral("✓ OneDrive '/Cok' klasöründe 1201 öğe listelendi."));
    }

    // A large folder fills in one pass with the table's repaint held back.
    void ten_thousand_items()
    {
        server.set_page_size(500);
        server.with_drive([](FakeDriveTree& d) {
            d.add_many_files("/Buyuk", 10000, "f");
            return 0;
        });
        sign_in();
        server.clear_log();
        list(QStringLiteral("/Buyuk"));
        // 10000 / 500 is exactly 20: a full last page must not lead to one more, empty request.
        QCOMPARE(graph_gets(), std::size_t(20));
        QVERIFY2(table()->rowCount() == 10000, qPrintable(status()));
        QCOMPARE(cell(*table(), 9999, 0), QStringLiteral("• f9999"));
        // Updates have to be switched on again after the fill, or the table would stay frozen on
        // screen.
        QVERIFY(table()->updatesEnabled());
        QCOMPARE(status(), QStringLiteral("✓ OneDrive '/Buyuk' klasöründe 10000 öğe listelendi."));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("fault");  // 0: none (missing folder), 1: HTTP 500, 2: dropped, 3: bad answer
        QTest::newRow("missing folder") << "/Yok" << 0;
        QTest::newRow("server error") << "/Hatali" << 1;
        QTest::newRow("dropped connection") << "/Kopuk" << 2;
        QTest::newRow("answer of the wrong shape") << "/Bozuk" << 3;
    }

    // A failure leaves the old rows, names the new folder and reports the engine's text whole.
    void failures()
    {
        QFETCH(QString, folder);
        QFETCH(int, fault);
        fill_media_folder();
        // These three exist, so their failure can come only from the fault or route set below;
        // /Yok is left out, which is its failure.
        server.with_drive([](FakeDriveTree& d) {
            d.add_folder("/Hatali");
            d.add_folder("/Kopuk");
            d.add_folder("/Bozuk");
            return 0;
        });
        sign_in();
        list(QStringLiteral("/Medya"));
        const QStringList rows = rows_of(*table());
        // The path under which the children of the folder are requested. The fault rule and the
        // route match on it, so the listing of /Medya before and of the root afterwards is not
        // affected.
        const std::string path = "/v1.0/me/drive/root:" + folder.toStdString() + ":/children";
        if (fault == 1 || fault == 2) {
            FaultRule rule;
            rule.path = path;
            rule.fault = fault == 1 ? FakeFault::http(500) : FakeFault::dropped();
            server.add_fault(rule);
        } else if (fault == 3) {
            server.add_route("GET", path, false, [](const FakeRequest&) {
                // Status 200 and valid JSON, but the name is a number instead of a string, so the
                // failure arises in reading the answer and not in the transfer.
                return FakeResponse::json(200, Json{{"value", Json::array({Json{{"name", 5}}})}});
            });
        }
        list(folder);
        QCOMPARE(window->current_remote_dir, folder);
        QCOMPARE(pane()->inp_remote_path->text(), folder);
        QCOMPARE(rows_of(*table()), rows);
        QCOMPARE(window->_remote_items.size(), std::size_t(rows.size()));
        if (fault == 3) {
            QVERIFY2(status().startsWith(QStringLiteral("⚠ Hata: ")), qPrintable(status()));
        } else {
            // The engine is asked once more while the fault is still in place, and the pane must
            // show the same text, unshortened, behind the warning sign. This is why the faults are
            // cleared only after this check.
            const auto direct = window->engine->list_folder(folder);
            QVERIFY(!direct.ok());
            QCOMPARE(status(), QStringLiteral("⚠ ") + direct.error());
            if (fault == 2)
                QVERIFY2(status().startsWith(QStringLiteral("⚠ Ağ Bağlantı Hatası: ")), qPrintable(status()));
            else
                QVERIFY2(status().startsWith(QStringLiteral("⚠ Graph API Hatası (")), qPrintable(status()));
        }
        // Up and refresh work from the folder that failed.
        server.clear_faults();
        server.clear_routes();
        QTest::mouseClick(child<QPushButton>(*pane(), QStringLiteral("btn_remote_up")), Qt::LeftButton);
        // Going up from the failed folder leads to the root, which shows that the failure did not
        // set the current folder back to /Medya. Only the start of the status is compared, as the
        // number of entries is of no interest here.
        QCOMPARE(window->current_remote_dir, QStringLiteral("/"));
        QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000);
        QVERIFY2(status().startsWith(QStringLiteral("✓ OneDrive '/' klasöründe ")), qPrintable(status()));
    }

    // The answer for a folder the user has already left is not shown.
    void late_answer_for_a_folder_left_behind()
    {
        fill_media_folder();
        server.with_drive([](FakeDriveTree& d) { return d.add_file("/Yavas/eski.txt", "x"); });
        sign_in();
        // Shared with the route's handler by copy: the handler stays in the server after this
        // function has returned, until the routes are cleared.
        auto gate = std::make_shared<Gate>();
        server.add_route("GET", "/v1.0/me/drive/root:/Yavas:/children", false, [gate](const FakeRequest&) {
            gate->wait();
            return FakeResponse::json(
                200, Json{{"value", Json::array({Json{{"id", "e1"}, {"name", "eski.txt"}, {"size", 1}, {"file", Json::object()}}})}});
        });
        pane()->_navigate_remote(QStringLiteral("/Yavas"));
        pane()->_navigate_remote(QStringLiteral("/Medya"));
        // /Medya is shown while /Yavas is still out.
        QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QStringLiteral("✓ OneDrive '/Medya'")), 20000);
        // The one worker left is the request for /Yavas, held at the gate. Without this check the
        // test could pass although the answers had come in order.
        QCOMPARE(window->_active_workers.size(), 1);
        QCOMPARE(table()->rowCount(), 8);
        const QString listed = status();
        gate->open();
        // Only when the last worker is gone has the late answer been handed over, so the checks
        // below mean something only after this wait.
        QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000);
        QCOMPARE(window->current_remote_dir, QStringLiteral("/Medya"));
        QCOMPARE(table()->rowCount(), 8);
        QCOMPARE(window->_remote_items.size(), std::size_t(8));
        QCOMPARE(status(), listed);

        // Also when the later navigation asked nothing (signed out by then).
        auto gate2 = std::make_shared<Gate>();
        // The held answer is an empty list on purpose: if it were accepted, the eight records
        // would be gone and the status would report a listing.
        server.add_route("GET", "/v1.0/me/drive/root:/Medya:/children", false, [gate2](const FakeRequest&) {
            gate2->wait();
            return FakeResponse::json(200, Json{{"value", Json::array()}});
        });
        pane()->_navigate_remote(QStringLiteral("/Medya"));
        window->engine->logout();
        // Both navigations name the same folder, so comparing paths is not enough to recognise the
        // first answer as outdated; the second navigation itself has to make it so, even though it
        // sends no request.
        pane()->_navigate_remote(QStringLiteral("/Medya"));
        QCOMPARE(table()->rowCount(), 0);
        gate2->open();
        QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000);
        QCOMPARE(status(), kHint);
        // The eight records are those of the earlier listing: signing out empties the table but
        // not the records, and the late empty list must not replace them.
        QCOMPARE(window->_remote_items.size(), std::size_t(8));
        QCOMPARE(table()->rowCount(), 0);
    }

    // The shared file interface through the window, and the refresh button.
    void window_interface_and_refresh()
    {
        fill_media_folder();
        sign_in();
        window->_navigate_remote(QStringLiteral("/Medya/"));
        QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000);
        QCOMPARE(table()->rowCount(), 8);
        // Added behind the window's back, so the ninth row can appear only if refresh really asks
        // the server again.
        server.with_drive([](FakeDriveTree& d) { return d.add_file("/Medya/yeni.txt", "x"); });
        // Typed but never navigated to: refresh must take the current folder, not the field, and
        // write that folder back into the field.
        pane()->inp_remote_path->setText(QStringLiteral("/baska"));
        server.clear_log();
        QTest::mouseClick(child<QPushButton>(*pane(), QStringLiteral("btn_remote_refresh")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000);
        QCOMPARE(graph_gets(), std::size_t(1));
        QCOMPARE(table()->rowCount(), 9);
        QCOMPARE(pane()->inp_remote_path->text(), QStringLiteral("/Medya"));

        // The window's local hooks reach the local pane.
        const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
        window->_navigate_local(QStringLiteral("~"));
        QCOMPARE(window->current_local_dir, home);
        // Nothing is compared after this call; it only has to go through.
        window->_refresh_local_files();
    }
};

// QTEST_MAIN would create the test object without arguments, but this class needs the server in
// its constructor, so the class is handed to the runner as a template argument.
int main(int argc, char** argv)
{
    return app_test::run_with_fake_graph<ExplorerRemoteTest>(argc, argv, "VEV_EXPLORER_FAKE_SOCKETS",
                                                             "explorer_remote_test");
}

#include "explorer_remote_test.moc"
