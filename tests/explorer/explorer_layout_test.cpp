// The explorer page as built: widgets, texts, fonts, columns, and what each button is wired to.
#include "app/explorer/explorer_page.h"
#include "app/explorer/local_pane.h"
#include "app/explorer/remote_pane.h"
#include "tests/explorer/explorer_test_support_p.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QSplitter>
#include <QStackedWidget>

#include <memory>

using namespace vev;
using namespace explorer_test;

namespace {

// The expected look of one push button. The text is UTF-8 and compared raw, so an ampersand shown
// to the user stands as "&&" here.
struct ButtonCase {
    const char* name;
    const char* text;
    int point_size;
};

// A failed check returns from this helper only: the caller goes on with its next button, while the
// test function is already marked as failed. The lookup is checked first because the lines below
// dereference the result.
void check_button(const QObject& root, const ButtonCase& c, const QString& family)
{
    const auto* button = child<QPushButton>(root, QLatin1String(c.name));
    QVERIFY2(button, c.name);
    QCOMPARE(button->text(), QString::fromUtf8(c.text));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button->font().pointSize(), c.point_size);
    QVERIFY(button->font().bold());
    QCOMPARE(button->font().family(), family);
}

// Needs a header item in each column, since horizontalHeaderItem gives null for a column without
// one.
QStringList header_titles(const QTableWidget& table)
{
    QStringList titles;
    for (int c = 0; c < table.columnCount(); ++c)
        titles << table.horizontalHeaderItem(c)->text();
    return titles;
}

}  // namespace

// Each test function, and each data row, runs between init and cleanup with a window of its own,
// so page, folder and status changes do not carry over. What lives outside the window, such as a
// sign-in or folders under the home directory, does carry over and has to be handled by the test
// itself.
class ExplorerLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RozEdereZerodo> window;
    // Looked up through the window on each call, so it stays right after a test has replaced the
    // window. A pointer kept from before the replacement would dangle.
    ExplorerPage* page() const { return window->explorer_page; }

private slots:
    void init()
    {
        window = std::make_unique<RozEdereZerodo>();
        window->show();
        // Sizes and click positions only mean something once the window is on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        // QTRY_VERIFY keeps the event loop turning while it waits, so workers can deliver their
        // results and finish before the window they report to is destroyed.
        QTRY_VERIFY(!window->workers_still_running());
        window.reset();
    }

    void page_frame_and_action_bar()
    {
        QCOMPARE(window->pages->indexOf(page()), 0);
        QCOMPARE(page()->layout()->contentsMargins(), QMargins(4, 2, 4, 2));
        QCOMPARE(page()->layout()->spacing(), 8);

        const ButtonCase actions[] = {
            {"btn_upload_selected", "→ OneDrive'a Yükle", 9},
            {"btn_download_selected", "← Bilgisayara İndir", 9},
            {"btn_quick_sync", "⇄ Klasörleri Eşitle", 9},
            {"btn_mount_file_manager", "Dosya Yöneticisine Bağla", 9},
            {"btn_open_media", "Fotoğraf / Videoyu Aç", 9},
        };
        // The five buttons share one SectionCard bar, in this order, with no stretch.
        const auto* bar = qobject_cast<QFrame*>(child<QPushButton>(*page(), QLatin1String(actions[0].name))->parentWidget());
        // The bar is found as the parent of the first button; the loop below then proves that the
        // other four sit in the same layout.
        QVERIFY(bar);
        QCOMPARE(bar->objectName(), QStringLiteral("SectionCard"));
        // A stretch or spacer is a layout item too and would raise this count above five.
        QCOMPARE(bar->layout()->count(), 5);
        QCOMPARE(bar->layout()->contentsMargins(), QMargins(12, 8, 12, 8));
        for (int i = 0; i < 5; ++i) {
            EXPLORER_CASE(actions[i].name);
            check_button(*page(), actions[i], window->font_family);
            QCOMPARE(bar->layout()->itemAt(i)->widget()->objectName(), QLatin1String(actions[i].name));
        }

        QSplitter* splitter = page()->splitter;
        QCOMPARE(splitter->orientation(), Qt::Horizontal);
        QCOMPARE(splitter->count(), 2);
        QCOMPARE(splitter->widget(0), page()->local_pane);
        QCOMPARE(splitter->widget(1), page()->remote_pane);
    }

    void panes_at_window_sizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest window") << QSize(1180, 750);
        QTest::newRow("default 1240x800") << QSize(1240, 800);
        QTest::newRow("1600x1000") << QSize(1600, 1000);
    }

    // Both cards start equally wide, the handle moves either way, and after a fill the local names and
    // the headers of both tables are shown whole.
    void panes_at_window_sizes()
    {
        QFETCH(QSize, size);
        // The window from init was already shown at its own size. A new one is built so that the
        // starting widths come from a first show at the size under test.
        window.reset();
        QTemporaryDir scratch;
        const QStringList names = {QStringLiteral("Belgeler"), QStringLiteral("Tatil Fotoğrafları"),
                                   QStringLiteral("Kedi oynuyor.mp4"), QStringLiteral("rapor_2024.pdf")};
        QDir().mkpath(scratch.filePath(names[0]));
        QDir().mkpath(scratch.filePath(names[1]));
        QVERIFY(write_file(scratch.filePath(names[2]), "v"));
        QVERIFY(write_file(scratch.filePath(names[3]), "p"));
        window = std::make_unique<RozEdereZerodo>();
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->_navigate_local(scratch.path());
        // One turn of the event loop lets the pending layout work settle before sizes are read.
        QTest::qWait(0);

        QSplitter* splitter = page()->splitter;
        const QList<int> start = splitter->sizes();
        // One pixel of difference is allowed because an odd width has no equal halves: 1101 pixels
        // split into 550 and 551.
        QVERIFY2(qAbs(start[0] - start[1]) <= 1, qPrintable(QStringLiteral("sizes %1 %2").arg(start[0]).arg(start[1])));
        // The drags below take 20 pixels from each card in turn. From 500 and 500 the first gives
        // 480 and 520, the second 520 and 480. A card whose minimum width is above its start width
        // less 20 would stop the handle early.
        for (QWidget* card : {static_cast<QWidget*>(page()->local_pane), static_cast<QWidget*>(page()->remote_pane)})
            QVERIFY2(card->minimumSizeHint().width() + 20 <= start[0], qPrintable(card->objectName()));

        // A drag of the handle, as the user makes it, moves it left and then right.
        QSplitterHandle* handle = splitter->handle(1);
        const QPoint middle = handle->rect().center();
        for (int dx : {-20, 40}) {
            EXPLORER_CASE(QStringLiteral("drag by %1").arg(dx));
            // Read again in each pass, so the move by 40 is counted from where the move by -20
            // ended, not from the start.
            const int before = splitter->sizes()[0];
            QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, middle);
            // A move event names no button of its own but has to list the left one as held,
            // because the splitter handle ignores moves without it.
            QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(dx, 0)), handle->mapToGlobal(middle + QPoint(dx, 0)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(handle, &move);
            QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, middle + QPoint(dx, 0));
            QCOMPARE(splitter->sizes()[0], before + dx);
        }

        QTableWidget* local = page()->local_pane->tbl_local;
        QCOMPARE(local->rowCount(), names.size());
        for (int r = 0; r < local->rowCount(); ++r) {
            EXPLORER_CASE(cell(*local, r, 0));
            // The cell text includes the mark in front of the name, so the measured width covers
            // both.
            const int needed = local->fontMetrics().horizontalAdvance(cell(*local, r, 0));
            QVERIFY2(local->columnWidth(0) > needed, qPrintable(QStringLiteral("%1 < %2").arg(local->columnWidth(0)).arg(needed)));
        }
        for (QTableWidget* table : {local, page()->remote_pane->tbl_remote}) {
            QHeaderView* header = table->horizontalHeader();
            int total = 0;
            for (int c = 0; c < 4; ++c) {
                EXPLORER_CASE(table->objectName() + QLatin1Char(' ') + table->horizontalHeaderItem(c)->text());
                // The size hint is the width a section needs to show its title whole.
                QVERIFY(header->sectionSize(c) >= header->sectionSizeHint(c));
                total += header->sectionSize(c);
            }
            // Together with the scroll bar at 0 this shows that all four columns fit side by side,
            // so no section gained its width by pushing another out of view.
            QVERIFY(total <= table->viewport()->width());
            QCOMPARE(table->horizontalScrollBar()->value(), 0);
        }
    }

    void the_two_cards()
    {
        struct Card {
            QFrame* frame;
            const char* header_name;
            const char* header;
            const char* style;
        };
        const Card cards[] = {
            {page()->local_pane, "lbl_local_header", "Bilgisayarım (Yerel Disk & Klasörler)", "color: #34D399;"},
            {page()->remote_pane, "lbl_remote_header", "Microsoft OneDrive (Zozod Dosyalarım, Fotoğraf & Videolarım)",
             "color: #6CB4FF;"},
        };
        // Both cards go through the same checks, so a change to the frame, margins or header font
        // of one has to be made to the other as well.
        for (const Card& c : cards) {
            EXPLORER_CASE(c.header_name);
            QCOMPARE(c.frame->objectName(), QStringLiteral("SectionCard"));
            QCOMPARE(c.frame->layout()->contentsMargins(), QMargins(10, 10, 10, 10));
            QCOMPARE(c.frame->layout()->spacing(), 6);
            const auto* header = child<QLabel>(*c.frame, QLatin1String(c.header_name));
            QVERIFY(header);
            QCOMPARE(header->text(), QString::fromUtf8(c.header));
            QCOMPARE(header->styleSheet(), QLatin1String(c.style));
            QCOMPARE(header->font().pointSize(), 10);
        }

        const ButtonCase local_buttons[] = {
            {"btn_local_up", "↑ Üst", 9},         {"btn_browse_local", "Klasör Seç", 9}, {"btn_local_quick_0", "Ev", 8},
            {"btn_local_quick_1", "Resimler", 8}, {"btn_local_quick_2", "Videolar", 8},  {"btn_local_quick_3", "Belgeler", 8},
            {"btn_local_quick_4", "İndirilenler", 8},
        };
        // The search starts at the pane, not the page, so a button that ended up in the other card
        // is reported as missing.
        for (const ButtonCase& c : local_buttons)
            check_button(*page()->local_pane, c, window->font_family);
        // The last text has "&&" because a single ampersand in a button text marks the shortcut
        // letter and is not shown.
        const ButtonCase remote_buttons[] = {
            {"btn_remote_up", "↑ Üst", 9},
            {"btn_remote_refresh", "↻ Yenile", 9},
            {"btn_remote_new_folder", "Yeni Klasör", 9},
            {"btn_remote_quick_0", "Ana Dizin (/)", 8},
            {"btn_remote_quick_1", "Vev Yedekler", 8},
            {"btn_remote_quick_2", "Fotoğraf && Video Sekmesi", 8},
        };
        for (const ButtonCase& c : remote_buttons)
            check_button(*page()->remote_pane, c, window->font_family);

        // No navigation has been asked for yet: these are the texts the fields get while the
        // window is built.
        QCOMPARE(page()->local_pane->inp_local_path->text(), window->current_local_dir);
        QCOMPARE(page()->remote_pane->inp_remote_path->text(), QStringLiteral("/"));
        QCOMPARE(page()->local_pane->inp_local_path->font().pointSize(), 9);
        QCOMPARE(page()->remote_pane->inp_remote_path->font().pointSize(), 9);
    }

    void the_two_tables()
    {
        struct TableCase {
            QTableWidget* table;
            QStringList titles;
            // One mode per column, in column order. The name column takes the width the others
            // leave; the local table's other columns can be dragged, the remote table's follow
            // their contents.
            QHeaderView::ResizeMode modes[4];
        };
        const TableCase tables[] = {
            {page()->local_pane->tbl_local,
             {QStringLiteral("Dosya / Klasör Adı"), QStringLiteral("Tür"), QStringLiteral("Boyut"), QStringLiteral("Değiştirilme")},
             {QHeaderView::Stretch, QHeaderView::Interactive, QHeaderView::Interactive, QHeaderView::Interactive}},
            {page()->remote_pane->tbl_remote,
             {QStringLiteral("Öğe Adı"), QStringLiteral("Tür"), QStringLiteral("Boyut"), QStringLiteral("Tarih")},
             {QHeaderView::Stretch, QHeaderView::ResizeToContents, QHeaderView::ResizeToContents,
              QHeaderView::ResizeToContents}},
        };
        for (const TableCase& t : tables) {
            EXPLORER_CASE(t.table->objectName());
            QCOMPARE(t.table->columnCount(), 4);
            QCOMPARE(header_titles(*t.table), t.titles);
            QVERIFY(!t.table->verticalHeader()->isVisible());
            for (int c = 0; c < 4; ++c)
                QCOMPARE(t.table->horizontalHeader()->sectionResizeMode(c), t.modes[c]);
            QCOMPARE(t.table->selectionBehavior(), QAbstractItemView::SelectRows);
            // With editing off, a double click on a cell is free to open the entry instead of
            // starting an edit.
            QCOMPARE(t.table->editTriggers(), QAbstractItemView::NoEditTriggers);
            // This policy makes the table emit a signal for a right click, which the pane needs to
            // build a menu of its own.
            QCOMPARE(t.table->contextMenuPolicy(), Qt::CustomContextMenu);
            QCOMPARE(t.table->font().pointSize(), 9);
            QVERIFY(!t.table->isSortingEnabled());
        }
        // Nobody is signed in, so the remote table has nothing to list at the start.
        QCOMPARE(page()->remote_pane->tbl_remote->rowCount(), 0);
        // The window's shared file interface reaches the panes.
        QCOMPARE(window->findChild<QTableWidget*>(QStringLiteral("tbl_local")), page()->local_pane->tbl_local);
        QCOMPARE(window->findChild<QTableWidget*>(QStringLiteral("tbl_remote")), page()->remote_pane->tbl_remote);
    }

    // Each quick button keeps its own folder; a missing one still shows and reports on the click.
    void local_quick_buttons()
    {
        const QString home = QDir::homePath();
        for (const char* sub : {"Pictures", "Documents", "Downloads"})
            QVERIFY(QDir(home).mkpath(QLatin1String(sub)));
        // rmdir removes only an empty folder, which is enough to take away one left by an earlier
        // run, and does nothing if there is none.
        QDir(home).rmdir(QStringLiteral("Videos"));
        // The pane shows paths with links resolved, so the expected paths have to be built from
        // the resolved home folder too.
        const QString canonical_home = QFileInfo(home).canonicalFilePath();
        struct Case {
            const char* button;
            const char* sub;
            bool exists;
        };
        // The order matters. The missing folder comes after Downloads, so "unchanged" means
        // Downloads and cannot be mistaken for the home folder, and the home button comes last,
        // when the window is somewhere else.
        const Case cases[] = {{"btn_local_quick_1", "Pictures", true},  {"btn_local_quick_3", "Documents", true},
                              {"btn_local_quick_4", "Downloads", true}, {"btn_local_quick_2", "Videos", false},
                              {"btn_local_quick_0", "", true}};
        for (const Case& c : cases) {
            EXPLORER_CASE(c.button);
            const QString before = window->current_local_dir;
            // The empty name stands for the home folder itself and must not leave a slash at the
            // end.
            const QString expected = *c.sub ? canonical_home + QLatin1Char('/') + QLatin1String(c.sub) : canonical_home;
            QTest::mouseClick(child<QPushButton>(*page(), QLatin1String(c.button)), Qt::LeftButton);
            if (c.exists) {
                QCOMPARE(window->current_local_dir, expected);
                QCOMPARE(page()->local_pane->inp_local_path->text(), expected);
            } else {
                QCOMPARE(window->current_local_dir, before);
                QCOMPARE(window->lbl_status->text(), QStringLiteral("⚠ Klasör bulunamadı: ") + expected);
            }
        }
    }

    // Signed out: the OneDrive buttons still set the folder, empty the table and show the hint.
    void remote_buttons_signed_out()
    {
        const QString hint =
            QStringLiteral("ℹ OneDrive oturumu açılmamış. '5. OneDrive Hesap & Kota' sekmesinden hesabınızı bağlayın.");
        RemotePane* pane = page()->remote_pane;
        // Three blank rows are planted so that emptying the table can be seen; it has none of its
        // own while signed out.
        pane->tbl_remote->setRowCount(3);

        QTest::mouseClick(child<QPushButton>(*pane, QStringLiteral("btn_remote_quick_1")), Qt::LeftButton);
        QCOMPARE(window->current_remote_dir, QStringLiteral("/Vev_Yedekler"));
        QCOMPARE(pane->inp_remote_path->text(), QStringLiteral("/Vev_Yedekler"));
        QCOMPARE(pane->tbl_remote->rowCount(), 0);
        QCOMPARE(window->lbl_status->text(), hint);

        // Typed without Enter: the refresh lists the folder shown, not the text.
        pane->inp_remote_path->setText(QStringLiteral("baska"));
        // Cleared first, so the hint checked below must come from this refresh and not from the
        // click before it.
        window->lbl_status->clear();
        QTest::mouseClick(child<QPushButton>(*pane, QStringLiteral("btn_remote_refresh")), Qt::LeftButton);
        QCOMPARE(window->current_remote_dir, QStringLiteral("/Vev_Yedekler"));
        QCOMPARE(pane->inp_remote_path->text(), QStringLiteral("/Vev_Yedekler"));
        QCOMPARE(window->lbl_status->text(), hint);

        QTest::mouseClick(child<QPushButton>(*pane, QStringLiteral("btn_remote_up")), Qt::LeftButton);
        QCOMPARE(window->current_remote_dir, QStringLiteral("/"));
        // The window is already at the root, so this checks that asking for the same folder again
        // leaves it there.
        QTest::mouseClick(child<QPushButton>(*pane, QStringLiteral("btn_remote_quick_0")), Qt::LeftButton);
        QCOMPARE(window->current_remote_dir, QStringLiteral("/"));

        // Enter hands the text as typed; the normal form is the navigation's.
        pane->inp_remote_path->setText(QStringLiteral("a/b/"));
        QTest::keyClick(pane->inp_remote_path, Qt::Key_Return);
        // The typed "a/b/" gains the leading slash and loses the one at the end.
        QCOMPARE(window->current_remote_dir, QStringLiteral("/a/b"));
        QCOMPARE(pane->inp_remote_path->text(), QStringLiteral("/a/b"));
    }

    void media_tab_button_switches_page_only()
    {
        // Set directly instead of by navigation, so a button that also changed the remote folder
        // would overwrite this value and be noticed.
        window->current_remote_dir = QStringLiteral("/Belgeler");
        window->lbl_status->setText(QStringLiteral("önce"));
        QTest::mouseClick(child<QPushButton>(*page()->remote_pane, QStringLiteral("btn_remote_quick_2")), Qt::LeftButton);
        QCOMPARE(window->nav_list->currentRow(), 1);
        QCOMPARE(window->pages->currentIndex(), 1);
        QCOMPARE(window->current_remote_dir, QStringLiteral("/Belgeler"));
        QCOMPARE(window->lbl_status->text(), QStringLiteral("önce"));
    }

    // "Dosya Yöneticisine Bağla" shows the multi-cloud page; signed out it warns first (the multi-cloud page
    // is shown behind the box) and ends on the account page.
    void mount_button_pages()
    {
        // No page has the row -1, so a box that was missed cannot look like a recorded page.
        int row_behind_box = -1;
        QString text;
        {
            // The watch has to be in place before the click, since the box is answered while the
            // click is still being handled. The row is read there because it changes again once
            // the box has closed.
            ModalWatch watch(ModalWatch::Kind::dialog, [&](QWidget* w) {
                row_behind_box = window->nav_list->currentRow();
                text = qobject_cast<QMessageBox*>(w)->text();
                w->close();
            });
            QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_mount_file_manager")), Qt::LeftButton);
            QVERIFY(watch.fired());
        }
        // Row 5 is the page behind the box; after the box the page is 4, the account page.
        QCOMPARE(row_behind_box, 5);
        QCOMPARE(text, QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın."));
        QCOMPARE(window->pages->currentIndex(), 4);

        window->nav_list->setCurrentRow(0);
        sign_in(*window);
        bool boxed = false;
        // Any box that opens against expectation is closed as well as noted, so the test fails at
        // the check below instead of waiting for an answer.
        ModalWatch watch(ModalWatch::Kind::dialog, [&](QWidget* w) { boxed = true; w->close(); });
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_mount_file_manager")), Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY(!boxed);
        QCOMPARE(window->pages->currentIndex(), 5);
        // The sign-in would outlast this window, and other tests here expect to start signed out.
        window->engine->logout();
    }

    // Signed out with no rows chosen: each button answers with its own box (or nothing) and starts no work.
    void action_buttons_without_a_selection()
    {
        struct Case {
            const char* button;
            const char* title;  // "" when no box may open
            int nav_row;
        };
        // The box alone does not decide the page: sync and mount lead on to the account page, row
        // 4, while a new folder gives the same title but stays on row 0.
        const Case cases[] = {
            {"btn_upload_selected", "Bilgi", 0},
            {"btn_download_selected", "Bilgi", 0},
            {"btn_quick_sync", "Bağlantı Gerekli", 4},
            {"btn_mount_file_manager", "Bağlantı Gerekli", 4},
            {"btn_open_media", "", 0},
            {"btn_remote_new_folder", "Bağlantı Gerekli", 0},
        };
        for (const Case& c : cases) {
            EXPLORER_CASE(c.button);
            // The case before may have ended on the account page, so each one starts from the
            // explorer page again.
            window->nav_list->setCurrentRow(0);
            window->lbl_status->setText(QStringLiteral("önce"));
            QString title;
            ModalWatch watch(ModalWatch::Kind::dialog, [&](QWidget* w) {
                title = w->windowTitle();
                w->close();
            });
            QTest::mouseClick(child<QPushButton>(*page(), QLatin1String(c.button)), Qt::LeftButton);
            // A box that is expected is waited for until it shows. For a button that must open
            // none there is nothing to wait for, so a short pause gives a late one time to appear.
            if (*c.title)
                QTRY_VERIFY(watch.fired());
            else
                QTest::qWait(20);
            QCOMPARE(title, QString::fromUtf8(c.title));
            QCOMPARE(window->nav_list->currentRow(), c.nav_row);
            QCOMPARE(window->lbl_status->text(), QStringLiteral("önce"));
            // An empty list shows that the button stopped at its check and queued no transfer.
            QVERIFY(window->_active_workers.isEmpty());
        }
    }
};

// The macro supplies main with a QApplication. The moc output is included below it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(ExplorerLayoutTest)
#include "explorer_layout_test.moc"
