// What the gallery does with listed media against the fake Graph server serving the demo drive:
// open and play (stub players on PATH), downloads into the fixed and a chosen folder, share links,
// the context menu, the upload of media files and the backup of every listed medium.
#include "app/gallery/media_backup.h"
#include "app/gallery/media_transfers.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/app_support/fake_graph_reexec_p.h"
#include "tests/app_support/test_gate_p.h"
#include "tests/gallery/gallery_test_support_p.h"

#include <QClipboard>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

using namespace vev;
using namespace gallery_test;
using vev::fake::FakeDriveTree;
using vev::fake::FakeRequest;
using vev::fake::FakeResponse;
using Json = nlohmann::ordered_json;

namespace {

// Closes every message box that opens while it lives, and keeps their titles and texts.
class BoxCollector {
public:
    // Polls the active modal widget every 5 ms, because a box's exec() blocks the code that opened
    // it while timers still fire in the nested event loop. The box is recorded before close(), and
    // other modal widgets, such as the file dialog, are passed over.
    BoxCollector()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            boxes.push_back(Box{box->windowTitle(), box->text(), box->icon(), box->textFormat()});
            box->close();
        });
        timer_.start(5);
    }
    // In the order the boxes were closed.
    std::vector<Box> boxes;

private:
    // Declared after boxes, so it is destroyed first and its lambda cannot run against a dead
    // vector.
    QTimer timer_;
};

// A file that cannot be opened reads as empty, so callers compare with non-empty text to tell a
// missing file from a kept one.
QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Cases share one fake server but get a window each: init() resets the drive, local folders and
// log, cleanup() closes the window. A typical case calls list_all() to fill the table and select()
// to pick a row, acts through a button or the menu, then calls settle() before it checks files and
// final status.
class GalleryActionsTest : public QObject {
    Q_OBJECT

public:
    explicit GalleryActionsTest(fake::FakeGraphServer& fake) : server(fake) {}

private:
    // Borrowed from the runner and shared by the cases, so drive changes, faults and routes made
    // by one case have to be undone by the reset in init().
    fake::FakeGraphServer& server;
    std::unique_ptr<RozEdereZerodo> window;
    // The folder placed first on PATH; it holds the stub programs and the .args files they write.
    QString stubs;

    GalleryPage* page() const { return window->gallery_page; }
    QTableWidget* table() const { return page()->tbl_media; }
    QString status() const { return window->lbl_status->text(); }
    QString home() const { return QDir::homePath(); }
    // Runs the event loop until no worker is left, for at most 30 s. On a timeout the macro marks
    // the test failed and returns from this helper only, so the caller's next lines still run.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000); }

    // The folder is set before the click because the listing starts from the window's current
    // remote folder.
    void list_all(const QString& folder)
    {
        window->current_remote_dir = folder;
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_all_media")), Qt::LeftButton);
        settle();
    }
    // Table rows and _media_items share their index, which is how a row found by name gives its
    // item. The item is returned as a copy, so it stays valid when a later listing replaces the
    // vector. A missing name ends the whole run, since row -1 must not be used as an index.
    CloudItem select(const QString& name)
    {
        const int row = media_row(*window, name);
        if (row < 0)
            qFatal("not listed: %s", qPrintable(name));
        table()->selectRow(row);
        settle();  // the preview's fetch
        return window->_media_items[std::size_t(row)];
    }
    // A program on the private PATH that writes its arguments, one a line, beside itself.
    void stub(const QString& name)
    {
        const QString path = stubs + QLatin1Char('/') + name;
        // The arguments go to a temporary name first and mv then renames it within the same
        // folder, so args_of() cannot see a half-written file.
        QVERIFY(explorer_test::write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QString args_of(const QString& name)
    {
        const QString path = stubs + QLatin1Char('/') + name + QStringLiteral(".args");
        // On failure the macro executes a bare return, which a function returning QString cannot
        // contain, hence the void lambda. After a timeout the read below gives an empty string and
        // the caller's comparison fails as well.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 20000); }();
        return QString::fromUtf8(read_all(path));
    }
    // Opens the menu on a row and triggers the entry with that object name.
    void choose(int row, const QString& entry)
    {
        // The watch is set up before the right-click, because the callback has to act while the
        // menu is open. The action is looked up before close() and triggered after it, so a dialog
        // it opens does not compete with the popup. An unknown entry name triggers nothing and
        // shows only in the caller's later checks.
        ModalWatch menu(ModalWatch::Kind::popup, [&](QWidget* w) {
            QAction* chosen = w->findChild<QAction*>(entry);
            w->close();
            if (chosen)
                chosen->trigger();
        });
        right_click(*table(), row_point(*table(), row));
        QVERIFY(menu.fired());
    }
    // Counts logged requests whose path contains path_part anywhere, so "/children" matches the
    // children of whichever folder is addressed. Clear the log first to count a single step.
    std::size_t requests(const std::string& method, const std::string& path_part) const
    {
        std::size_t n = 0;
        for (const FakeRequest& r : server.requests())
            if (r.method == method && r.path.find(path_part) != std::string::npos)
                ++n;
        return n;
    }
    bool drive_has(const std::string& path)
    {
        // The lookup and the null test both happen inside the callback, so no pointer into the
        // drive's tree leaves it.
        return server.with_drive([&](FakeDriveTree& d) { return d.find_by_path(path) != nullptr; });
    }

private slots:
    void initTestCase()
    {
        stubs = home() + QStringLiteral("/stubs");
        QVERIFY(QDir().mkpath(stubs));
        // Only our stubs stand for players and the desktop's opener; the shell and mv stay reachable.
        qputenv("PATH", QFile::encodeName(stubs) + ":/usr/bin:/bin");
    }
    void init()
    {
        // The drive is reset and extended before the window opens, and the log is cleared last, so
        // requests made while opening do not count in a case.
        reset_demo_server(server);
        // The '&' and '<b>' in this name let menu_entries() check that neither is taken as a
        // shortcut mark or markup. The comma expression makes the lambda return 0 whatever
        // add_file() gives back.
        server.with_drive([](FakeDriveTree& d) { return d.add_file("/Fotoğraflar/Ali & Ayşe <b>.jpg", "resim"), 0; });
        // Also removes old .args files; otherwise args_of() would at once find the record of the
        // previous row.
        for (const QString& name : QDir(stubs).entryList(QDir::Files))
            QFile::remove(stubs + QLatin1Char('/') + name);
        // Downloads check that the folder they did not use is absent, so leftovers of earlier
        // cases have to go.
        for (const char* folder : {"Pictures", "Videos", "OneDrive_Vev_Yedek", "Seçilen"})
            QDir(home() + QLatin1Char('/') + QLatin1String(folder)).removeRecursively();
        open_gallery_window(window);
        window->current_local_dir = home();
        server.clear_log();
    }
    void cleanup() { close_gallery_window(window); }

    // The road strings must match the branches in open_roads(), where anything but "button" and
    // "double-click" takes the menu. The program column also decides which set of checks runs.
    void open_roads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("program");
        QTest::newRow("video, button: streamed to the player") << "Kedi oynuyor.mp4" << "button" << "mpv";
        QTest::newRow("video, double-click") << "Kedi oynuyor.mp4" << "double-click" << "mpv";
        QTest::newRow("video, menu") << "Kedi oynuyor.mp4" << "menu" << "mpv";
        QTest::newRow("photo, button: preview copy opened") << "Şirket logosu.png" << "button" << "xdg-open";
        QTest::newRow("photo, double-click") << "Şirket logosu.png" << "double-click" << "xdg-open";
    }

    // Button, double-click and the menu's first entry all open the selected row.
    void open_roads()
    {
        QFETCH(QString, name);
        QFETCH(QString, road);
        QFETCH(QString, program);
        // Both stubs are installed for each row, so a wrong choice of program would still hit a
        // stub and not a real one in /usr/bin.
        stub(QStringLiteral("mpv"));
        stub(QStringLiteral("xdg-open"));
        list_all(QStringLiteral("/"));
        const CloudItem item = select(name);
        const int row = media_row(*window, name);
        if (road == QStringLiteral("button")) {
            QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_p_open")), Qt::LeftButton);
        } else if (road == QStringLiteral("double-click")) {
            // A real double-click arrives as a press and release followed by the double-click
            // event, so both are sent. Afterwards the cell must not have an open editor: the
            // gesture opens the medium and does not edit its name.
            const QPoint at = row_point(*table(), row);
            QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, at);
            QVERIFY(!table()->isPersistentEditorOpen(table()->item(row, 0)));
        } else {
            choose(row, QStringLiteral("act_media_open"));
        }
        // Checked before settle(), because the finished worker replaces this text with its result.
        QCOMPARE(status(), QLatin1Char('\'') + name + QStringLiteral("' açılıyor / önbelleğe alınıyor..."));
        settle();
        const QString args = args_of(program);
        if (program == QStringLiteral("mpv")) {
            QCOMPARE(status(), QStringLiteral("✓ '") + name +
                                   QStringLiteral("' videosu mpv üzerinden doğrudan bulut akışı (stream) ile açıldı."));
            // The first argument "--" ends mpv's options, so the address after it cannot be read
            // as one. The stub writes one argument a line, hence the newline between them.
            QVERIFY2(args.startsWith(QStringLiteral("--\nhttp://127.0.0.1:")), qPrintable(args));
            QVERIFY2(args.contains(item.id), qPrintable(args));
        } else {
            QCOMPARE(status(), QStringLiteral("✓ '") + name + QStringLiteral("' sistem görüntüleyicisinde açıldı."));
            // trimmed() drops the newline printf adds. The single argument is then the local
            // copy's path, which must keep the medium's name and have its full size.
            const QString opened = args.trimmed();
            QVERIFY2(opened.endsWith(QLatin1Char('/') + name), qPrintable(opened));
            QCOMPARE(QFileInfo(opened).size(), item.size);
        }
    }

    // Each medium is tried by button and by menu, as both roads must end in the same folder.
    void download_to_fixed_folder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("from_menu");
        QTest::addColumn<QString>("folder");
        QTest::newRow("photo, button") << "Şirket logosu.png" << false << "Pictures";
        QTest::newRow("photo, menu") << "Şirket logosu.png" << true << "Pictures";
        QTest::newRow("video, button") << "Kedi oynuyor.mp4" << false << "Videos";
        QTest::newRow("video, menu") << "Kedi oynuyor.mp4" << true << "Videos";
    }

    // Photos land in ~/Pictures, everything else in ~/Videos, made when missing.
    void download_to_fixed_folder()
    {
        QFETCH(QString, name);
        QFETCH(bool, from_menu);
        QFETCH(QString, folder);
        list_all(QStringLiteral("/"));
        const CloudItem item = select(name);
        if (from_menu)
            choose(media_row(*window, name), QStringLiteral("act_media_dl"));
        else
            QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_p_dl")), Qt::LeftButton);
        // The start message has to be read before settle() lets the worker overwrite it.
        QCOMPARE(status(), QLatin1Char('\'') + name + QStringLiteral("' bilgisayara indiriliyor..."));
        settle();
        const QString target = home() + QLatin1Char('/') + folder + QLatin1Char('/') + name;
        QCOMPARE(QFileInfo(target).size(), item.size);
        QCOMPARE(status(), QStringLiteral("✓ '") + name + QStringLiteral("' (") + item.size_human() +
                               QStringLiteral(") bilgisayara indirildi:"));
        // init() removed both folders, so the other one existing now would mean the download chose
        // or created the wrong place.
        const QString other = folder == QStringLiteral("Pictures") ? QStringLiteral("Videos") : QStringLiteral("Pictures");
        QVERIFY(!QFileInfo::exists(home() + QLatin1Char('/') + other));
    }

    // The third entry asks for a folder in the explorer's local folder; a cancel starts nothing.
    void download_to_chosen_folder()
    {
        list_all(QStringLiteral("/"));
        const CloudItem item = select(QStringLiteral("Şirket logosu.png"));
        const int row = media_row(*window, item.name);
        {
            // The inner scope ends this watch before the second one is made, so the rejecting
            // callback cannot catch the next dialog.
            ModalWatch watch(ModalWatch::Kind::dialog, [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
            choose(row, QStringLiteral("act_media_dl_custom"));
            QVERIFY(watch.fired());
        }
        // No settle() before this line: waiting would hide a worker started in spite of the
        // cancel.
        QVERIFY(window->_active_workers.isEmpty());

        const QString chosen = home() + QStringLiteral("/Seçilen");
        QVERIFY(QDir().mkpath(chosen));
        QString title;
        QString start;
        ModalWatch watch(ModalWatch::Kind::dialog, [&](QWidget* w) {
            auto* picker = qobject_cast<QFileDialog*>(w);
            title = picker->windowTitle();
            start = picker->directory().absolutePath();
            picker->selectFile(chosen);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(picker, "accept");
        });
        choose(row, QStringLiteral("act_media_dl_custom"));
        QVERIFY(watch.fired());
        QCOMPARE(title, QStringLiteral("İndirilecek Yerel Klasörü Seçin"));
        // Canonical paths are compared so that a symbolic link in the home path does not make
        // equal folders look different.
        QCOMPARE(QFileInfo(start).canonicalFilePath(), QFileInfo(home()).canonicalFilePath());
        settle();
        QCOMPARE(QFileInfo(chosen + QLatin1Char('/') + item.name).size(), item.size);
    }

    // The fourth entry puts an anonymous view link on the clipboard and shows it.
    void share_link()
    {
        list_all(QStringLiteral("/"));
        const CloudItem item = select(QStringLiteral("Kedi oynuyor.mp4"));
        // A known old text proves that the link found later was put there by this action.
        QApplication::clipboard()->setText(QStringLiteral("önceki"));
        Box box;
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        choose(media_row(*window, item.name), QStringLiteral("act_media_share"));
        QCOMPARE(status(), QStringLiteral("'Kedi oynuyor.mp4' için paylaşım bağlantısı oluşturuluyor..."));
        QTRY_VERIFY_WITH_TIMEOUT(watch.fired(), 30000);
        // The expected link is built from the item's id, so a link made for another row would not
        // match.
        const QString link = QStringLiteral("https://1drv.ms/u/s!") + item.id;
        QCOMPARE(QApplication::clipboard()->text(), link);
        QCOMPARE(box.title, QStringLiteral("OneDrive Paylaşım Bağlantısı"));
        QCOMPARE(status(), QStringLiteral("✓ Paylaşım bağlantısı panoya kopyalandı: ") + link);
        QCOMPARE(requests("POST", "/createLink"), std::size_t(1));
    }

    // A right-click selects the row under it; its name is shown as typed; space below the rows keeps
    // the selected row's menu.
    void menu_entries()
    {
        list_all(QStringLiteral("/Fotoğraflar"));
        const QString name = QStringLiteral("Ali & Ayşe <b>.jpg");
        const int row = media_row(*window, name);
        QVERIFY(row >= 0);
        // Another row is selected first, so the right-click itself has to move the selection: for
        // row 0 that is row 1, otherwise row 0.
        table()->selectRow(row == 0 ? 1 : 0);
        settle();
        QStringList texts;
        QStringList names;
        int point_size = 0;
        QObject* parent = nullptr;
        ModalWatch watch(ModalWatch::Kind::popup, [&](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            for (QAction* a : menu->actions()) {
                // A separator becomes "---" in the list, so an unexpected one breaks the
                // comparison of texts.
                texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
                names << a->objectName();
            }
            point_size = menu->font().pointSize();
            parent = menu->parent();
            menu->close();
        });
        right_click(*table(), row_point(*table(), row));
        QVERIFY(watch.fired());
        QCOMPARE(page()->selected_media_row(), row);
        QVERIFY(page()->lbl_media_meta->text().startsWith(QStringLiteral("Ad: ") + name + QLatin1Char('\n')));
        // In a menu text a single '&' marks a shortcut letter and '&&' shows one '&', so "Ali &
        // Ayşe" has to arrive here as "Ali && Ayşe". The '<b>' stays as it is.
        QCOMPARE(texts, (QStringList{QStringLiteral("▸ 'Ali && Ayşe <b>.jpg' Aç / Oynat"),
                                     QStringLiteral("← Bilgisayarın Resimler/Videolar Klasörüne İndir"),
                                     QStringLiteral("↓ Farklı Klasöre Yedekle..."),
                                     QStringLiteral("✦ Paylaşım Bağlantısı Oluştur")}));
        QCOMPARE(names, (QStringList{QStringLiteral("act_media_open"), QStringLiteral("act_media_dl"),
                                     QStringLiteral("act_media_dl_custom"), QStringLiteral("act_media_share")}));
        QCOMPARE(point_size, 9);
        QCOMPARE(parent, static_cast<QObject*>(window.get()));
        settle();

        QString first;
        ModalWatch below(ModalWatch::Kind::popup, [&](QWidget* w) {
            first = qobject_cast<QMenu*>(w)->actions().first()->text();
            w->close();
        });
        // Three pixels above the viewport's lower edge, which with this short listing lies under
        // the last row.
        right_click(*table(), QPoint(5, table()->viewport()->height() - 3));
        QVERIFY(below.fired());
        QCOMPARE(first, QStringLiteral("▸ 'Ali && Ayşe <b>.jpg' Aç / Oynat"));
    }

    // The second row makes the server refuse one of the two files, to show that the other still
    // arrives.
    void upload_media_files_data()
    {
        QTest::addColumn<bool>("second_fails");
        QTest::newRow("both arrive") << false;
        QTest::newRow("one fails, one box") << true;
    }

    // The chosen files go up side by side into /Vev_Yedekler/Medya; the folders are looked up before
    // they are made, so a second upload finds them.
    void upload_media_files()
    {
        QFETCH(bool, second_fails);
        const QString pictures = home() + QStringLiteral("/Pictures");
        QVERIFY(QDir().mkpath(pictures));
        QVERIFY(explorer_test::write_file(pictures + QStringLiteral("/deniz.jpg"), "jpeg baytları"));
        QVERIFY(explorer_test::write_file(pictures + QStringLiteral("/şelale klip.mp4"), QByteArray(70000, 'v')));
        if (second_fails)
            server.add_fault({.method = "PUT", .path = "/v1.0/me/drive/root:/Vev_Yedekler/Medya/%C5%9Felale", .prefix = true,
                              .fault = fake::FakeFault::http(500)});

        // Presses the upload button and answers its file dialog. The callback copies the three
        // pointers, and they point to the caller's variables, which outlive both calls.
        auto run_dialog = [&](QString* caption, QString* start, QStringList* filters) {
            ModalWatch watch(ModalWatch::Kind::dialog, [=](QWidget* w) {
                auto* picker = qobject_cast<QFileDialog*>(w);
                *caption = picker->windowTitle();
                *start = picker->directory().absolutePath();
                *filters = picker->nameFilters();
                // Several files are given as the dialog's name field takes them: each name in
                // double quotes, separated by a space, relative to the folder shown.
                picker->selectFile(QStringLiteral("\"deniz.jpg\" \"şelale klip.mp4\""));
                QMetaObject::invokeMethod(picker, "accept");
            });
            QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_upload_media")), Qt::LeftButton);
            QVERIFY(watch.fired());
        };
        QString caption;
        QString start;
        QStringList filters;
        // Created before the first upload and alive through the second, so an error box cannot
        // stay open and block the waits. The file dialog is left alone because it is no message
        // box.
        BoxCollector collector;
        run_dialog(&caption, &start, &filters);
        QCOMPARE(caption, QStringLiteral("OneDrive'a Yüklenecek Fotoğraf ve Videoları Seçin"));
        QCOMPARE(start, pictures);
        QCOMPARE(filters, (QStringList{QStringLiteral("Medya Dosyaları (*.jpg *.jpeg *.png *.webp *.heic *.mp4 *.mkv "
                                                      "*.mov *.avi *.webm)"),
                                       QStringLiteral("Tüm Dosyalar (*)")}));
        settle();
        QVERIFY(drive_has("/Vev_Yedekler/Medya/deniz.jpg"));
        QCOMPARE(server.uploaded_sha1("/Vev_Yedekler/Medya/deniz.jpg"),
                 QCryptographicHash::hash("jpeg baytları", QCryptographicHash::Sha1).toHex().toStdString());
        QCOMPARE(drive_has("/Vev_Yedekler/Medya/şelale klip.mp4"), !second_fails);
        // Two creations, one for Vev_Yedekler and one for Medya inside it, although two files are
        // uploaded.
        QCOMPARE(requests("POST", "/children"), std::size_t(2));
        std::vector<std::string> upload_errors;
        for (const Box& b : collector.boxes)
            upload_errors.push_back(b.title.toStdString());
        // The whole list is compared, so a second box for the same failure would fail the case
        // too.
        QCOMPARE(upload_errors, second_fails ? std::vector<std::string>{"Yükleme Hatası"} : std::vector<std::string>{});

        // Again: the folders are found, none is made twice.
        server.clear_log();
        run_dialog(&caption, &start, &filters);
        settle();
        QCOMPARE(requests("POST", "/children"), std::size_t(0));
        // A " 1" at the end of the name would be the trace of a folder made again beside the
        // existing one.
        QVERIFY(!drive_has("/Vev_Yedekler/Medya 1"));
        QVERIFY(!drive_has("/Vev_Yedekler 1"));
    }

    void upload_dialog_cancelled()
    {
        ModalWatch watch(ModalWatch::Kind::dialog, [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_upload_media")), Qt::LeftButton);
        QVERIFY(watch.fired());
        // Both checks follow the cancel directly: no worker may be waiting, and the log cleared in
        // init() must still be empty.
        QVERIFY(window->_active_workers.isEmpty());
        QCOMPARE(server.request_count(), std::size_t(0));
    }

    // Every listed medium into ~/OneDrive_Vev_Yedek/Medya_Yedek with a report before each; a failure
    // in the middle is only left out of the count and keeps the copy that was there.
    void backup_all_media()
    {
        list_all(QStringLiteral("/Fotoğraflar/Ekran Görüntüleri"));
        // A copy, so the expected names and sizes do not depend on what the window lists later.
        const std::vector<CloudItem> items = window->_media_items;
        QCOMPARE(items.size(), std::size_t(8));
        const QString dest = home() + QStringLiteral("/OneDrive_Vev_Yedek/Medya_Yedek");
        QVERIFY(QDir().mkpath(dest));
        const CloudItem& failing = items[3];
        // An older copy under the failing item's name shows whether a broken download overwrites
        // or removes it.
        QVERIFY(explorer_test::write_file(dest + QLatin1Char('/') + failing.name, "önceki kopya"));
        // The path carries the item's id, so only this one download breaks off and the other seven
        // go through.
        server.add_fault({.method = "GET", .path = "/download/" + failing.id.toStdString(),
                          .fault = fake::FakeFault::cut_short(), .listener = 1});

        std::vector<int> bar;
        // valueChanged fires only when the value differs from the last one, so a repeated report
        // would not appear in bar.
        connect(window->progress_bar, &QProgressBar::valueChanged, this, [&bar](int v) { bar.push_back(v); });
        Box box;
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_backup_all_media")), Qt::LeftButton);
        QVERIFY(window->progress_bar->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(watch.fired(), 30000);
        const QString summary = QStringLiteral("Toplam 7/8 fotoğraf ve video '") + dest +
                                QStringLiteral("' klasörüne yedeklendi.");
        QCOMPARE(box.title, QStringLiteral("Medya Yedekleme Tamamlandı"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.text, summary);
        QCOMPARE(status(), QStringLiteral("✓ ") + summary);
        // After the starting 5, the report before item i is i * 100 / 8 rounded down: 0, 12 (from
        // 12.5), 25, 37 and so on to 87, with 100 at the end. The failed fourth item does not stop
        // the steps.
        QCOMPARE(bar, (std::vector<int>{5, 0, 12, 25, 37, 50, 62, 75, 87, 100}));
        for (const CloudItem& it : items) {
            const explorer_test::CaseTrace trace(it.name);
            if (it.id == failing.id)
                QCOMPARE(read_all(dest + QLatin1Char('/') + it.name), QByteArray("önceki kopya"));
            else
                QCOMPARE(QFileInfo(dest + QLatin1Char('/') + it.name).size(), it.size);
        }
        // Seven new files and the kept old copy make eight; hidden files are counted so that a
        // temporary file with a leading dot would show.
        QCOMPARE(QDir(dest).entryList(QDir::Files | QDir::Hidden).size(), 8);  // no temp file left
        int ok = 0;
        int failed = 0;
        for (const TransferRecord& r : OneDriveEngine::load_transfer_history()) {
            // The history may hold transfers of other cases, so only the names from this folder
            // are counted.
            if (!r.filename.startsWith(QStringLiteral("Ekran görüntüsü ")))
                continue;
            QCOMPARE(r.direction, QStringLiteral("↓ İndirme"));
            ok += r.status == QStringLiteral("Başarılı");
            failed += r.status == QStringLiteral("Hata");
        }
        QCOMPARE(ok, 7);
        QCOMPARE(failed, 1);
    }

    // The worker side alone: the reports before each item, and two items of one name leave the later.
    void backup_reports_and_same_names()
    {
        server.with_drive([](FakeDriveTree& d) {
            d.add_file("/A/kopya.jpg", "birinci");
            d.add_file("/B/kopya.jpg", "ikinci");
            d.add_file("/B/klip.mp4", "v");
            d.add_file("/A/ekran.png", "p");
            return 0;
        });
        std::vector<CloudItem> items;
        for (const char* folder : {"/A", "/B"}) {
            const Result<std::vector<CloudItem>> listed = window->engine->list_folder(QLatin1String(folder));
            QVERIFY(listed.ok());
            for (const CloudItem& it : listed.value())
                items.push_back(it);
        }
        // Sorting by path fixes the order whatever the server returned, and places /B/kopya.jpg
        // after /A/kopya.jpg.
        std::sort(items.begin(), items.end(), [](const CloudItem& a, const CloudItem& b) { return a.path < b.path; });
        // /A/ekran.png, /A/kopya.jpg, /B/klip.mp4, /B/kopya.jpg
        const QString dest = home() + QStringLiteral("/yedek");
        std::vector<std::pair<int, QString>> reports;
        // Called directly on the test's thread, so the reports can be collected without a lock and
        // are complete on return.
        const MessageResult res = gallery::backup_media_items(
            *window->engine, items, dest, [&](int pct, const QString& msg) { reports.emplace_back(pct, msg); });
        QVERIFY(res.ok());
        QCOMPARE(res.value(), QStringLiteral("Toplam 4/4 fotoğraf ve video '") + dest +
                                  QStringLiteral("' klasörüne yedeklendi."));
        // The number is the count of finished items in percent, index * 100 / 4, while the text
        // counts from 1. So the last report is 75, and 100 is not reported from here.
        const std::vector<std::pair<int, QString>> expected = {
            {0, QStringLiteral("Medya yedekleniyor (1/4): ekran.png")},
            {25, QStringLiteral("Medya yedekleniyor (2/4): kopya.jpg")},
            {50, QStringLiteral("Medya yedekleniyor (3/4): klip.mp4")},
            {75, QStringLiteral("Medya yedekleniyor (4/4): kopya.jpg")}};
        QCOMPARE(reports, expected);
        QCOMPARE(read_all(dest + QStringLiteral("/kopya.jpg")), QByteArray("ikinci"));
        // Four items were copied, but the two named kopya.jpg share one target, which leaves three
        // files although the summary says 4/4.
        QCOMPARE(QDir(dest).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // A file where the folder belongs: a warning, no run. A second press during a run starts nothing,
    // and a new listing meanwhile does not change what the run takes.
    void backup_refusals()
    {
        list_all(QStringLiteral("/Fotoğraflar/Ekran Görüntüleri"));
        // A plain file takes the name of the parent folder, so Medya_Yedek cannot be created
        // beneath it.
        QVERIFY(explorer_test::write_file(home() + QStringLiteral("/OneDrive_Vev_Yedek"), "dosya"));
        {
            Box box;
            ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
            QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_backup_all_media")), Qt::LeftButton);
            QVERIFY(watch.fired());
            QCOMPARE(box.title, QStringLiteral("Medya Yedekleme Hatası"));
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.text, QStringLiteral("Yedek klasörü oluşturulamadı: ") + home() +
                                   QStringLiteral("/OneDrive_Vev_Yedek/Medya_Yedek"));
            QVERIFY(window->_active_workers.isEmpty());
        }
        QVERIFY(QFile::remove(home() + QStringLiteral("/OneDrive_Vev_Yedek")));

        // Shared ownership, because the route's handler keeps its copy of the gate in the server
        // after this function's variable is gone.
        auto gate = std::make_shared<app_test::Gate>();
        // Downloads wait here until the gate opens, which holds the backup in progress for the
        // checks below. Each then gets 503, so no file arrives.
        server.add_route("GET", "/download/", true, [gate](const FakeRequest&) {
            gate->wait();
            return FakeResponse::text(503, "meşgul");
        }, 1);
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_backup_all_media")), Qt::LeftButton);
        QCOMPARE(window->_active_workers.size(), 1);
        QVERIFY(page()->transfers->backup_running());
        QTest::mouseClick(child<QPushButton>(*page(), QStringLiteral("btn_backup_all_media")), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("ℹ Medya yedeklemesi zaten sürüyor; bitmesini bekleyin."));
        // Still one worker: the second press changed only the status text.
        QCOMPARE(window->_active_workers.size(), 1);
        window->current_remote_dir = QStringLiteral("/Videolar");
        page()->_on_load_media_gallery(QStringLiteral("video"));
        // Waits for the new table and not with settle(), because the held backup keeps
        // _active_workers from emptying until the gate opens.
        QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 5, 20000);

        Box box;
        // The watch has to stand before the gate opens, since the run may finish and show its box
        // soon after.
        ModalWatch watch(ModalWatch::Kind::dialog, read_box(box));
        gate->open();
        QTRY_VERIFY_WITH_TIMEOUT(watch.fired(), 30000);
        // Nothing arrived, yet the run reports as done, with the count of the list it started with.
        QCOMPARE(box.text, QStringLiteral("Toplam 0/8 fotoğraf ve video '") + home() +
                               QStringLiteral("/OneDrive_Vev_Yedek/Medya_Yedek' klasörüne yedeklendi."));
        QVERIFY(status().startsWith(QStringLiteral("✓ Toplam 0/8 ")));
        settle();
        // Checked after settle(), once the worker is gone; the flag must be down again, or later
        // presses would be refused.
        QVERIFY(!page()->transfers->backup_running());
    }
};

int main(int argc, char** argv)
{
    // The runner supplies the fake server that the test class takes by reference in its
    // constructor.
    return app_test::run_with_fake_graph<GalleryActionsTest>(argc, argv, "VEV_GALLERY_ACTIONS_FAKE_SOCKETS");
}

#include "gallery_actions_test.moc"
