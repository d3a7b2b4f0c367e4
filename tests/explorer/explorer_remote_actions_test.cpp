// The OneDrive menu, double-click, opening and item changes against the fake Graph server.
#include "app/explorer/explorer_page.h"
#include "app/explorer/local_pane.h"
#include "app/explorer/remote_item_actions.h"
#include "app/explorer/remote_pane.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/app_support/fake_graph_reexec_p.h"
#include "tests/explorer/explorer_test_support_p.h"

#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

using namespace vev;
using namespace explorer_test;
using vev::fake::FakeDriveTree;
using vev::fake::FakeRequest;
using Json = nlohmann::ordered_json;

namespace {

// Drives a whole window against a fake Graph server and checks what reaches the table, the status
// line, the dialogs, the clipboard and the server's request log. Tests get a new window and a
// rebuilt drive tree, while the server object is shared, so its faults, settings and log are reset
// in between. A typical test signs in, lists a folder, arms a ModalWatch before the action that
// opens a menu or dialog, and waits for the window's workers before it reads the result. Progress
// texts are therefore checked before that wait and outcomes after it.
struct Box {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// Reads the next message box and presses `press` on it (or closes it).
std::function<void(QWidget*)> read_box(Box& into, QMessageBox::StandardButton press = QMessageBox::NoButton)
{
    // The Box is captured by reference and must outlive the watch that holds this callback, which
    // is why tests declare it before their ModalWatch. A widget that is not a message box is
    // closed without filling the Box, so the title comparison that follows fails instead of the
    // test hanging on an open dialog.
    return [&into, press](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            w->close();
            return;
        }
        // Everything is copied before the button is pressed, because the click or close ends the
        // dialog and its owner may then destroy it.
        into.title = box->windowTitle();
        into.text = box->text();
        into.format = box->textFormat();
        // A box without a default button is recorded as NoButton, so a test can tell that case
        // from a real default such as No.
        into.default_button = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        if (press != QMessageBox::NoButton)
            box->button(press)->click();
        else
            box->close();
    };
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot with a _data twin once per row of its table.
// The helpers above them stay outside the slots section so that they are not run as tests.
// Q_OBJECT in a .cpp file also needs the .moc include at the end.
class ExplorerRemoteActionsTest : public QObject {
    Q_OBJECT

public:
    explicit ExplorerRemoteActionsTest(fake::FakeGraphServer& fake) : server(fake) {}

private:
    // Borrowed, and the same server for the whole run: whatever a test sets on it lasts until
    // init() resets it.
    fake::FakeGraphServer& server;
    // Created in init() and destroyed in cleanup(). The helpers below dereference it unchecked, so
    // they may be used only between those two.
    std::unique_ptr<RozEdereZerodo> window;

    RemotePane* pane() const { return window->explorer_page->remote_pane; }
    QTableWidget* table() const { return pane()->tbl_remote; }
    QString status() const { return window->lbl_status->text(); }

    // The namespace is spelled out because this member hides the free function of the same name;
    // without it the call would look only at the member.
    void sign_in() { explorer_test::sign_in(*window); }
    // Waits until the window has no active worker, for at most 30 seconds. On a timeout the macro
    // returns from this helper only: the test is marked failed, but the calling slot carries on.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000); }
    // Listing runs in a worker, so rows and _remote_items are valid for the new path only after
    // the wait. Tests that need the listing still under way call _navigate_remote directly.
    void list(const QString& path)
    {
        pane()->_navigate_remote(path);
        settle();
    }
    // Relies on _remote_items having the same order as the table, so the index found is used
    // directly as a table row. The comparison respects letter case, and the first match wins. With
    // no match it gives -1, which must not be used as an index into _remote_items.
    int row_named(const QString& name) const
    {
        for (int r = 0; r < int(window->_remote_items.size()); ++r)
            if (window->_remote_items[std::size_t(r)].name == name)
                return r;
        return -1;
    }
    // Counts requests still in the log, so the number covers only what was sent since the last
    // clear_log().
    std::size_t requests(const std::string& method) const
    {
        std::size_t n = 0;
        for (const FakeRequest& r : server.requests())
            if (r.method == method)
                ++n;
        return n;
    }
    bool drive_has(const std::string& path)
    {
        // The lookup is reduced to a bool inside the callback, so no pointer into the tree leaves
        // with_drive.
        return server.with_drive([&](FakeDriveTree& d) { return d.find_by_path(path) != nullptr; });
    }
    // Opens the menu on a row and triggers the entry with that object name.
    void choose(int row, const QString& entry)
    {
        // The watch must exist before the right click, because the menu is handled while that
        // click is still being processed. An object name that is not in the menu triggers nothing
        // here and shows up only in the caller's later checks.
        ModalWatch menu(ModalWatch::Kind::popup, [&](QWidget* w) {
            QAction* chosen = w->findChild<QAction*>(entry);
            // The menu is closed before the entry is triggered, since the entry may open a dialog
            // of its own and should not do so with the popup still up.
            w->close();
            if (chosen)
                chosen->trigger();
        });
        right_click(*table(), row_point(*table(), row));
        QVERIFY(menu.fired());
    }

private slots:
    // Runs before each test and each data row. The fault, route and setting resets undo what an
    // earlier test left on the shared server, for example the refusals of
    // failed_change_keeps_its_outcome or the missing link address of share_link.
    void init()
    {
        server.clear_faults();
        server.clear_routes();
        server.set_page_size(0);
        server.set_share_links_with_web_url(true);
        server.set_valid_token("fake-access-token");
        // The root lists as Belgeler in row 0, then the "<b>" file in row 1 and rapor.pdf in row
        // 2: folders come first, then files by name. Several tests depend on these three rows and
        // on that order.
        server.with_drive([](FakeDriveTree& d) {
            d = FakeDriveTree();
            d.add_folder("/Belgeler/Alt");
            d.add_file("/Belgeler/not.txt", "n");
            d.add_file("/rapor.pdf", "pdf");
            // A name with markup, an ampersand and a non-ASCII letter shows whether texts and
            // request paths carry it unchanged.
            d.add_file("/<b>kalın & co.txt", "x");
            return 0;
        });
        window = std::make_unique<RozEdereZerodo>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The menu's download entry is labelled with the name of this folder, so menu_entries
        // needs it to be known.
        window->current_local_dir = QDir::homePath();
        // Comes last so that anything the new window sent while starting up is not counted by a
        // test.
        server.clear_log();
    }
    void cleanup()
    {
        // Workers have to be finished before the engine is logged out and the window destroyed, or
        // one could still be using them. The logout also keeps the sign-in from carrying over to
        // the next test.
        QTRY_VERIFY_WITH_TIMEOUT(!window->workers_still_running(), 30000);
        window->engine->logout();
        window.reset();
    }

    void menu_entries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("first_object");
        QTest::newRow("folder") << "Belgeler" << "▸ 'Belgeler' Klasörünü Aç" << "act_enter";
        QTest::newRow("file") << "rapor.pdf" << "▸ 'rapor.pdf' Dosyasını Görüntüle / Oynat" << "act_open";
    }

    // Seven entries in order for either kind; the row under the pointer becomes the selected, current row.
    void menu_entries()
    {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, first_object);
        sign_in();
        list(QStringLiteral("/"));
        const int row = row_named(name);
        QVERIFY(row >= 0);
        // Selects some other row first, so that only the right click can make the wanted row
        // current. For Belgeler in row 0 this picks row 1, and for rapor.pdf in row 2 it picks row
        // 0.
        table()->selectRow(row == 0 ? 1 : 0);
        QStringList texts;
        QStringList names;
        int point_size = 0;
        QObject* parent = nullptr;
        // The menu's properties are copied out while it is open; the comparisons wait until the
        // event handling is over, when the menu itself may be gone.
        ModalWatch watch(ModalWatch::Kind::popup, [&](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            for (QAction* a : menu->actions()) {
                texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
                names << a->objectName();
            }
            point_size = menu->font().pointSize();
            parent = menu->parent();
            menu->close();
        });
        right_click(*table(), row_point(*table(), row));
        QVERIFY(watch.fired());
        QCOMPARE(table()->currentRow(), row);
        QVERIFY(table()->selectionModel()->isRowSelected(row, QModelIndex()));
        const QString home_name = QFileInfo(QDir::homePath()).fileName();
        // Seven entries and two separators, which the callback writes as "---", so the position of
        // the separators is compared as well.
        const QStringList expected = {first,
                                      QStringLiteral("← Bilgisayara İndir (") + home_name + QLatin1Char(')'),
                                      QStringLiteral("↓ Farklı Bir Klasöre İndir / Yedekle..."),
                                      QStringLiteral("---"),
                                      QStringLiteral("✦ Paylaşım Bağlantısı (Link) Oluştur ve Kopyala"),
                                      QStringLiteral("⚙ Yeniden Adlandır"),
                                      QStringLiteral("⊖ Sil (OneDrive Geri Dönüşüm Kutusuna Gönder)"),
                                      QStringLiteral("---"),
                                      QStringLiteral("◈ Zozod Yolunu Kopyala")};
        QCOMPARE(texts, expected);
        QCOMPARE(names.first(), first_object);
        QCOMPARE(point_size, 9);
        // The menu belongs to the window, not to the table that was clicked.
        QCOMPARE(parent, static_cast<QObject*>(window.get()));
    }

    // No menu without an accepted current row; a click below the rows keeps the current row's menu.
    void menu_rows()
    {
        bool opened = false;
        {
            ModalWatch watch(ModalWatch::Kind::popup, [&](QWidget* w) { opened = true; w->close(); });
            // Not signed in and nothing listed, so the table has no row to offer a menu for.
            right_click(*table(), QPoint(5, 5));
            // Leaves time for a late popup; without the wait the check below could pass before one
            // had a chance to open.
            QTest::qWait(30);
        }
        QVERIFY(!opened);

        sign_in();
        list(QStringLiteral("/"));
        // rapor.pdf is the last row, but the click below lands under it, near the bottom edge of
        // the viewport. The entry text then proves that the menu came from the current row and not
        // from the mouse position.
        table()->selectRow(row_named(QStringLiteral("rapor.pdf")));
        QString first;
        ModalWatch watch(ModalWatch::Kind::popup, [&](QWidget* w) {
            first = qobject_cast<QMenu*>(w)->actions().first()->text();
            w->close();
        });
        right_click(*table(), QPoint(5, table()->viewport()->height() - 3));
        QVERIFY(watch.fired());
        QCOMPARE(first, QStringLiteral("▸ 'rapor.pdf' Dosyasını Görüntüle / Oynat"));
    }

    // Enter lists the folder; copy puts the drive path on the clipboard and leaves the status line alone.
    void menu_enter_and_copy()
    {
        sign_in();
        list(QStringLiteral("/"));
        // The old clipboard and status texts are markers: the first must be replaced by the copy,
        // the second must survive it.
        QApplication::clipboard()->setText(QStringLiteral("önceki"));
        window->lbl_status->setText(QStringLiteral("önce"));
        choose(row_named(QStringLiteral("Belgeler")), QStringLiteral("act_cp"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("/Belgeler"));
        QCOMPARE(status(), QStringLiteral("önce"));

        choose(row_named(QStringLiteral("Belgeler")), QStringLiteral("act_enter"));
        // The path changes as soon as the entry is triggered, while the rows follow only after
        // settle().
        QCOMPARE(window->current_remote_dir, QStringLiteral("/Belgeler"));
        settle();
        QCOMPARE(rows_of(*table(), 1), (QStringList{QStringLiteral("▸ Alt"), QStringLiteral("• not.txt")}));
    }

    // Double-click: a folder is entered, a file is opened; an empty table does nothing.
    void double_click()
    {
        // The slot is called directly, as an empty table has no row to double-click.
        window->explorer_page->remote_pane->_on_remote_double_clicked();
        QCOMPARE(window->current_remote_dir, QStringLiteral("/"));
        QVERIFY(window->_active_workers.isEmpty());

        sign_in();
        list(QStringLiteral("/"));
        table()->selectRow(row_named(QStringLiteral("Belgeler")));
        pane()->_on_remote_double_clicked();
        QCOMPARE(window->current_remote_dir, QStringLiteral("/Belgeler"));
        QCOMPARE(pane()->inp_remote_path->text(), QStringLiteral("/Belgeler"));
        settle();
        // Alt and not.txt, the two children of Belgeler, in place of the three root rows.
        QCOMPARE(table()->rowCount(), 2);
    }

    // The top-bar button opens the OneDrive row first; a folder has no download address.
    void open_folder_fails_with_box()
    {
        sign_in();
        list(QStringLiteral("/"));
        table()->selectRow(row_named(QStringLiteral("Belgeler")));
        Box box;
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        QTest::mouseClick(child<QPushButton>(*window, QStringLiteral("btn_open_media")), Qt::LeftButton);
        // Readable at this point because the failure comes from a worker and is delivered only
        // once the event loop runs again, in the wait below.
        QCOMPARE(status(), QStringLiteral("'Belgeler' açılıyor / önbelleğe alınıyor..."));
        QTRY_VERIFY_WITH_TIMEOUT(watch.fired(), 30000);
        const QString msg = QStringLiteral("'Belgeler' için erişim bağlantısı alınamadı.");
        QCOMPARE(box.title, QStringLiteral("Açma Hatası"));
        QCOMPARE(box.text, msg);
        // The message carries an item name, so plain text keeps a name with markup from being
        // rendered.
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(status(), QStringLiteral("⚠ ") + msg);
    }

    void open_with_no_rows_does_nothing()
    {
        window->lbl_status->setText(QStringLiteral("önce"));
        // Takes away both candidates, the current OneDrive row and the local selection, so the
        // button's handler has nothing to fall back on.
        table()->setCurrentCell(-1, -1);
        window->explorer_page->local_pane->tbl_local->clearSelection();
        window->explorer_page->_on_open_selected_cloud_or_local();
        QCOMPARE(status(), QStringLiteral("önce"));
        QVERIFY(window->_active_workers.isEmpty());
    }

    void create_folder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("made");  // "" when nothing may start
        QTest::newRow("cancelled") << "Yeni" << false << "";
        QTest::newRow("blanks only") << "   " << true << "";
        QTest::newRow("trimmed for the engine") << "  Yeni Klasör  " << true << "/Belgeler/Yeni Klasör";
        QTest::newRow("existing name gets a free one") << "Alt" << true << "/Belgeler/Alt 1";
    }

    void create_folder()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, made);
        sign_in();
        list(QStringLiteral("/Belgeler"));
        // Drops the requests of sign-in and listing, so that a count of zero below means the
        // dialog itself sent nothing.
        server.clear_log();
        window->lbl_status->setText(QStringLiteral("önce"));
        QString title;
        QString label;
        ModalWatch dialog(ModalWatch::Kind::dialog, [&](QWidget* w) {
            auto* input = qobject_cast<QInputDialog*>(w);
            QVERIFY(input);
            title = input->windowTitle();
            label = input->labelText();
            input->setTextValue(typed);
            // Cancelling with a usable name typed in shows that the answer counts, not the text
            // left in the field.
            accept ? input->accept() : input->reject();
        });
        QTest::mouseClick(child<QPushButton>(*pane(), QStringLiteral("btn_remote_new_folder")), Qt::LeftButton);
        QVERIFY(dialog.fired());
        QCOMPARE(title, QStringLiteral("Yeni OneDrive Klasörü"));
        QCOMPARE(label, QStringLiteral("Oluşturulacak klasör adı:"));
        // Refused input leaves no trace: the marker text stays, no worker starts and no request is
        // sent.
        if (made.isEmpty()) {
            QCOMPARE(status(), QStringLiteral("önce"));
            QVERIFY(window->_active_workers.isEmpty());
            QCOMPARE(server.request_count(), std::size_t(0));
            return;
        }
        // The status line quotes the text as typed, blanks included, while the folder is created
        // under the trimmed name. "  Yeni Klasör  " appears with its blanks here but becomes
        // /Belgeler/Yeni Klasör on the drive.
        QCOMPARE(status(), QStringLiteral("OneDrive üzerinde '") + typed + QStringLiteral("' klasörü oluşturuluyor..."));
        settle();
        QVERIFY2(drive_has(made.toStdString()), qPrintable(made));
        QCOMPARE(window->current_remote_dir, QStringLiteral("/Belgeler"));
        // The last path section is the name shown in the row: "/Belgeler/Alt 1" gives "Alt 1",
        // expected as "▸ Alt 1". The free name must come back through the listing, not just exist
        // on the drive.
        QVERIFY(rows_of(*table(), 1).contains(QStringLiteral("▸ ") + made.section(QLatin1Char('/'), -1)));
    }

    // Signed out: the warning alone, no name dialog and no page switch.
    void create_folder_signed_out()
    {
        // Puts the navigation on a known page, so the check below can tell that the warning did
        // not switch it.
        window->nav_list->setCurrentRow(0);
        Box box;
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        pane()->_on_create_remote_folder();
        QVERIFY(watch.fired());
        QCOMPARE(box.title, QStringLiteral("Bağlantı Gerekli"));
        QCOMPARE(box.text, QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın."));
        QCOMPARE(window->nav_list->currentRow(), 0);
        QVERIFY(window->_active_workers.isEmpty());
    }

    void rename_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");  // "" when nothing may start
        // Names are compared after trimming, so the next row with added blanks counts as unchanged
        // too. A difference in letter case alone is a real rename.
        QTest::newRow("same name") << "rapor.pdf" << "";
        QTest::newRow("same name with blanks") << "  rapor.pdf " << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("letter case differs") << "Rapor.pdf" << "/Rapor.pdf";
        QTest::newRow("Turkish name") << " Özet Şubat.pdf " << "/Özet Şubat.pdf";
    }

    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        sign_in();
        list(QStringLiteral("/"));
        server.clear_log();
        window->lbl_status->setText(QStringLiteral("önce"));
        QString prefilled;
        ModalWatch dialog(ModalWatch::Kind::dialog, [&](QWidget* w) {
            auto* input = qobject_cast<QInputDialog*>(w);
            QVERIFY(input);
            QCOMPARE(input->windowTitle(), QStringLiteral("Yeniden Adlandır"));
            QCOMPARE(input->labelText(), QStringLiteral("Yeni ad:"));
            prefilled = input->textValue();
            input->setTextValue(typed);
            input->accept();
        });
        choose(row_named(QStringLiteral("rapor.pdf")), QStringLiteral("act_ren"));
        QVERIFY(dialog.fired());
        // The dialog must start from the current name, which the callback read before overwriting
        // it.
        QCOMPARE(prefilled, QStringLiteral("rapor.pdf"));
        if (result.isEmpty()) {
            QCOMPARE(status(), QStringLiteral("önce"));
            QCOMPARE(server.request_count(), std::size_t(0));
            return;
        }
        QCOMPARE(status(), QStringLiteral("'rapor.pdf' yeniden adlandırılıyor..."));
        settle();
        QVERIFY(drive_has(result.toStdString()));
        // Exactly one change request, so neither a repeat nor a separate step for the case-only
        // rename.
        QCOMPARE(requests("PATCH"), std::size_t(1));
        // mid(1) drops the leading slash, turning "/Rapor.pdf" into "Rapor.pdf". As row_named
        // respects letter case, this also shows that the table took over the new spelling.
        QVERIFY(row_named(result.mid(1)) >= 0);
    }

    // The question defaults to No; No keeps the item, Yes sends it to the recycle bin and lists again.
    void delete_asks_first()
    {
        sign_in();
        list(QStringLiteral("/"));
        server.clear_log();
        Box box;
        {
            // The inner block ends this watch before the second one is armed on the same Box.
            ModalWatch watch(ModalWatch::Kind::dialog, read_box(box, QMessageBox::No));
            choose(row_named(QStringLiteral("<b>kalın & co.txt")), QStringLiteral("act_del"));
            QVERIFY(watch.fired());
        }
        QCOMPARE(box.title, QStringLiteral("Silme Onayı"));
        QCOMPARE(box.text, QStringLiteral("'<b>kalın & co.txt' öğesini OneDrive geri dönüşüm kutusuna taşımak "
                                          "istediğinize emin misiniz?"));
        // Plain text is what makes the "<b>" in the file name appear literally in the question.
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.default_button, QMessageBox::No);
        // Answering No must stop before any request, so both the log and the drive are checked.
        QCOMPARE(requests("DELETE"), std::size_t(0));
        QVERIFY(drive_has("/<b>kalın & co.txt"));

        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box, QMessageBox::Yes));
        choose(row_named(QStringLiteral("<b>kalın & co.txt")), QStringLiteral("act_del"));
        QVERIFY(watch.fired());
        // The question has been answered by the time choose() returns, but the deletion is still
        // with a worker, so the progress text is showing.
        QCOMPARE(status(), QStringLiteral("'<b>kalın & co.txt' siliniyor..."));
        settle();
        QCOMPARE(requests("DELETE"), std::size_t(1));
        QVERIFY(!drive_has("/<b>kalın & co.txt"));
        QCOMPARE(row_named(QStringLiteral("<b>kalın & co.txt")), -1);
        // Three root rows less the deleted one.
        QCOMPARE(table()->rowCount(), 2);
    }

    void failed_change_keeps_its_outcome_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("rename answered 409") << "rename" << "PATCH" << 409 << "Name already exists";
        QTest::newRow("delete answered 403") << "delete" << "DELETE" << 403 << "Access denied";
        QTest::newRow("new folder answered 507") << "create" << "POST" << 507 << "Insufficient storage";
    }

    // OneDrive refuses the change: the folder is listed again, and the refusal is what the status line
    // shows afterwards, not the listing's count.
    void failed_change_keeps_its_outcome()
    {
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(int, code);
        QFETCH(QString, message);
        sign_in();
        list(QStringLiteral("/"));
        fake::FaultRule rule;
        rule.method = method.toStdString();
        // The prefix match covers any path under the drive, and the method limits the rule to the
        // change being tested. GET is not affected, so the listing after the refusal still
        // succeeds.
        rule.path = "/v1.0/me/drive/";
        rule.prefix = true;
        // The body has the shape of a Graph error. Its message field and the HTTP code are what
        // the status line must show, for example "(409): Name already exists".
        rule.fault = fake::FakeFault::raw(
            code, Json{{"error", {{"code", "refused"}, {"message", message.toStdString()}}}}.dump(), "application/json");
        server.add_fault(rule);
        server.clear_log();

        // One callback serves all three actions: rename and new folder ask for a name, delete asks
        // a question.
        ModalWatch dialog(ModalWatch::Kind::dialog, [&](QWidget* w) {
            if (auto* input = qobject_cast<QInputDialog*>(w)) {
                input->setTextValue(QStringLiteral("yeni_ad"));
                input->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                box->button(QMessageBox::Yes)->click();
            }
        });
        if (action == QStringLiteral("create"))
            QTest::mouseClick(child<QPushButton>(*pane(), QStringLiteral("btn_remote_new_folder")), Qt::LeftButton);
        else
            choose(row_named(QStringLiteral("rapor.pdf")), action == QStringLiteral("rename") ? QStringLiteral("act_ren")
                                                                                            : QStringLiteral("act_del"));
        QVERIFY(dialog.fired());
        settle();
        QCOMPARE(status(), QStringLiteral("⚠ Graph API Hatası (") + QString::number(code) + QStringLiteral("): ") + message);
        // Listed again after the refusal: the same three rows.
        const std::vector<FakeRequest> log = server.requests();
        QVERIFY(!log.empty());
        // The last request being a GET shows that the listing came after the refused change, which
        // is the order in which its row count could overwrite the error text.
        QCOMPARE(log.back().method, std::string("GET"));
        QCOMPARE(table()->rowCount(), 3);
        QVERIFY(drive_has("/rapor.pdf"));
    }

    // A rename keeps the renamed item highlighted although it moves to another row; its outcome shows.
    void rename_keeps_the_item_selected()
    {
        sign_in();
        list(QStringLiteral("/"));
        const int before = row_named(QStringLiteral("rapor.pdf"));
        table()->selectRow(before);
        ModalWatch dialog(ModalWatch::Kind::dialog, [&](QWidget* w) {
            auto* input = qobject_cast<QInputDialog*>(w);
            // '0' sorts before '<', so the file moves from row 2 to row 1, ahead of the "<b>" file
            // and still below the folder.
            input->setTextValue(QStringLiteral("0rapor.pdf"));  // sorts first among the files
            input->accept();
        });
        choose(before, QStringLiteral("act_ren"));
        settle();
        QCOMPARE(status(), QStringLiteral("✓ Öğe adı '0rapor.pdf' olarak güncellendi."));
        const int after = row_named(QStringLiteral("0rapor.pdf"));
        // Requires an actual move; otherwise a selection that simply stayed on its old row number
        // would pass.
        QVERIFY(after >= 0 && after != before);
        QCOMPARE(table()->currentRow(), after);
        // One selected row means the old position was not left highlighted beside the new one.
        QCOMPARE(table()->selectionModel()->selectedRows().size(), 1);
        QVERIFY(table()->selectionModel()->isRowSelected(after, QModelIndex()));
    }

    // After a delete the row number of the deleted item shows another one: nothing is selected then, so
    // "İndir" asks for a choice instead of fetching a file the user never picked.
    void delete_leaves_nothing_selected()
    {
        sign_in();
        list(QStringLiteral("/"));
        const int row = row_named(QStringLiteral("<b>kalın & co.txt"));
        table()->selectRow(row);
        {
            Box question;
            ModalWatch watch(ModalWatch::Kind::dialog, read_box(question, QMessageBox::Yes));
            choose(row, QStringLiteral("act_del"));
            QVERIFY(watch.fired());
        }
        settle();
        // Deleting row 1 moves rapor.pdf up from row 2 to row 1, so a selection kept by number
        // would now point at it.
        QCOMPARE(cell(*table(), row, 0), QStringLiteral("• rapor.pdf"));
        QVERIFY(table()->selectionModel()->selectedRows().isEmpty());
        // The current row has to be cleared along with the selection, since the menu and the open
        // button go by the current row.
        QCOMPARE(table()->currentRow(), -1);
        server.clear_log();
        Box box;
        ModalWatch info(ModalWatch::Kind::dialog, read_box(box));
        QTest::mouseClick(child<QPushButton>(*window, QStringLiteral("btn_download_selected")), Qt::LeftButton);
        QVERIFY(info.fired());
        QCOMPARE(box.title, QStringLiteral("Bilgi"));
        QVERIFY(window->_active_workers.isEmpty());
        QCOMPARE(server.request_count(), std::size_t(0));
    }

    // A refresh that brings a new folder moves every file down a row; the highlight moves with its item.
    void relisting_follows_the_selected_item()
    {
        sign_in();
        list(QStringLiteral("/"));
        table()->selectRow(row_named(QStringLiteral("rapor.pdf")));
        // Added behind the window's back, so only the refresh can bring it in. The comma
        // expression discards add_folder's result and returns 0.
        server.with_drive([](FakeDriveTree& d) { return d.add_folder("/Arşiv"), 0; });
        QTest::mouseClick(child<QPushButton>(*pane(), QStringLiteral("btn_remote_refresh")), Qt::LeftButton);
        settle();
        QCOMPARE(table()->rowCount(), 4);
        // rapor.pdf goes from row 2 to row 3 once the second folder is listed above the files.
        QCOMPARE(table()->currentRow(), row_named(QStringLiteral("rapor.pdf")));
        QCOMPARE(table()->selectionModel()->selectedRows().size(), 1);
    }

    // Signing out on the account page empties the pane, and a listing still under way shows nothing later.
    void sign_out_empties_the_pane()
    {
        sign_in();
        list(QStringLiteral("/"));
        table()->selectRow(0);
        // Delaying GET replies keeps the listing of /Belgeler unfinished when the sign-out signal
        // is sent in the next steps.
        fake::FaultRule slow;
        slow.method = "GET";
        slow.fault = fake::FakeFault::delayed(300);
        server.add_fault(slow);
        pane()->_navigate_remote(QStringLiteral("/Belgeler"));
        // Only the signal is sent, without logging the engine out, so the pane's own reaction to
        // it is what gets tested.
        emit window->account_signed_out();
        QVERIFY(window->_remote_items.empty());
        QCOMPARE(table()->rowCount(), 0);
        settle();
        // Checked a second time after the delayed listing has finished, when its rows would
        // otherwise have filled the pane again.
        QVERIFY(window->_remote_items.empty());
        QCOMPARE(table()->rowCount(), 0);
        // Sign-out clears the rows but keeps the path that _navigate_remote had already set.
        QCOMPARE(window->current_remote_dir, QStringLiteral("/Belgeler"));
    }

    // Double-click on a file opens it; the top-bar button prefers the OneDrive row to the local one and
    // opens the local entry only when OneDrive has none; with no opener the box names the opener.
    void opening_files()
    {
        const QString bin = QDir::home().filePath(QStringLiteral("bin"));
        const QString log = QDir::home().filePath(QStringLiteral("acilan.log"));
        make_opener(bin, log);
        const QByteArray saved_path = qgetenv("PATH");
        // The test opener's folder goes first in PATH, so it is found before any opener installed
        // on the system.
        qputenv("PATH", QFile::encodeName(bin) + ":" + saved_path);
        QVERIFY(write_file(QDir::home().filePath(QStringLiteral("yerel.txt")), "y"));
        window->_navigate_local(QDir::homePath());
        sign_in();
        list(QStringLiteral("/"));

        const QPoint at = row_point(*table(), row_named(QStringLiteral("rapor.pdf")));
        // A real double click starts with a single one, which also makes the row current before
        // the second event arrives.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(status(), QStringLiteral("'rapor.pdf' açılıyor / önbelleğe alınıyor..."));
        settle();
        QCOMPARE(status(), QStringLiteral("✓ 'rapor.pdf' sistem görüntüleyicisinde açıldı."));
        // The opener is a separate process and may write its log after the status line already
        // reports success, hence the retrying check.
        QTRY_VERIFY(read_all(log).endsWith("/rapor.pdf\n"));
        // The cached copy in the preview folder is what the opener got.
        const QString preview = QString::fromUtf8(read_all(log)).trimmed();
        QVERIFY2(preview.startsWith(vev::PREVIEW_CACHE_DIR() + QLatin1Char('/')), qPrintable(preview));
        QCOMPARE(read_all(preview), QByteArray("pdf"));

        // Both tables have a current row, the local one clicked last: OneDrive first.
        QFile::remove(log);
        QTableWidget* local = window->explorer_page->local_pane->tbl_local;
        // The OneDrive row is still current from the double click, so both tables now offer a
        // candidate.
        local->selectRow(window->_local_entries.indexOf(QDir::home().filePath(QStringLiteral("yerel.txt"))));
        QTest::mouseClick(child<QPushButton>(*window, QStringLiteral("btn_open_media")), Qt::LeftButton);
        settle();
        QTRY_COMPARE(QString::fromUtf8(read_all(log)), preview + QLatin1Char('\n'));

        // Only the local row: the local entry, at once.
        QFile::remove(log);
        table()->clearSelection();
        // Clearing the selection does not reset the current cell, and a current row that stayed
        // would still win over the local one.
        table()->setCurrentCell(-1, -1);
        local->selectRow(window->_local_entries.indexOf(QDir::home().filePath(QStringLiteral("yerel.txt"))));
        QTest::mouseClick(child<QPushButton>(*window, QStringLiteral("btn_open_media")), Qt::LeftButton);
        QTRY_COMPARE(QString::fromUtf8(read_all(log)), QDir::home().filePath(QStringLiteral("yerel.txt")) + QLatin1Char('\n'));

        // No opener installed: the message names it instead of blaming the file.
        qputenv("PATH", QFile::encodeName(QDir::home().filePath(QStringLiteral("bos"))));
        Box box;
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        window->_open_cloud_item(window->_remote_items[std::size_t(row_named(QStringLiteral("rapor.pdf")))]);
        QTRY_VERIFY_WITH_TIMEOUT(watch.fired(), 30000);
        // Restored before the comparisons, because a failing one leaves the slot at once and later
        // tests would keep the changed PATH.
        qputenv("PATH", saved_path);
        QCOMPARE(box.title, QStringLiteral("Açma Hatası"));
        // The box quotes the same cached path as the first opening, so the file was available and
        // only the program was lacking.
        QCOMPARE(box.text, QLatin1Char('\'') + preview +
                               QStringLiteral("' açılamadı: Dosyaları açan sistem programı 'xdg-open' bulunamadı; bu "
                                              "sistemde kurulu değil."));
    }

    // A link goes to the clipboard, the status line and the box; no link: the error box, clipboard kept.
    void share_link()
    {
        sign_in();
        list(QStringLiteral("/"));
        QApplication::clipboard()->setText(QStringLiteral("önceki"));
        const int row = row_named(QStringLiteral("rapor.pdf"));
        // The expected link is built from the item's id, so a link made for another row would not
        // match.
        const QString link = QStringLiteral("https://1drv.ms/u/s!") + window->_remote_items[std::size_t(row)].id;
        Box box;
        {
            ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
            choose(row, QStringLiteral("act_share"));
            // Seen before the wait, as the link is still being requested when choose() returns.
            QCOMPARE(status(), QStringLiteral("'rapor.pdf' için paylaşım bağlantısı oluşturuluyor..."));
            QTRY_VERIFY_WITH_TIMEOUT(watch.fired(), 30000);
        }
        QCOMPARE(QApplication::clipboard()->text(), link);
        QCOMPARE(status(), QStringLiteral("✓ Paylaşım bağlantısı panoya kopyalandı: ") + link);
        QCOMPARE(box.title, QStringLiteral("OneDrive Paylaşım Bağlantısı"));
        QCOMPARE(box.text, QStringLiteral("Paylaşım bağlantısı oluşturuldu ve panoya kopyalandı:\n\n") + link);
        settle();

        server.set_share_links_with_web_url(false);
        // Puts the marker back, so a failed attempt that touched the clipboard would be noticed.
        QApplication::clipboard()->setText(QStringLiteral("önceki"));
        server.clear_log();
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        // The row number from before is still valid because sharing does not list the folder
        // again, which the GET count at the end confirms for this second attempt.
        window->_on_share_remote_item(window->_remote_items[std::size_t(row)]);
        QTRY_VERIFY_WITH_TIMEOUT(watch.fired(), 30000);
        QCOMPARE(box.title, QStringLiteral("Paylaşım Hatası"));
        QCOMPARE(box.text, QStringLiteral("Paylaşım bağlantısı oluşturulamadı."));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("önceki"));
        // The failure is reported by the box alone; the status line keeps its progress text.
        QCOMPARE(status(), QStringLiteral("'rapor.pdf' için paylaşım bağlantısı oluşturuluyor..."));
        settle();
        QCOMPARE(requests("GET"), std::size_t(0));  // never listed again
    }
};

// Creates neither the server nor the test object itself: the class is passed as a template
// argument, together with the name of an environment variable, and the helper's result becomes the
// exit code.
int main(int argc, char** argv)
{
    return app_test::run_with_fake_graph<ExplorerRemoteActionsTest>(argc, argv, "VEV_EXPLORER_FAKE_SOCKETS");
}

#include "explorer_remote_actions_test.moc"
