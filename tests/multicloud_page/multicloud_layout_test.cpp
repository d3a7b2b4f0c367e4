// The multi-cloud page offscreen: cards, texts, fonts and tables as built, the first mount status text,
// and the disk table filled from recorded lsblk answers.
#include "app/multicloud/disks_card.h"
#include "app/start/dark_palette.h"
#include "app/window/window_fonts.h"
#include "bridge_engine/mount/local_mount_manager.h"
#include "cloud_engine/config/engine_module.h"
#include "tests/app_support/window_teardown_p.h"
#include "tests/multicloud_page/multicloud_test_support_p.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>

#include <memory>

using namespace vev;
using namespace multicloud_test;

namespace {

// Ending of the mount status text while both the live viewer and the WebDAV drive are closed.
// Tests put the fixed prefix and the expected folder before it and compare the whole string, so a
// change of wording, spacing or port in the label fails both the default-folder and the set-folder
// test.
const QString kClosedTail =
    QStringLiteral("   |   Canlı İzleyici: Kapalı   |   WebDAV Sürücü: Kapalı (dav://127.0.0.1:53685/)");

// Builds an lsblk answer that names the root disk first and the USB disk second. The table is
// expected to show them the other way round, so the order of the input is what makes the sorting
// visible. The root device has no label and must get one from the page, while the USB label holds
// an ampersand and a non-ASCII letter that must reach the cell unchanged.
QByteArray two_disks()
{
    return lsblk_answer({
        lsblk_device(QStringLiteral("nvme0n1p2"), {}, QStringLiteral("476.7G"), QStringLiteral("301.2G"),
                     QStringLiteral("32%"), QStringLiteral("/"), false, QStringLiteral("SAMSUNG MZVLB"),
                     QStringLiteral("nvme")),
        lsblk_device(QStringLiteral("sdb1"), QStringLiteral("Yedek & Arşiv"), QStringLiteral("29.8G"),
                     QStringLiteral("12.1G"), QStringLiteral("59%"), QStringLiteral("/media/ali/Yedek"), true,
                     QStringLiteral("Ultra Fit"), QStringLiteral("usb")),
    });
}

}  // namespace

// Checks the built multi-cloud page through its real main window, with lsblk answers supplied by a
// StubBin. Every test starts from a fresh stub, no settings file and a shown window, and then
// reads widgets by object name or through the page's members. Tests that need other start
// conditions close that window, change the settings or the stub, and build a second one, because
// both inputs are taken up while the window is constructed. The disk tests compare the table with
// the window's own disk list, which must stay in step row by row.
class MultiCloudLayoutTest : public QObject {
    Q_OBJECT

private:
    // Declared before the window, so that even plain member destruction takes the window down
    // first and the stub after it.
    std::unique_ptr<StubBin> bin;
    std::unique_ptr<RozEdereZerodo> window;

    // Asks the current window on each call instead of keeping a pointer, since several tests
    // replace the window halfway and the old page goes with the old window.
    MultiCloudPage* page() const { return window->multicloud_page; }
    QFont font(int size) const { return reg_font(window->font_family, size); }

    // Builds and shows a window from whatever settings file and lsblk answer are in place at that
    // moment, so both must be prepared before the call. A test that already has a window closes it
    // first; otherwise the assignment would construct the new one while the old one still exists.
    void open_window()
    {
        window = std::make_unique<RozEdereZerodo>();
        window->show();
        // Geometry is settled only once the window is exposed, and later checks read sizes.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Compares family, point size and weight with the family the window chose at run time, so the
    // check does not depend on which fonts the machine has. A failed check returns from this
    // helper only, and the calling test runs on to its next line.
    void expect_font(const QWidget* w, int size)
    {
        // A lookup that found nothing must stop here, before the font is read through the pointer.
        QVERIFY(w);
        QCOMPARE(w->font().family(), window->font_family);
        QCOMPARE(w->font().pointSize(), size);
        QVERIFY(w->font().bold());
    }

private slots:
    void init()
    {
        // The stub has to exist before the window, because the window's constructor already runs a
        // disk scan.
        bin = std::make_unique<StubBin>();
        // A settings file left by an earlier test could name another mount folder, and the
        // default-folder text expected in page_cards_and_titles would no longer match.
        QFile::remove(SETTINGS_FILE());
        open_window();
    }
    void cleanup()
    {
        // Reverse order of init: the window and its workers end while the stub is still there, and
        // only then is the stub dropped.
        app_test::close_window_after_workers(window);
        bin.reset();
    }

    void page_cards_and_titles()
    {
        // The navigation row and the stack index are both 5, the last of six pages. The other
        // tests select row 5 and rely on this match to bring the page to the front.
        QCOMPARE(window->pages->indexOf(page()), 5);
        QCOMPARE(window->pages->count(), 6);
        window->nav_list->setCurrentRow(5);
        QCOMPARE(window->pages->currentWidget(), page());

        auto* layout = qobject_cast<QVBoxLayout*>(page()->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(4, 2, 4, 2));
        QCOMPARE(layout->spacing(), 8);
        QCOMPARE(layout->count(), 3);
        // Only the third card has a stretch, so spare height goes to the targets and the first two
        // cards keep their natural height.
        const int stretches[] = {0, 0, 1};
        for (int i = 0; i < 3; ++i) {
            auto* card = qobject_cast<QFrame*>(layout->itemAt(i)->widget());
            QVERIFY(card);
            QCOMPARE(card->objectName(), QStringLiteral("SectionCard"));
            QCOMPARE(layout->stretch(i), stretches[i]);
            QCOMPARE(card->layout()->contentsMargins(), QMargins(14, 10, 14, 10));
            QCOMPARE(card->layout()->spacing(), 6);
        }

        struct Title {
            const char* name;
            const char* text;
            const char* style;
            int card;
        };
        const Title titles[] = {
            {"lbl_m_title",
             "▸ 1. Dosya Yöneticisi Entegrasyonu (Yerel Klasör Bağlama / Mount  •  WebDAV Ağ Diski  •  Sürükle-Bırak)",
             "color: #34D399;", 0},
            {"lbl_u_title", "◆ 2. Takılı USB Bellek ve Harici Diskler", "color: #6CB4FF;", 1},
            {"lbl_mc_title",
             "3. Çoklu Zozod & Uzak Sunucu Köprüsü (Yandex Disk  •  Google Drive  •  Nextcloud/WebDAV  •  FTP/FTPS  •  "
             "SFTP/SSH)",
             "color: #A78BFA;", 2},
        };
        for (const Title& t : titles) {
            MULTICLOUD_CASE(t.name);
            auto* label = child<QLabel>(*page(), QLatin1String(t.name));
            QVERIFY(label);
            QCOMPARE(label->text(), QString::fromUtf8(t.text));
            QCOMPARE(label->styleSheet(), QString::fromUtf8(t.style));
            QCOMPARE(label->textFormat(), Qt::PlainText);
            expect_font(label, 10);
            // Finding a label by name says nothing about where it sits; this ties each title to
            // its own card.
            QVERIFY(layout->itemAt(t.card)->widget()->isAncestorOf(label));
        }
        QCOMPARE(child<QLabel>(*page(), QStringLiteral("lbl_u_title"))->toolTip(),
                 QStringLiteral("OneDrive <-> USB/Harici Disk arasında tek tıkla çapraz yedekleme yapın."));

        QLabel* status = page()->lbl_mount_status;
        QCOMPARE(status->objectName(), QStringLiteral("lbl_mount_status"));
        QCOMPARE(status->styleSheet(), QStringLiteral("color: #EAEAEA;"));
        expect_font(status, 9);
        // The home folder's OneDrive_Vev is the default, used here because init removed the
        // settings file.
        QCOMPARE(status->text(), QStringLiteral("Bağlama Klasörü: ") + QDir::home().filePath(QStringLiteral("OneDrive_Vev")) +
                                     kClosedTail);
    }

    // Each row holds its buttons in order; every button points, none has a tip.
    void buttons_in_their_rows()
    {
        struct Row {
            std::vector<std::pair<const char*, const char*>> buttons;
        };
        const Row rows[] = {
            {{{"btn_m_live", "⚡ Yerel Klasöre Bağla (~/OneDrive_Vev)"},
              {"btn_m_open", "Dosya Yöneticisinde Aç"},
              {"btn_m_webdav", "WebDAV Sürücüyü Başlat (53685)"},
              {"btn_m_stop", "⊗ Bağlantıyı Durdur"}}},
            {{{"btn_u_ref", "↻ Diskleri Tara"},
              {"btn_u_od2usb", "OneDrive -> USB Diske Yedekle"},
              {"btn_u_usb2od", "USB Disk -> OneDrive'a Yedekle"}}},
            {{{"btn_mc_browse", "Seçili Hedefi Listele"},
              {"btn_mc_od2t", "OneDrive -> Seçili Hedefe Yedekle"},
              {"btn_mc_t2od", "⇄ Seçili Hedeften ➔ OneDrive'a Yedekle"},
              {"btn_mc_del", "⊖ Seçili Hedefi Sil"}}},
        };
        // Counts the buttons covered by the table: 4 + 3 + 4 = 11. The last check of this test
        // adds btn_mc_add and expects 12 on the page, so a new button fails it until it is listed
        // here.
        int total = 0;
        for (const Row& row : rows) {
            // Null until the first button of a row has been placed. That button only sets the
            // layout, and the following ones must be in the same one. The index starts at -1 so
            // that position 0 is accepted.
            QHBoxLayout* box = nullptr;
            int last_index = -1;
            for (const auto& [name, text] : row.buttons) {
                MULTICLOUD_CASE(name);
                auto* b = child<QPushButton>(*page(), QLatin1String(name));
                QVERIFY(b);
                QCOMPARE(b->text(), QString::fromUtf8(text));
                QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
                QVERIFY(b->toolTip().isEmpty());
                QVERIFY(b->icon().isNull());
                expect_font(b, 9);
                // Same row layout, left to right.
                QHBoxLayout* holder = nullptr;
                // Row layouts are nested inside the card's layout, and a widget does not know its
                // layout. The recursive search therefore asks each horizontal layout, and indexOf
                // gives -1 unless the button is a direct item of it.
                for (QHBoxLayout* h : b->parentWidget()->findChildren<QHBoxLayout*>())
                    if (h->indexOf(b) >= 0)
                        holder = h;
                QVERIFY(holder);
                if (box)
                    QCOMPARE(holder, box);
                box = holder;
                // Only a rising index is required, not a consecutive one, so spacers or other
                // widgets may stand between the buttons.
                QVERIFY(holder->indexOf(b) > last_index);
                last_index = holder->indexOf(b);
                ++total;
            }
        }
        // The mount and action rows are spaced by 8; the disks title row keeps Qt's spacing and gives the
        // title the free width.
        auto* live = child<QPushButton>(*page(), QStringLiteral("btn_m_live"));
        for (QHBoxLayout* h : live->parentWidget()->findChildren<QHBoxLayout*>())
            if (h->indexOf(live) >= 0)
                QCOMPARE(h->spacing(), 8);
        auto* title = child<QLabel>(*page(), QStringLiteral("lbl_u_title"));
        for (QHBoxLayout* h : title->parentWidget()->findChildren<QHBoxLayout*>())
            if (h->indexOf(title) >= 0) {
                QCOMPARE(h->indexOf(title), 0);
                // The title is the first item and has a stretch, which pushes the scan and backup
                // buttons to the right edge.
                QCOMPARE(h->stretch(0), 1);
            }

        auto* add = child<QPushButton>(*page(), QStringLiteral("btn_mc_add"));
        QCOMPARE(add->text(), QStringLiteral("Hedef Ekle"));
        QCOMPARE(add->minimumWidth(), 115);
        QCOMPARE(add->cursor().shape(), Qt::PointingHandCursor);
        // The form's add button is the one outside the three rows, hence the extra one.
        QCOMPARE(page()->findChildren<QPushButton*>().size(), total + 1);
    }

    void target_form()
    {
        QComboBox* provider = page()->cmb_mc_provider;
        const QStringList items = {QStringLiteral("Yandex Disk (WebDAV)"),
                                   QStringLiteral("Google Drive (API v3 Token)"),
                                   QStringLiteral("Nextcloud / OwnCloud (WebDAV)"),
                                   QStringLiteral("FTP / FTPS Sunucu"),
                                   QStringLiteral("SFTP / SSH Sunucu"),
                                   QStringLiteral("Özel Disk / Klasör Yolu")};
        QCOMPARE(provider->count(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(provider->itemText(i), items[i]);
            // The entries carry no user data, so a provider can be told apart only by its index or
            // its text. Reordering or renaming entries is therefore not a purely visual change.
            QVERIFY(!provider->itemData(i).isValid());
        }
        QCOMPARE(provider->currentIndex(), 0);

        auto* grid = page()->findChild<QGridLayout*>();
        QVERIFY(grid);
        QCOMPARE(grid->horizontalSpacing(), 8);
        QCOMPARE(grid->verticalSpacing(), 6);
        struct Cell {
            QWidget* widget;
            int row, column, row_span, column_span;
            // Null marks a cell that is not a line edit; the text, echo mode and placeholder
            // checks are skipped for it.
            const char* placeholder;
        };
        const Cell cells[] = {
            {provider, 0, 0, 1, 1, nullptr},
            {page()->inp_mc_name, 0, 1, 1, 1, "Hedef Adı (Örn: Yandex Yedek)"},
            {page()->inp_mc_host, 0, 2, 1, 2, "Sunucu / URL / Klasör (Yandex için boş bırakın)"},
            {page()->inp_mc_user, 1, 0, 1, 2, "Kullanıcı Adı / E-posta"},
            {page()->inp_mc_secret, 1, 2, 1, 1, "Uygulama Şifresi / Token"},
            {child<QPushButton>(*page(), QStringLiteral("btn_mc_add")), 1, 3, 1, 1, nullptr},
        };
        for (const Cell& c : cells) {
            MULTICLOUD_CASE(c.widget->objectName());
            // If the widget is not in the grid, indexOf gives -1 and getItemPosition leaves these
            // values alone. They then match no expected cell, and the comparison fails.
            int row = -1, column = -1, row_span = -1, column_span = -1;
            grid->getItemPosition(grid->indexOf(c.widget), &row, &column, &row_span, &column_span);
            QCOMPARE(QList<int>({row, column, row_span, column_span}), QList<int>({c.row, c.column, c.row_span, c.column_span}));
            if (c.placeholder) {
                auto* field = qobject_cast<QLineEdit*>(c.widget);
                QCOMPARE(field->placeholderText(), QString::fromUtf8(c.placeholder));
                QVERIFY(field->text().isEmpty());
                // The secret field alone hides its input; the name, host and user fields must stay
                // readable.
                QCOMPARE(field->echoMode(), field == page()->inp_mc_secret ? QLineEdit::Password : QLineEdit::Normal);
            }
        }
        // Columns 0 to 2 share spare width as 2:2:3. Column 3 has no stretch because it holds the
        // add button, which has its own minimum width; the host field spans columns 2 and 3 and so
        // grows with column 2.
        QCOMPARE(QList<int>({grid->columnStretch(0), grid->columnStretch(1), grid->columnStretch(2), grid->columnStretch(3)}),
                 QList<int>({2, 2, 3, 0}));

        // Another provider changes nothing else on the page.
        provider->setCurrentIndex(4);
        // Index 4 is the SFTP entry, yet the hint still speaks of Yandex: the placeholder is fixed
        // text and does not follow the selection.
        QCOMPARE(page()->inp_mc_host->placeholderText(), QStringLiteral("Sunucu / URL / Klasör (Yandex için boş bırakın)"));
        QVERIFY(page()->inp_mc_name->text().isEmpty());
    }

    void tables_and_splitter()
    {
        using M = QHeaderView::ResizeMode;
        struct Table {
            QTableWidget* table;
            std::vector<std::pair<const char*, M>> columns;
            // The disk and target tables ask for a custom menu, while the listing table keeps the
            // default policy; files_table_has_no_menu checks the effect of that.
            Qt::ContextMenuPolicy policy;
        };
        const Table tables[] = {
            {page()->tbl_usb_disks,
             {{"Disk / Etiket", QHeaderView::Interactive},
              {"Model & Tür", QHeaderView::Stretch},
              {"Bağlantı", QHeaderView::Interactive},
              {"Toplam Boyut", QHeaderView::Interactive},
              {"Boş Alan", QHeaderView::Interactive},
              {"Bağlama Noktası (Sağ Klik)", QHeaderView::Stretch}},
             Qt::CustomContextMenu},
            {page()->tbl_mc_targets,
             {{"Hedef Adı", QHeaderView::Interactive},
              {"Sağlayıcı", QHeaderView::ResizeToContents},
              {"Sunucu / Konum", QHeaderView::Stretch},
              {"Kullanıcı", QHeaderView::ResizeToContents}},
             Qt::CustomContextMenu},
            {page()->tbl_mc_files,
             {{"Dosya / Klasör", QHeaderView::Stretch},
              {"Tür", QHeaderView::ResizeToContents},
              {"Boyut", QHeaderView::ResizeToContents},
              {"Tarih", QHeaderView::ResizeToContents}},
             Qt::DefaultContextMenu},
        };
        for (const Table& t : tables) {
            MULTICLOUD_CASE(t.table->objectName());
            QCOMPARE(t.table->columnCount(), int(t.columns.size()));
            // Only the targets and files tables must start empty. The disk table may already hold
            // rows from the start-up scan, so its count is left open.
            QCOMPARE(t.table->rowCount(), t.table == page()->tbl_usb_disks ? t.table->rowCount() : 0);
            QVERIFY(!t.table->verticalHeader()->isVisible());
            QCOMPARE(t.table->selectionBehavior(), QAbstractItemView::SelectRows);
            QCOMPARE(t.table->selectionMode(), QAbstractItemView::ExtendedSelection);
            QCOMPARE(t.table->editTriggers(), QAbstractItemView::NoEditTriggers);
            QCOMPARE(t.table->contextMenuPolicy(), t.policy);
            expect_font(t.table, 9);
            // Header text and resize mode are checked together by position, so swapping two
            // columns is caught even when their modes are equal.
            for (int c = 0; c < int(t.columns.size()); ++c) {
                QCOMPARE(t.table->horizontalHeaderItem(c)->text(), QString::fromUtf8(t.columns[std::size_t(c)].first));
                QCOMPARE(t.table->horizontalHeader()->sectionResizeMode(c), t.columns[std::size_t(c)].second);
            }
        }
        QCOMPARE(page()->tbl_usb_disks->maximumHeight(), 125);
        QCOMPARE(page()->tbl_mc_targets->columnWidth(0), 130);

        auto* split = child<QSplitter>(*page(), QStringLiteral("mc_split"));
        QCOMPARE(split->orientation(), Qt::Horizontal);
        QCOMPARE(split->widget(0), page()->tbl_mc_targets);
        QCOMPARE(split->widget(1), page()->tbl_mc_files);
        const QList<int> sizes = split->sizes();
        QCOMPARE(sizes.size(), 2);
        // An odd width cannot be halved: 801 pixels split into 400 and 401, which still counts as
        // even.
        QVERIFY(qAbs(sizes[0] - sizes[1]) <= 1);

        // Extra window height goes to the targets card; the disk table stays within its bound.
        window->nav_list->setCurrentRow(5);
        // Measured after the page has been brought to the front, so that both heights come from a
        // page that is really laid out.
        const int before = split->height();
        window->resize(1240, 1100);
        // The resize reaches the splitter through the event loop, so the check is repeated until
        // the layout has caught up.
        QTRY_VERIFY(split->height() > before);
        QVERIFY(page()->tbl_usb_disks->height() <= 125);
    }

    // The status label names the mount folder of the setting when there is one.
    void status_names_the_set_mount_folder()
    {
        // The window from init was built without a settings file. It is closed before the file is
        // written, and a second window then reads the folder at start-up.
        app_test::close_window_after_workers(window);
        const QString set = QDir::home().filePath(QStringLiteral("Bulut Klasörüm"));
        QVERIFY(write_file(SETTINGS_FILE(), QJsonDocument(QJsonObject{{"mount_local_dir", set}}).toJson()));
        open_window();
        // Checks the mount manager as well as the label, so the shown folder is also the one that
        // would be used for mounting.
        QCOMPARE(window->mount_mgr->mount_dir, set);
        QCOMPARE(page()->lbl_mount_status->text(), QStringLiteral("Bağlama Klasörü: ") + set + kClosedTail);
        // Building the page made nothing.
        QVERIFY(!QFileInfo::exists(set));
    }

    // The table from the scan, row for row with the window's list; a rescan rewrites every row.
    void disk_table_from_lsblk()
    {
        // One scan answer with the expected result. Each string in rows is a whole table row with
        // its cells joined by a bar; first_colours holds the text colour of column 0 for the same
        // rows.
        struct Scan {
            const char* what;
            QByteArray answer;
            QStringList rows;
            QStringList first_colours;
        };
        // The order matters, as all scans fill the same table: the row count goes 2, 1, 2, 0, so
        // stale rows would show after shrinking and missing ones after growing. In the sdc1 case
        // the empty sizes become dashes, the empty model and connection get USB defaults, and the
        // markup in the label stays literal. The last answer is not JSON and must clear the table,
        // not keep the previous disks.
        const Scan scans[] = {
            {"removable first, root labelled", two_disks(),
             {QStringLiteral("◆ Yedek & Arşiv (sdb1)|Ultra Fit|USB|29.8G|12.1G (Kullanım: 59%)|/media/ali/Yedek"),
              QStringLiteral("◈ Sistem Diski (nvme0n1p2)|SAMSUNG MZVLB|NVME|476.7G|301.2G (Kullanım: 32%)|/")},
             {QStringLiteral("#34D399"), QStringLiteral("#6CB4FF")}},
            {"fewer disks, no sizes",
             lsblk_answer({lsblk_device(QStringLiteral("sdc1"), QStringLiteral("<b>Kart</b>"), {}, {}, {},
                                        QStringLiteral("/run/media/ali/kart"), false, {}, {})}),
             {QStringLiteral("◆ <b>Kart</b> (sdc1)|USB / Harici Disk|USB|—|— (Kullanım: —)|/run/media/ali/kart")},
             {QStringLiteral("#34D399")}},
            {"more again", two_disks(),
             {QStringLiteral("◆ Yedek & Arşiv (sdb1)|Ultra Fit|USB|29.8G|12.1G (Kullanım: 59%)|/media/ali/Yedek"),
              QStringLiteral("◈ Sistem Diski (nvme0n1p2)|SAMSUNG MZVLB|NVME|476.7G|301.2G (Kullanım: 32%)|/")},
             {QStringLiteral("#34D399"), QStringLiteral("#6CB4FF")}},
            {"answer not JSON", "lsblk: oops", {}, {}},
        };
        QTableWidget& table = *page()->tbl_usb_disks;
        // A marker text; finding it unchanged after all scans shows that none of them wrote to the
        // status label.
        window->lbl_status->setText(QStringLiteral("önce"));
        for (const Scan& s : scans) {
            MULTICLOUD_CASE(s.what);
            bin->set_lsblk(s.answer);
            QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_u_ref")), Qt::LeftButton);
            // Compared straight after the click with no waiting, so the scan and the refill must
            // be finished when the click handler returns. Moving the scan to a worker would need a
            // wait here.
            QCOMPARE(rows_of(table), s.rows);
            QCOMPARE(int(window->_ext_disks.size()), s.rows.size());
            // Green marks an external disk and blue the system disk, in the first column only. The
            // other five cells must have no colour of their own, so they follow the palette. The
            // case without rows skips this loop.
            for (int r = 0; r < s.first_colours.size(); ++r) {
                QCOMPARE(colour(table, r, 0), s.first_colours[r]);
                for (int c = 1; c < 6; ++c)
                    QVERIFY(!table.item(r, c)->data(Qt::ForegroundRole).isValid());
                // Row r and entry r of the list must describe the same disk; sorting one without
                // the other would break this pairing.
                QCOMPARE(window->_ext_disks[std::size_t(r)].mountpoint, cell(table, r, 5));
            }
        }
        // The scan writes no status text; the rest of the page keeps its state.
        QCOMPARE(window->lbl_status->text(), QStringLiteral("önce"));

        // Still the state left by the invalid answer, which is why that case has to stay last in
        // the list.
        QCOMPARE(table.rowCount(), 0);
        QVERIFY(window->_ext_disks.empty());
    }

    // The start-up refresh fills the table before the window shows.
    void start_up_scan()
    {
        app_test::close_window_after_workers(window);
        // Must come before the construction, since the scan under test runs inside the
        // constructor. Nothing is shown or clicked here, so the two rows can only come from
        // start-up.
        bin->set_lsblk(two_disks());
        window = std::make_unique<RozEdereZerodo>();
        QCOMPARE(window->multicloud_page->tbl_usb_disks->rowCount(), 2);
        // The USB disk is second in the answer but first in the list, so the sorting already
        // applies to the stored disks and not just to the table.
        QCOMPARE(window->_ext_disks.front().label, QStringLiteral("Yedek & Arşiv"));
    }

    // A right click in the listing table opens no menu.
    void files_table_has_no_menu()
    {
        window->nav_list->setCurrentRow(5);
        // Set up before the click so that a popup is noticed as soon as it opens; the callback
        // closes it, so an unexpected menu cannot hold up the test.
        ModalWatch watch(ModalWatch::Kind::popup, [](QWidget* w) { w->close(); });
        right_click(*page()->tbl_mc_files, QPoint(20, 20));
        // Gives a menu that opens through the event loop time to appear before its absence is
        // checked.
        QTest::qWait(30);
        QVERIFY(!watch.fired());
    }

    // The page as the README shows it (build/screenshots/multicloud_page.png; docs/ has a copy).
    void screenshot()
    {
        app_test::close_window_after_workers(window);
        // Applied to the whole application before the window is built, so every widget starts with
        // the dark colours. It is not undone here; tests run in the order they are declared, and
        // this one is last.
        vev::_apply_dark_palette(*qApp);
        bin->set_lsblk(two_disks());
        open_window();
        window->nav_list->setCurrentRow(5);
        QTest::qWait(50);  // the first layout pass; not a timing assertion
        const QImage shot = window->grab().toImage();
        // The grabbed image is measured in device pixels: at a ratio of 2, a 1240 by 800 window
        // gives 2480 by 1600.
        QCOMPARE(shot.size(), window->size() * shot.devicePixelRatio());
        // Without VEV_BUILD_DIR the path is relative, and the picture lands under the working
        // directory.
        const QString out_dir = QDir(QString::fromLocal8Bit(qgetenv("VEV_BUILD_DIR"))).filePath(QStringLiteral("screenshots"));
        QVERIFY(QDir().mkpath(out_dir));
        QVERIFY(shot.save(QDir(out_dir).filePath(QStringLiteral("multicloud_page.png")), "PNG"));
    }
};

QTEST_MAIN(MultiCloudLayoutTest)
#include "multicloud_layout_test.moc"
