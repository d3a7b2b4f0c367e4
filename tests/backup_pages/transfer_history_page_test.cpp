// The transfer history page: build, colours, order, refills from the store, the store's 250-record cap.
#include "app/backup/transfer_history_page.h"
#include "tests/backup_pages/backup_test_support_p.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <memory>

using namespace vev;
using namespace backup_test;

// These cases write records straight into the transfer history store and check how the window's
// history table shows them. Appending does not touch the table: it is filled when the window is
// built, by the window's refresh method or by the page's refresh button, so a case appends first
// and then triggers a fill. The store hands out the newest record first, and the expected row
// numbers depend on that. init() clears the state files and builds a new window for each case, and
// no server or sign-in is involved.
class TransferHistoryPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RozEdereZerodo> window;

    // Looked up through the window at each call, because one case replaces the window halfway.
    QTableWidget* table() const { return window->transfer_history_page->tbl_history; }
    // The size is fixed and the detail has a default, since the cases vary only direction, name
    // and status. The colour case relies on both fixed values.
    void append(const QString& direction, const QString& name, const QString& status,
                const QString& detail = QStringLiteral("/Yedek"))
    {
        OneDriveEngine::_append_transfer_history(direction, name, QStringLiteral("1.0 KB"), status, detail);
    }

private slots:
    void init()
    {
        // Must come before the window is built, as its constructor already reads the history file.
        reset_state_files();
        window = std::make_unique<RozEdereZerodo>();
    }
    void cleanup() { window.reset(); }

    void page_as_built()
    {
        QCOMPARE(window->pages->indexOf(window->transfer_history_page), 3);
        QTableWidget* t = table();
        QCOMPARE(t->objectName(), QStringLiteral("tbl_history"));
        QCOMPARE(t->rowCount(), 0);  // missing history file
        QCOMPARE(t->columnCount(), 6);
        const QStringList headers{"Tarih / Saat", "İşlem Yönü", "Dosya / Profil Adı", "Boyut / Adet", "Durum",
                                  "Hedef Konum / Detay"};
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(t->horizontalHeaderItem(c)->text(), headers[c]);
            // Only the name and the detail columns share out the spare width; the other four keep
            // a width that the user can drag.
            const bool stretch = c == 2 || c == 5;
            QCOMPARE(t->horizontalHeader()->sectionResizeMode(c),
                     stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
        }
        QVERIFY(t->verticalHeader()->isHidden());
        QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Sorting stays off because the row order carries the time order, newest on top.
        QVERIFY(!t->isSortingEnabled());
        QVERIFY(!t->alternatingRowColors());
        QCOMPARE(t->font().pointSize(), 9);
        QVERIFY(t->font().bold());
        auto* title = window->transfer_history_page->findChild<QLabel*>(QStringLiteral("lbl_history_title"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("OneDrive ↔ Bilgisayar Transfer ve Yedekleme Günlüğü"));
        QCOMPARE(title->styleSheet(), QStringLiteral("color: #6CB4FF;"));
        QCOMPARE(title->font().pointSize(), 10);
        auto* button = window->transfer_history_page->findChild<QPushButton*>(QStringLiteral("btn_history_refresh"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("↻ Kayıtları Yenile"));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    }

    void colours_and_order()
    {
        struct Case {
            const char* direction;
            const char* status;
            const char* direction_colour;
            const char* status_colour;
        };
        // An "↑" anywhere in the direction gives green, otherwise a "↓" gives blue, and anything
        // else, even empty text, gives violet. The status is green only when it equals "Başarılı"
        // exactly: a leading space, an added "!", a lower-case first letter or empty text all turn
        // it red.
        const Case cases[] = {
            {"↑ Yükleme", "Başarılı", "#34D399", "#34D399"},
            {"↓ İndirme", "Hata", "#6CB4FF", "#F87171"},
            {"⇄ Yedekleme", "Kısmi", "#A78BFA", "#F87171"},
            {"⇄ Çapraz Yedek", "", "#A78BFA", "#F87171"},
            {"İndirme ↓ ve ↑", " Başarılı", "#34D399", "#F87171"},  // "↑" anywhere wins
            {"sonra ↓", "Başarılı!", "#6CB4FF", "#F87171"},
            {"", "başarılı", "#A78BFA", "#F87171"},
        };
        for (const Case& c : cases)
            append(QString::fromUtf8(c.direction), QStringLiteral("<b>ad</b> & co"), QString::fromUtf8(c.status));
        window->_refresh_transfer_history_table();

        const int n = static_cast<int>(std::size(cases));
        QCOMPARE(table()->rowCount(), n);
        for (int i = 0; i < n; ++i) {
            const Case& c = cases[i];
            // With seven cases, case 0 was appended first and lands in row 6, while case 6 lands
            // in row 0.
            const int row = n - 1 - i;  // newest first
            // Names the case in the trace, as all the checks in this loop share the same source
            // lines. The object is local to the loop body, so each pass gets its own.
            BACKUP_CASE(QString::fromUtf8(c.direction) + " / " + QString::fromUtf8(c.status));
            QCOMPARE(cell(*table(), row, 1), QString::fromUtf8(c.direction));
            QCOMPARE(cell(*table(), row, 4), QString::fromUtf8(c.status));
            QCOMPARE(colour(*table(), row, 1), QString::fromLatin1(c.direction_colour));
            QCOMPARE(colour(*table(), row, 4), QString::fromLatin1(c.status_colour));
            // The name holds markup, and the cell must give it back unchanged.
            QCOMPARE(cell(*table(), row, 2), QStringLiteral("<b>ad</b> & co"));
            QCOMPARE(cell(*table(), row, 3), QStringLiteral("1.0 KB"));
            QCOMPARE(cell(*table(), row, 5), QStringLiteral("/Yedek"));
            QVERIFY(!cell(*table(), row, 0).isEmpty());
            // Only the two coloured cells carry a foreground; nothing has a background.
            for (int col : {0, 2, 3, 5})
                QCOMPARE(table()->item(row, col)->data(Qt::ForegroundRole), QVariant());
            QCOMPARE(table()->item(row, 1)->data(Qt::BackgroundRole), QVariant());
        }
        // A header click does not reorder.
        QTest::mouseClick(table()->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(table()->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
        QCOMPARE(cell(*table(), 0, 1), QString::fromUtf8(cases[n - 1].direction));
    }

    void refills_follow_the_store()
    {
        for (int i = 0; i < 3; ++i)
            append(QStringLiteral("↑ Yükleme"), QStringLiteral("f") + QString::number(i), QStringLiteral("Başarılı"));
        // The three records are already stored, but the table was filled before them and needs
        // this call to show them.
        window->_refresh_transfer_history_table();
        QCOMPARE(table()->rowCount(), 3);
        QCOMPARE(cell(*table(), 0, 2), QStringLiteral("f2"));

        // The refresh button rereads the store: the new record shows in row 0.
        append(QStringLiteral("↓ İndirme"), QStringLiteral("yeni"), QStringLiteral("Hata"));
        QTest::mouseClick(window->transfer_history_page->findChild<QPushButton*>(QStringLiteral("btn_history_refresh")),
                          Qt::LeftButton);
        // The click is handled before mouseClick returns, so the new count can be read without
        // waiting.
        QCOMPARE(table()->rowCount(), 4);
        QCOMPARE(cell(*table(), 0, 2), QStringLiteral("yeni"));
        QCOMPARE(colour(*table(), 0, 1), QStringLiteral("#6CB4FF"));

        // Fewer records shrink the table; a malformed file shows no rows and no box.
        QVERIFY(QFile::remove(TRANSFER_HISTORY_FILE()));
        append(QStringLiteral("⇄ Yedekleme"), QStringLiteral("tek"), QStringLiteral("Başarılı"));
        window->_refresh_transfer_history_table();
        // The store was started again with one record, so the table must go from four rows to one.
        // Stale rows would remain if a fill only added or overwrote.
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(cell(*table(), 0, 2), QStringLiteral("tek"));

        // Set up before the malformed file is read, so that an unexpected modal box would be
        // recorded and could not block the case.
        BoxCloser boxes;
        const QString before = window->lbl_status->text();
        QFile f(TRANSFER_HISTORY_FILE());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // JSON that breaks off after a key: the array and the object are never closed and the
        // value is absent, so it can't be parsed.
        f.write("[{\"timestamp\": ");
        // Closing flushes the text to disk, so the refresh reads the broken content and not an
        // empty file.
        f.close();
        window->_refresh_transfer_history_table();
        QCOMPARE(table()->rowCount(), 0);
        // Clearing the rows must leave the column layout in place for the next fill.
        QCOMPARE(table()->columnCount(), 6);
        QCOMPARE(window->lbl_status->text(), before);
        // Lets pending events run, so a box opened with a delay would still be caught.
        QTest::qWait(30);
        QVERIFY(boxes.boxes.empty());
    }

    // The store keeps 250 records, so a fill makes at most 1500 items.
    void history_cap()
    {
        // Ten more than the cap, so dosya_0 to dosya_9 must drop out as the oldest.
        for (int i = 0; i < 260; ++i)
            append(QStringLiteral("↑ Yükleme"), QStringLiteral("dosya_") + QString::number(i), QStringLiteral("Başarılı"));
        window->_refresh_transfer_history_table();
        QCOMPARE(table()->rowCount(), 250);
        int items = 0;
        for (int r = 0; r < table()->rowCount(); ++r)
            for (int c = 0; c < table()->columnCount(); ++c)
                items += table()->item(r, c) ? 1 : 0;
        QCOMPARE(items, 1500);
        QCOMPARE(cell(*table(), 0, 2), QStringLiteral("dosya_259"));
        // Row r shows dosya_(259 - r), so the last row, 249, holds dosya_10, the oldest record
        // kept.
        QCOMPARE(cell(*table(), 249, 2), QStringLiteral("dosya_10"));
    }

    void constructor_fills_once()
    {
        append(QStringLiteral("↑ Yükleme"), QStringLiteral("önceden"), QStringLiteral("Başarılı"));
        // The window from init() was built on an empty store, so a second one is needed to see a
        // constructor read existing records. No refresh is called afterwards, so the row can only
        // come from the constructor.
        window = std::make_unique<RozEdereZerodo>();
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(cell(*table(), 0, 2), QStringLiteral("önceden"));
    }
};

int main(int argc, char** argv)
{
    // Widgets need a QApplication, so it has to exist before the first window, which init() builds
    // inside qExec().
    QApplication app(argc, argv);
    TransferHistoryPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "transfer_history_page_test.moc"
