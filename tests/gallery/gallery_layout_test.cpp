// The gallery page as built, its texts and sizes, what it does signed out or with nothing listed, and
// the texts it writes about one medium.
#include "app/gallery/media_backup.h"
#include "app/gallery/media_texts.h"
#include "tests/gallery/gallery_test_support_p.h"

#include <QFrame>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

// Checks the gallery page of a freshly built main window: its widgets and texts, what its buttons
// do with no account and no listed media, and the functions that write media and backup texts.
// Each case gets its own window, which init() builds and shows and cleanup() drops once its
// workers have stopped. The signed-out cases click real buttons and read the message box through a
// watch set beforehand, while the text cases call the functions directly, on records from medium()
// or on plain numbers. CloudItem becomes a metatype here so that media_texts() can carry it as a
// test data column.
Q_DECLARE_METATYPE(vev::CloudItem)

using namespace vev;
using namespace gallery_test;

namespace {

// Reads the titles through the header items from left to right, so each column must have an item
// set.
QStringList header_titles(const QTableWidget& table)
{
    QStringList titles;
    for (int c = 0; c < table.columnCount(); ++c)
        titles << table.horizontalHeaderItem(c)->text();
    return titles;
}

// Builds a record whose name and path hold Turkish letters, a tag and an ampersand, so a text
// function that escapes or loses any of them fails its comparison.
CloudItem medium(const char* category, qint64 size, qint64 width, qint64 height, qint64 duration_ms)
{
    CloudItem item{.id = QStringLiteral("id1"), .name = QStringLiteral("Çiçek <b> & Dağ.jpg"),
                   .path = QStringLiteral("/Fotoğraflar/Çiçek <b> & Dağ.jpg")};
    // The category arrives as UTF-8 bytes because of the ğ in "Fotoğraf"; a Latin-1 conversion
    // would garble it.
    item.category = QString::fromUtf8(category);
    item.size = size;
    item.width = width;
    item.height = height;
    item.duration_ms = duration_ms;
    return item;
}

}  // namespace

class GalleryLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RozEdereZerodo> window;
    GalleryPage* page() const { return window->gallery_page; }
    QString status() const { return window->lbl_status->text(); }

private slots:
    // QtTest calls this before each case and also before each data row, so no row sees a page,
    // selection or status text left by another.
    void init()
    {
        window = std::make_unique<RozEdereZerodo>();
        window->show();
        // Clicks and focus need a window that is really on screen, so the case waits for that
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        // Workers may still report to the window, so it is destroyed after they have ended, with
        // up to 30 seconds allowed for that.
        QTRY_VERIFY_WITH_TIMEOUT(!window->workers_still_running(), 30000);
        window.reset();
    }

    // Page 1 of the stack; five toolbar buttons in order, in the page font; nothing listed at first.
    void toolbar_and_table()
    {
        QCOMPARE(window->pages->indexOf(page()), 1);
        // The two arrays run in parallel: names[i] and texts[i] describe the button at place i of
        // the toolbar layout.
        const char* const names[] = {"btn_all_media", "btn_only_photos", "btn_only_videos", "btn_upload_media",
                                     "btn_backup_all_media"};
        const char* const texts[] = {"Tüm Medyaları Listele", "Yalnızca Fotoğraflar", "Yalnızca Videolar",
                                     "Bilgisayardan Medya Yükle", "Tümünü Bilgisayara Yedekle"};
        // The toolbar is reached through the parent of its first button, which must therefore sit
        // directly in the frame.
        auto* first = child<QPushButton>(*page(), QLatin1String(names[0]));
        QVERIFY(first);
        auto* toolbar = qobject_cast<QFrame*>(first->parentWidget());
        QCOMPARE(toolbar->objectName(), QStringLiteral("SectionCard"));
        // A layout also counts spacers and stretches, so exactly 5 means that nothing but the
        // buttons is in it.
        QCOMPARE(toolbar->layout()->count(), 5);
        for (int i = 0; i < 5; ++i) {
            auto* button = qobject_cast<QPushButton*>(toolbar->layout()->itemAt(i)->widget());
            QVERIFY(button);
            QCOMPARE(button->objectName(), QLatin1String(names[i]));
            // The labels hold Turkish letters and need UTF-8, whereas the object names are plain
            // ASCII and compare as Latin-1.
            QCOMPARE(button->text(), QString::fromUtf8(texts[i]));
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(button->font().pointSize(), 9);
            QVERIFY(button->font().bold());
            QCOMPARE(button->font().family(), window->font_family);
        }

        QTableWidget* table = page()->tbl_media;
        QCOMPARE(table->rowCount(), 0);
        // The extra parentheses keep the commas of the braced list from splitting it into several
        // macro arguments.
        QCOMPARE(header_titles(*table), (QStringList{QStringLiteral("Medya Adı"), QStringLiteral("Tür"),
                                                     QStringLiteral("Boyut / Çözünürlük"), QStringLiteral("Tarih"),
                                                     QStringLiteral("OneDrive Konumu")}));
        QVERIFY(!table->verticalHeader()->isVisible());
        // Name and location share the spare width, while the three short columns between them take
        // the width of their contents.
        const QHeaderView::ResizeMode modes[] = {QHeaderView::Stretch, QHeaderView::ResizeToContents,
                                                 QHeaderView::ResizeToContents, QHeaderView::ResizeToContents,
                                                 QHeaderView::Stretch};
        for (int c = 0; c < 5; ++c)
            QCOMPARE(table->horizontalHeader()->sectionResizeMode(c), modes[c]);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The listing test expects row r to show record r; a header that sorts on click would let
        // the user break that pairing.
        QVERIFY(!table->isSortingEnabled());
        QCOMPARE(table->font().pointSize(), 9);
        // With this policy a right click emits a signal for the page to answer instead of going to
        // the table's default handling.
        QCOMPARE(table->contextMenuPolicy(), Qt::CustomContextMenu);
        auto* splitter = qobject_cast<QSplitter*>(table->parentWidget());
        QVERIFY(splitter);
        QCOMPARE(splitter->orientation(), Qt::Horizontal);
        // QCOMPARE wants the same type on both sides, hence the cast to the base class.
        QCOMPARE(splitter->widget(0), static_cast<QWidget*>(table));
    }

    // The card: heading, picture box with all spare height, four placeholder lines, two buttons on the
    // application font.
    void preview_card()
    {
        QLabel* img = page()->lbl_media_preview_img;
        QLabel* meta = page()->lbl_media_meta;
        // The card is found from the picture label upwards, so the label must be its direct child.
        auto* card = qobject_cast<QFrame*>(img->parentWidget());
        QCOMPARE(card->objectName(), QStringLiteral("SectionCard"));
        QCOMPARE(card->minimumWidth(), 340);
        auto* pl = qobject_cast<QVBoxLayout*>(card->layout());
        QCOMPARE(pl->count(), 5);
        auto* hdr = qobject_cast<QLabel*>(pl->itemAt(0)->widget());
        QCOMPARE(hdr->text(), QStringLiteral("Canlı Medya Önizleme & Bilgi"));
        QCOMPARE(hdr->font().pointSize(), 10);
        QCOMPARE(hdr->styleSheet(), QStringLiteral("color: #A78BFA;"));
        QCOMPARE(pl->itemAt(1)->widget(), static_cast<QWidget*>(img));
        QCOMPARE(pl->stretch(1), 1);
        // Together with item 1 these are all five items of the layout, so no other item can take a
        // share of the spare height.
        for (int i : {0, 2, 3, 4})
            QCOMPARE(pl->stretch(i), 0);
        QCOMPARE(img->text(), QStringLiteral("Listeden bir fotoğraf veya video seçin"));
        QCOMPARE(img->alignment(), Qt::AlignCenter);
        QCOMPARE(img->minimumSize(), QSize(310, 240));
        QCOMPARE(pl->itemAt(2)->widget(), static_cast<QWidget*>(meta));
        QCOMPARE(meta->text(), QStringLiteral("Ad: —\nBoyut: —\nÇözünürlük: —\nKonum: —"));
        QVERIFY(meta->wordWrap());
        QCOMPARE(meta->font().pointSize(), 9);
        // With the default automatic format, a file name holding something like <b> could be taken
        // as rich text and shown without its tag.
        QCOMPARE(meta->textFormat(), Qt::PlainText);
        QCOMPARE(img->textFormat(), Qt::PlainText);

        auto* open = qobject_cast<QPushButton*>(pl->itemAt(3)->widget());
        auto* dl = qobject_cast<QPushButton*>(pl->itemAt(4)->widget());
        QCOMPARE(open->text(), QStringLiteral("Tam Boyut Aç / Videoyu Oynat"));
        QCOMPARE(dl->text(), QStringLiteral("← Seçili Medyayı Bilgisayara İndir"));
        for (QPushButton* b : {open, dl}) {
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
            // Qt sets this attribute when a widget is given a font of its own, so its absence
            // shows that the font is inherited.
            QVERIFY(!b->testAttribute(Qt::WA_SetFont));
        }
    }

    // Signed out, a filter asks for the sign-in and shows the account page; nothing is requested.
    void filters_signed_out_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("all") << "btn_all_media";
        QTest::newRow("photos") << "btn_only_photos";
        QTest::newRow("videos") << "btn_only_videos";
    }
    void filters_signed_out()
    {
        QFETCH(QString, button);
        // The case starts on the gallery's row, so the later move to row 4 can only come from the
        // click.
        window->nav_list->setCurrentRow(1);
        // A marker text: if the filter wrote any status of its own, such as the scanning message,
        // the comparison below would fail.
        window->lbl_status->setText(QStringLiteral("önce"));
        Box box;
        // The watch must be in place before the click, since a modal box can hold up mouseClick()
        // until it is closed. The box record is declared first so that it outlives the watch that
        // fills it.
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        QTest::mouseClick(child<QPushButton>(*page(), button), Qt::LeftButton);
        QVERIFY(watch.fired());
        QCOMPARE(box.title, QStringLiteral("OneDrive Bağlantısı"));
        QCOMPARE(box.text, QStringLiteral("Fotoğraf ve videolarınızı görmek için lütfen önce OneDrive hesabınızı bağlayın."));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(window->nav_list->currentRow(), 4);
        QCOMPARE(status(), QStringLiteral("önce"));
        // A listing runs as a worker, so an empty collection right after the click shows that none
        // was started.
        QVERIFY(window->_active_workers.isEmpty());
    }

    // Signed out, the upload warns and stays on the page: no file dialog.
    void upload_signed_out()
    {
        window->nav_list->setCurrentRow(1);
        Box box;
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_upload_media")), Qt::LeftButton);
        QVERIFY(watch.fired());
        QCOMPARE(box.title, QStringLiteral("Bağlantı Gerekli"));
        QCOMPARE(box.text, QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın."));
        // Unlike the filters, which inform and move to the account page, the upload uses the
        // warning icon and leaves the row at 1.
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(window->nav_list->currentRow(), 1);
        QVERIFY(window->_active_workers.isEmpty());
    }

    // Nothing listed: the backup only says how to list, and makes no folder.
    void backup_with_nothing_listed()
    {
        Box box;
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_backup_all_media")), Qt::LeftButton);
        QVERIFY(watch.fired());
        QCOMPARE(box.title, QStringLiteral("Bilgi"));
        // The window is signed out here as well, yet the message is about listing: the empty list
        // decides what the user is told.
        QCOMPARE(box.text, QStringLiteral("Önce 'Tüm Medyaları Listele' butonuna basarak medyaları listeleyin."));
        // This is the parent of the folder that media_backup_dir() returns, so its absence covers
        // both levels. The home directory used for the run must not hold it beforehand.
        QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/OneDrive_Vev_Yedek")));
        QVERIFY(window->_active_workers.isEmpty());
    }

    // Without a listed row: no action, no menu, no message, the status line untouched.
    void no_row_does_nothing()
    {
        window->lbl_status->setText(QStringLiteral("önce"));
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_p_open")), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_p_dl")), Qt::LeftButton);
        bool opened = false;
        {
            // The watch lives only in this block. It closes a menu that does appear, so a failure
            // is reported instead of leaving the popup open.
            ModalWatch watch(ModalWatch::Kind::popup, [&](QWidget* w) { opened = true; w->close(); });
            right_click(*page()->tbl_media, QPoint(5, 5));
            // A popup may be opened from the event loop rather than inside the click, so events
            // run for 30 ms before the flag is read.
            QTest::qWait(30);
        }
        QVERIFY(!opened);
        // Called directly because nothing in an empty table can be selected to trigger it; the
        // placeholders have to survive the call.
        page()->_on_media_selection_changed();
        QCOMPARE(page()->lbl_media_meta->text(), QStringLiteral("Ad: —\nBoyut: —\nÇözünürlük: —\nKonum: —"));
        QCOMPARE(status(), QStringLiteral("önce"));
        QVERIFY(window->_active_workers.isEmpty());
        // Neither of these folders may appear in the home directory when there is no medium to
        // download or open.
        QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/Pictures")));
        QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/Videos")));
    }

    // The media texts, one row per shape of record.
    void media_texts_data()
    {
        QTest::addColumn<CloudItem>("item");
        QTest::addColumn<QString>("name_cell");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("size_cell");
        QTest::addColumn<QString>("resolution");
        // 2202010 bytes divided by 1048576 is just over 2.1, which gives "2.1 MB" in the size
        // cell.
        QTest::newRow("photo with dimensions")
            << medium("Fotoğraf", 2202010, 4032, 3024, 0) << "◈ Çiçek <b> & Dağ.jpg" << "#A78BFA"
            << "4032x3024 • 2.1 MB" << "4032 x 3024 piksel";
        // The width alone decides whether dimensions are written: with width 0 the height of 3024
        // is ignored.
        QTest::newRow("width 0, height set: size alone, Standart")
            << medium("Fotoğraf", 500, 0, 3024, 0) << "◈ Çiçek <b> & Dağ.jpg" << "#A78BFA" << "500 B" << "Standart";
        // The opposite case: a width of 4032 is enough, and the height is written as it stands,
        // even as 0.
        QTest::newRow("height 0 is written")
            << medium("Fotoğraf", 500, 4032, 0, 0) << "◈ Çiçek <b> & Dağ.jpg" << "#A78BFA" << "4032x0 • 500 B"
            << "4032 x 0 piksel";
        // 999 ms is cut to 0 whole seconds, but the duration part still appears because the stored
        // value is not 0.
        QTest::newRow("video under a second")
            << medium("Video", 500, 1920, 1080, 999) << "▸ Çiçek <b> & Dağ.jpg" << "#FBBF24" << "1920x1080 • 500 B"
            << "1920 x 1080 piksel  |  Süre: 0 sn";
        // 12480 ms gives 12 seconds, and the duration follows "Standart" just as it follows real
        // dimensions.
        QTest::newRow("video without dimensions")
            << medium("Video", 500, 0, 0, 12480) << "▸ Çiçek <b> & Dağ.jpg" << "#FBBF24" << "500 B"
            << "Standart  |  Süre: 12 sn";
        // A duration of 0 counts as unknown, so the whole part is left out instead of showing 0
        // seconds.
        QTest::newRow("video without duration")
            << medium("Video", 500, 1280, 720, 0) << "▸ Çiçek <b> & Dağ.jpg" << "#FBBF24" << "1280x720 • 500 B"
            << "1280 x 720 piksel";
        // Just "Fotoğraf" gets the photo mark and colour here; another category takes those of a
        // video.
        QTest::newRow("another category")
            << medium("Dosya", 500, 0, 0, 0) << "▸ Çiçek <b> & Dağ.jpg" << "#FBBF24" << "500 B" << "Standart";
    }
    void media_texts()
    {
        QFETCH(CloudItem, item);
        QFETCH(QString, name_cell);
        QFETCH(QString, colour);
        QFETCH(QString, size_cell);
        QFETCH(QString, resolution);
        QCOMPARE(gallery::name_cell(item), name_cell);
        // QColor::name() writes its hex digits in lower case, while the expected colours are in
        // upper case.
        QCOMPARE(gallery::kind_colour(item).name().toUpper(), colour);
        QCOMPARE(gallery::size_cell(item), size_cell);
        QCOMPARE(gallery::resolution_text(item), resolution);
        // The size part comes from the record itself, so this checks how the lines are put
        // together; the size format is covered by the size cell.
        QCOMPARE(gallery::meta_text(item), QStringLiteral("Ad: Çiçek <b> & Dağ.jpg\nTür: ") + item.category +
                                               QStringLiteral(" (") + item.size_human() +
                                               QStringLiteral(")\nÇözünürlük: ") + resolution +
                                               QStringLiteral("\nBulut Konumu: /Fotoğraflar/Çiçek <b> & Dağ.jpg"));
        QCOMPARE(gallery::preview_fallback_text(item), QLatin1Char('[') + item.category +
                                                           QStringLiteral("]\nÇiçek <b> & Dağ.jpg\n(Tam görüntülemek "
                                                                          "için çift tıklayın)"));
    }

    // Percent before each item: double precision, truncated (29 of 100 gives 28).
    void backup_percent_and_texts()
    {
        struct Case {
            std::size_t total;
            std::vector<int> percents;
        };
        // The value is the share finished before item idx starts: with 3 items, 1/3 gives 33 and
        // 2/3 gives 66, and the last item does not reach 100.
        for (const Case& c : {Case{4, {0, 25, 50, 75}}, Case{3, {0, 33, 66}}, Case{1, {0}}}) {
            std::vector<int> got;
            for (std::size_t idx = 0; idx < c.total; ++idx)
                got.push_back(gallery::backup_percent(idx, c.total));
            QCOMPARE(got, c.percents);
        }
        // As a double, 0.29 times 100 lands just below 29 and is cut to 28. Whole-number
        // arithmetic, 2900 / 100, would give 29, so this pins the way of calculating.
        QCOMPARE(gallery::backup_percent(29, 100), 28);
        // The index counts from 0 and the text from 1, so index 2 of 4 is shown as 3/4.
        QCOMPARE(gallery::backup_progress_text(2, 4, QStringLiteral("Kar yağışı.jpg")),
                 QStringLiteral("Medya yedekleniyor (3/4): Kar yağışı.jpg"));
        QCOMPARE(gallery::backup_summary(3, 5, QStringLiteral("/ev/OneDrive_Vev_Yedek/Medya_Yedek")),
                 QStringLiteral("Toplam 3/5 fotoğraf ve video '/ev/OneDrive_Vev_Yedek/Medya_Yedek' klasörüne yedeklendi."));
        QCOMPARE(gallery::media_backup_dir(), QDir::homePath() + QStringLiteral("/OneDrive_Vev_Yedek/Medya_Yedek"));
    }
};

// Supplies main() with the application object that widgets need. The class is defined in this
// source file, so its moc output has to be included after it.
QTEST_MAIN(GalleryLayoutTest)
#include "gallery_layout_test.moc"
