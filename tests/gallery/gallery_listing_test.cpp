// The gallery's listing with its three filters and the preview of the selected medium, against the
// fake Graph server serving the demo drive.
#include "app/gallery/media_texts.h"
#include "cloud_engine/config/engine_module.h"
#include "tests/app_support/fake_graph_reexec_p.h"
#include "tests/app_support/test_gate_p.h"
#include "tests/gallery/gallery_test_support_p.h"

#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>

#include <atomic>
#include <memory>

using namespace vev;
using namespace gallery_test;
using vev::fake::FakeDriveTree;
using vev::fake::FakeItem;
using vev::fake::FakeRequest;
using vev::fake::FakeResponse;
using Json = nlohmann::ordered_json;

// Drives the gallery page against a fake Graph server that serves a demo drive: the filters, the
// table rows, the preview and sign-out. The server is shared by all cases, so init() resets it,
// empties the thumbnail cache and opens a new window before each one. Most cases go through
// list_all() and select(), then settle() waits for the window's workers. Cases about late answers
// hold one reply behind a gate, let newer work finish, and then open the gate to see that the old
// reply changes nothing. Thumbnail addresses travel with a listing, so a changed one needs a new
// listing.
class GalleryListingTest : public QObject {
    Q_OBJECT

public:
    // Keeps a reference, so the server must outlive the test object.
    explicit GalleryListingTest(fake::FakeGraphServer& fake) : server(fake) {}

private:
    fake::FakeGraphServer& server;
    std::unique_ptr<RozEdereZerodo> window;

    GalleryPage* page() const { return window->gallery_page; }
    QTableWidget* table() const { return page()->tbl_media; }
    QLabel* picture_label() const { return page()->lbl_media_preview_img; }
    // Returns a copy, which is a null pixmap while the label shows text; the cases use isNull() to
    // tell the two states apart.
    QPixmap shown_picture() const { return picture_label()->pixmap(Qt::ReturnByValue); }
    QString status() const { return window->lbl_status->text(); }
    // Runs the event loop until no worker is left. It cannot be used while a gate still holds a
    // reply, because that worker stays active and the wait would time out.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000); }

    // Returns after the listing has ended, so it does not suit cases that look at the state in
    // between.
    void click(const char* button)
    {
        QTest::mouseClick(child<QPushButton>(*page(), QLatin1String(button)), Qt::LeftButton);
        settle();
    }
    // The gallery lists whatever folder the explorer is in, so the folder is set on the window
    // before the click.
    void list_all(const QString& folder = QStringLiteral("/"))
    {
        window->current_remote_dir = folder;
        click("btn_all_media");
    }
    // The large thumbnail of a drive file points at `url`.
    void set_large_thumbnail(const std::string& path, const std::string& url)
    {
        // The path must exist in the drive, as the item found is used at once for its id.
        server.with_drive([&](FakeDriveTree& d) {
            FakeItem* item = d.find_by_id(d.find_by_path(path)->id);
            // Replaces the whole set, so "large" is the one size on offer. Its 800 x 600 matches
            // the picture that init() serves under /real_thumb/.
            item->thumbnail_set = Json{{"id", "0"}, {"large", Json{{"height", 600}, {"url", url}, {"width", 800}}}};
            return 0;
        });
    }
    std::string real_thumbnail_url(const std::string& tag) const
    {
        // The route behind this matches by prefix, so different tags give different addresses for
        // the same picture.
        return server.second_origin() + "/real_thumb/" + tag;
    }
    void select(const QString& name)
    {
        // media_row() gives -1 for a name that is not listed; the check then reports the name
        // instead of selecting nothing.
        const int row = media_row(*window, name);
        QVERIFY2(row >= 0, qPrintable(name));
        // Selecting the row starts the preview. There is no wait here, so a caller can still see
        // the loading text.
        table()->selectRow(row);
    }

private slots:
    void init()
    {
        reset_demo_server(server);
        const std::string png = png_bytes(800, 600);
        // The handler is kept by the server after init() returns, so it holds its own copy of the
        // picture bytes.
        server.add_route("GET", "/real_thumb/", true, [png](const FakeRequest&) {
            return FakeResponse::text(200, png, "image/png");
        }, 1);
        // Each case fetches its pictures afresh.
        QDir(THUMB_CACHE_DIR()).removeRecursively();
        // The removal takes the directory itself as well, so it is made again, empty, before the
        // window opens.
        QDir().mkpath(THUMB_CACHE_DIR());
        open_gallery_window(window);
        // Cleared last, so the log starts with the requests of the case and not with those made
        // while opening the window.
        server.clear_log();
    }
    void cleanup() { close_gallery_window(window); }

    void filters_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("photos");
        // Both numbers are the expected rows of each kind, so a filter for one kind expects 0 of
        // the other.
        QTest::addColumn<int>("videos");
        // The root takes its own media and those of its media-named folders (Fotoğraflar, Videolar).
        QTest::newRow("root, all") << "/" << "btn_all_media" << 5 << 5;
        QTest::newRow("root, photos") << "/" << "btn_only_photos" << 5 << 0;
        QTest::newRow("root, videos") << "/" << "btn_only_videos" << 0 << 5;
        // Another folder alone, without its sub-folders.
        QTest::newRow("folder, all") << "/Fotoğraflar/Doğum Günü" << "btn_all_media" << 10 << 3;
        QTest::newRow("folder, photos") << "/Fotoğraflar/Doğum Günü" << "btn_only_photos" << 10 << 0;
        QTest::newRow("folder, videos") << "/Fotoğraflar/Doğum Günü" << "btn_only_videos" << 0 << 3;
        // An empty result is a success: the status reports 0 files and the table has no rows.
        QTest::newRow("no media") << "/Belgeler" << "btn_all_media" << 0 << 0;
    }

    // Each button lists the explorer's folder with its own filter; row r shows record r, newest first.
    void filters()
    {
        QFETCH(QString, folder);
        QFETCH(QString, button);
        QFETCH(int, photos);
        QFETCH(int, videos);
        window->current_remote_dir = folder;
        // Clicked directly instead of through click(), which would wait for the listing and miss
        // the scanning text checked next.
        QTest::mouseClick(child<QPushButton>(*page(), button), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("OneDrive üzerindeki fotoğraf ve videolar taranıyor..."));
        settle();
        const std::vector<CloudItem>& items = window->_media_items;
        const int count = photos + videos;
        QCOMPARE(int(items.size()), count);
        QCOMPARE(table()->rowCount(), count);
        QCOMPARE(status(), QStringLiteral("✓ OneDrive üzerinde ") + QString::number(count) +
                               QStringLiteral(" medya dosyası (fotoğraf/video) bulundu."));
        int seen_photos = 0;
        for (int r = 0; r < count; ++r) {
            const CloudItem& it = items[std::size_t(r)];
            const explorer_test::CaseTrace trace(it.path);
            // Adds 1 for a photo and 0 otherwise. Each record must be one of two categories and
            // the total is already checked, so the right number of photos also proves the number
            // of videos.
            seen_photos += it.category == QStringLiteral("Fotoğraf");
            QVERIFY(it.category == QStringLiteral("Fotoğraf") || it.category == QStringLiteral("Video"));
            QCOMPARE(app_test::cell(*table(), r, 0), gallery::name_cell(it));
            QCOMPARE(app_test::cell(*table(), r, 1), it.category);
            QCOMPARE(app_test::colour(*table(), r, 1), gallery::kind_colour(it).name().toUpper());
            QCOMPARE(app_test::cell(*table(), r, 2), gallery::size_cell(it));
            QCOMPARE(app_test::cell(*table(), r, 3), it.modified_str);
            QCOMPARE(app_test::cell(*table(), r, 4), it.path);
            // The slash after the folder keeps a sibling whose name merely begins the same from
            // passing. The root is excepted because adding a slash to it would give "//".
            QVERIFY(folder == QStringLiteral("/") || it.path.startsWith(folder + QLatin1Char('/')));
            // Equal times are allowed in either order, and the first row has nothing before it to
            // compare with.
            if (r > 0)
                QVERIFY(items[std::size_t(r - 1)].modified_ts >= it.modified_ts);
        }
        QCOMPARE(seen_photos, photos);
        // Filling the table must leave the column layout from the page's construction in place.
        QCOMPARE(table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    }

    // Two rows as the user reads them, from the demo drive's facets.
    void row_texts()
    {
        list_all();
        const int photo = media_row(*window, QStringLiteral("Gün batımı.jpg"));
        const int video = media_row(*window, QStringLiteral("Kedi oynuyor.mp4"));
        QVERIFY(photo >= 0 && video >= 0);
        QStringList got;
        for (int c = 0; c < 5; ++c)
            got << app_test::cell(*table(), photo, c);
        // Columns 0 to 2 are compared here and the location below; the date in column 3 is left
        // out.
        QCOMPARE(got.mid(0, 3), (QStringList{QStringLiteral("◈ Gün batımı.jpg"), QStringLiteral("Fotoğraf"),
                                             QStringLiteral("4032x3024 • 2.7 MB")}));
        QCOMPARE(got.at(4), QStringLiteral("/Fotoğraflar/Gün batımı.jpg"));
        QCOMPARE(app_test::colour(*table(), photo, 1), QStringLiteral("#A78BFA"));
        QCOMPARE(app_test::cell(*table(), video, 0), QStringLiteral("▸ Kedi oynuyor.mp4"));
        // Width comes first, so this upright video reads 1080x1920.
        QCOMPARE(app_test::cell(*table(), video, 2), QStringLiteral("1080x1920 • 8.0 MB"));
        QCOMPARE(app_test::colour(*table(), video, 1), QStringLiteral("#FBBF24"));

        select(QStringLiteral("Kedi oynuyor.mp4"));
        // Read without settling: the details come from the listed record and do not wait for the
        // thumbnail.
        QCOMPARE(page()->lbl_media_meta->text(),
                 QStringLiteral("Ad: Kedi oynuyor.mp4\nTür: Video (8.0 MB)\nÇözünürlük: 1080 x 1920 piksel  |  "
                                "Süre: 19 sn\nBulut Konumu: /Videolar/Kedi oynuyor.mp4"));
    }

    // A failed listing keeps the rows, the list and the preview, and says why.
    void failed_listing_keeps_rows()
    {
        list_all(QStringLiteral("/Fotoğraflar/Doğum Günü"));
        select(QStringLiteral("DSC_0001.jpg"));
        settle();
        const QString meta = page()->lbl_media_meta->text();
        // A copy, not a reference, since it must keep the old records even if the failed listing
        // were to change the window's list.
        const std::vector<CloudItem> before = window->_media_items;
        // The prefix also covers paths such as root:/Videolar:/children. The fault is added after
        // the first listing and preview, which need working answers.
        server.add_fault({.method = "GET", .path = "/v1.0/me/drive/root", .prefix = true,
                          .fault = fake::FakeFault::http(500)});
        list_all(QStringLiteral("/Videolar"));
        // Only the fixed beginning is compared, because the rest is the reason given for the
        // failure.
        QVERIFY2(status().startsWith(QStringLiteral("⚠ Medya tarama hatası: ")), qPrintable(status()));
        QVERIFY(window->_media_items == before);
        QCOMPARE(table()->rowCount(), int(before.size()));
        QCOMPARE(app_test::cell(*table(), 0, 0), gallery::name_cell(before.front()));
        QCOMPARE(page()->lbl_media_meta->text(), meta);
    }

    // Only the latest listing fills the table, whichever answer comes last.
    void latest_listing_wins()
    {
        auto gate = std::make_shared<app_test::Gate>();
        // Holds the older answer until the gate opens. Its one file is a video, which the "all"
        // filter would accept, so it would show up if the late answer were used.
        server.add_route("GET", "/v1.0/me/drive/root:/Yavas:/children", false, [gate](const FakeRequest&) {
            gate->wait();
            return FakeResponse::json(200, Json{{"value", Json::array({Json{{"id", "v1"}, {"name", "eski.mp4"},
                                                                              {"size", 10}, {"file", Json{{"mimeType", "video/mp4"}}},
                                                                              {"lastModifiedDateTime", "2024-01-01T00:00:00Z"}}})}});
        });
        window->current_remote_dir = QStringLiteral("/Yavas");
        // The slot is called directly because click() would settle and wait for a reply that is
        // still held back.
        page()->_on_load_media_gallery(QStringLiteral("all"));
        window->current_remote_dir = QStringLiteral("/Videolar");
        page()->_on_load_media_gallery(QStringLiteral("video"));
        // Waits for the five videos of the second folder, not for the workers, as the first
        // listing is still blocked at this point.
        QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 5, 20000);
        // Opened only after the newer rows are in place, which forces the older answer to arrive
        // last.
        gate->open();
        settle();
        QCOMPARE(table()->rowCount(), 5);
        QCOMPARE(media_row(*window, QStringLiteral("eski.mp4")), -1);
        QCOMPARE(status(), QStringLiteral("✓ OneDrive üzerinde 5 medya dosyası (fotoğraf/video) bulundu."));
    }

    void preview_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("thumbnail");  // "real", "demo" (bytes that are no picture), "none", "404"
        // 800 x 600 is limited by the width: 320 / 800 is 0.4 and 250 / 600 about 0.417, so the
        // smaller factor gives 320 x 240.
        QTest::newRow("real picture, scaled into 320 x 250") << "Gün batımı.jpg" << "real";
        // This row leaves the drive's own thumbnail address unchanged; the answer arrives but
        // cannot be decoded as a picture.
        QTest::newRow("answer that is no picture") << "Kar yağışı.jpg" << "demo";
        QTest::newRow("video without thumbnail") << "Kedi oynuyor.mp4" << "none";
        QTest::newRow("thumbnail address answers 404") << "Aile portresi.jpg" << "404";
    }

    // The details at once with the waiting text, then the picture or the fallback; the status line
    // keeps the fetch's text.
    void preview()
    {
        QFETCH(QString, name);
        QFETCH(QString, thumbnail);
        list_all();
        // Copied, because the second listing below replaces the records in the window's list.
        const CloudItem item = window->_media_items[std::size_t(media_row(*window, name))];
        const std::string path = item.path.toStdString();
        // "demo" matches no branch and so keeps the drive as it is.
        if (thumbnail == QStringLiteral("real"))
            set_large_thumbnail(path, real_thumbnail_url("gun"));
        else if (thumbnail == QStringLiteral("none"))
            server.with_drive([&](FakeDriveTree& d) { return d.find_by_id(item.id.toStdString())->thumbnail_set = Json(), 0; });
        else if (thumbnail == QStringLiteral("404"))
            set_large_thumbnail(path, server.second_origin() + "/yok/boyle/bir/resim");
        list_all();  // the new thumbnail addresses come with a new listing

        select(name);
        QCOMPARE(page()->lbl_media_meta->text(), gallery::meta_text(item));
        // Checked before events run again, so the fetch cannot yet have replaced the waiting text.
        QCOMPARE(picture_label()->text(), QStringLiteral("Küçük resim (Thumbnail) yükleniyor..."));
        QCOMPARE(status(), QLatin1Char('\'') + name + QStringLiteral("' önizlemesi getiriliyor..."));
        settle();
        QCOMPARE(status(), QLatin1Char('\'') + name + QStringLiteral("' önizlemesi getiriliyor..."));
        QCOMPARE(page()->lbl_media_meta->text(), gallery::meta_text(item));
        const QPixmap shown = shown_picture();
        if (thumbnail == QStringLiteral("real")) {
            QVERIFY(!shown.isNull());
            QCOMPARE(shown.size(), QSize(320, 240));
            // A QLabel shows either text or a pixmap, so setting the picture must have removed the
            // waiting text.
            QVERIFY(picture_label()->text().isEmpty());
        } else {
            // A missing address, a 404 and undecodable bytes all end the same way: no pixmap and
            // the fallback text.
            QVERIFY(shown.isNull());
            QCOMPARE(picture_label()->text(), gallery::preview_fallback_text(item));
        }
    }

    // A picture that arrives after the user moved on never covers the one now selected.
    void late_thumbnail_for_old_selection()
    {
        list_all();
        set_large_thumbnail("/Fotoğraflar/Gün batımı.jpg", server.second_origin() + "/slow_thumb/a");
        set_large_thumbnail("/Fotoğraflar/Kar yağışı.jpg", real_thumbnail_url("kar"));
        auto gate = std::make_shared<app_test::Gate>();
        // Upright, 100 x 400, so with its proportions kept it could not come out as 320 x 240; the
        // size would give it away if it covered the current picture.
        const std::string small_png = png_bytes(100, 400);
        server.add_route("GET", "/slow_thumb/", true, [gate, small_png](const FakeRequest&) {
            gate->wait();
            return FakeResponse::text(200, small_png, "image/png");
        }, 1);
        list_all();

        select(QStringLiteral("Gün batımı.jpg"));
        QCOMPARE(picture_label()->text(), QStringLiteral("Küçük resim (Thumbnail) yükleniyor..."));
        select(QStringLiteral("Kar yağışı.jpg"));
        // Waits for the second picture itself, since the first fetch is still held at the gate.
        QTRY_VERIFY_WITH_TIMEOUT(!shown_picture().isNull(), 20000);
        QCOMPARE(shown_picture().size(), QSize(320, 240));
        // Copies of a pixmap share this key and a newly made pixmap gets another, so an equal key
        // later means the label still shows the very same picture.
        const qint64 shown_key = shown_picture().cacheKey();
        gate->open();
        settle();
        QCOMPARE(shown_picture().cacheKey(), shown_key);
        QCOMPARE(shown_picture().size(), QSize(320, 240));
        QVERIFY(page()->lbl_media_meta->text().startsWith(QStringLiteral("Ad: Kar yağışı.jpg\n")));
    }

    // Sign-out empties the list and the table, drops a listing still on its way, and leaves the preview.
    void sign_out_empties_the_list()
    {
        list_all();
        set_large_thumbnail("/Fotoğraflar/Gün batımı.jpg", real_thumbnail_url("gun"));
        list_all();
        select(QStringLiteral("Gün batımı.jpg"));
        // The picture must have arrived before sign-out, or there would be nothing to show that
        // the preview stays.
        settle();
        const QString meta = page()->lbl_media_meta->text();
        QVERIFY(!shown_picture().isNull());
        const qint64 picture = shown_picture().cacheKey();

        auto gate = std::make_shared<app_test::Gate>();
        // Written by the request handler and read by the test while it waits, hence atomic; it is
        // shared so that the handler's copy stays valid.
        auto asked = std::make_shared<std::atomic<bool>>(false);
        server.add_route("GET", "/v1.0/me/drive/root:/Yavas:/children", false, [gate, asked](const FakeRequest&) {
            asked->store(true);
            gate->wait();
            return FakeResponse::json(200, Json{{"value", Json::array({Json{{"id", "v1"}, {"name", "eski.mp4"},
                                                                              {"size", 10}, {"file", Json{{"mimeType", "video/mp4"}}}}})}});
        });
        window->current_remote_dir = QStringLiteral("/Yavas");
        page()->_on_load_media_gallery(QStringLiteral("all"));
        // Signed out while the answer is on its way.
        QTRY_VERIFY_WITH_TIMEOUT(asked->load(), 20000);
        // The engine is signed out first and the window's signal sent after it, so whatever reacts
        // to the signal already finds no account.
        window->engine->logout();
        emit window->account_signed_out();
        // No events run between the signal and these checks, so the list and the table have to be
        // emptied directly in response to it.
        QVERIFY(window->_media_items.empty());
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(page()->lbl_media_meta->text(), meta);
        QCOMPARE(shown_picture().cacheKey(), picture);
        // The held answer carries one video. After it arrives the table must still be empty, which
        // shows that the running listing was dropped and not merely hidden.
        gate->open();
        settle();
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(window->_media_items.empty());

        // Nothing to act on afterwards: no menu.
        bool opened = false;
        ModalWatch watch(ModalWatch::Kind::popup, [&](QWidget* w) { opened = true; w->close(); });
        right_click(*table(), QPoint(5, 5));
        // Gives a menu opened from the event loop 30 ms to appear before its absence is trusted.
        QTest::qWait(30);
        QVERIFY(!opened);
    }

    // A new listing leaves no row chosen: the buttons never act on a record the preview does not show.
    void refill_clears_the_selection()
    {
        list_all(QStringLiteral("/Fotoğraflar/Doğum Günü"));
        select(QStringLiteral("DSC_0001.jpg"));
        settle();
        const QString meta = page()->lbl_media_meta->text();
        list_all(QStringLiteral("/Videolar"));
        // The row chosen in the first folder must not carry over by position to whatever record
        // now stands in that row.
        QCOMPARE(page()->selected_media_row(), -1);
        QCOMPARE(page()->lbl_media_meta->text(), meta);
        // A marker text, so that anything the open action writes to the status line would be
        // noticed.
        window->lbl_status->setText(QStringLiteral("önce"));
        // Called directly with no row chosen: it must return without a message or a worker,
        // although the preview still describes the earlier photo.
        page()->_on_open_selected_media();
        QCOMPARE(status(), QStringLiteral("önce"));
        QVERIFY(window->_active_workers.isEmpty());
    }
};

// Written by hand because the test object needs the server in its constructor, whereas QTEST_MAIN
// would create it without arguments.
int main(int argc, char** argv)
{
    return app_test::run_with_fake_graph<GalleryListingTest>(argc, argv, "VEV_GALLERY_LISTING_FAKE_SOCKETS");
}

#include "gallery_listing_test.moc"
