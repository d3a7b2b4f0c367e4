// The local pane: navigation, the listing's order and row form, failures, the context menu and its entries.
#include "app/explorer/explorer_page.h"
#include "app/explorer/local_pane.h"
#include "tests/explorer/explorer_test_support_p.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace vev;
using namespace explorer_test;

namespace {

// The target is stored as given and need not exist, which is what lets the tests build broken
// links and a link to itself. It fails if the link's own name is already taken.
bool make_link(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Sets access and modification time alike, in whole seconds since the epoch.
bool set_mtime(const QString& path, qint64 seconds)
{
    struct utimbuf times {};
    times.actime = times.modtime = time_t(seconds);
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

}  // namespace

// Each test function, and each data row, gets a fresh scratch folder and a fresh window. The
// working folder and PATH belong to the whole process, so init saves them and cleanup puts them
// back; a test may change both without restoring them.
class ExplorerLocalTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RozEdereZerodo> window;
    std::unique_ptr<QTemporaryDir> scratch;
    QString root;  // canonical path of the scratch folder
    QString saved_cwd;
    QByteArray saved_path;

    LocalPane* pane() const { return window->explorer_page->local_pane; }
    QTableWidget* table() const { return pane()->tbl_local; }
    QString status() const { return window->lbl_status->text(); }
    // Joins by text only: the entry need not exist, and a name with slashes gives a nested path.
    QString in_root(const QString& name) const { return root + QLatin1Char('/') + name; }

    // The mixed fixture: mixed case, Turkish, dot names, markup, a link to a folder and a broken link.
    QString make_mixed_folder()
    {
        // Builds the folder and returns its path without listing it; the caller navigates when it
        // is ready. Several tests use fixed row numbers in this listing, so a file added here can
        // shift them: alpha.txt is row 4 and the name with markup is row 3.
        const QString dir = in_root(QStringLiteral("karisik"));
        QDir d;
        for (const char* sub : {"beta", "Alpha", ".gizli_klasor"})
            d.mkpath(dir + QLatin1Char('/') + QString::fromUtf8(sub));
        const std::pair<const char*, QByteArray> files[] = {
            {"alpha.txt", "a"},          {"Beta.txt", "b"},        {".gizli", "x"},
            {"Çilek.txt", "c"},          {"ılık.md", "d"},          {"zebra.txt", "z"},
            {"photo.JPG", "p"},          {"song.mp3", "s"},         {"bos.bin", ""},
            {"kb.bin", QByteArray(1024, 'k')}, {"<b>kalın & co.txt", "m"}, {"video.mkv", "v"},
        };
        for (const auto& [name, bytes] : files)
            write_file(dir + QLatin1Char('/') + QString::fromUtf8(name), bytes);
        // A link to a folder must be listed among the folders. The next one points at a name that
        // is not created, so it has a photo's ending but no size or date to show.
        make_link(dir + QStringLiteral("/Alpha"), dir + QStringLiteral("/bağ_klasör"));
        make_link(dir + QStringLiteral("/yok_artik"), dir + QStringLiteral("/kırık.png"));
        return dir;
    }

private slots:
    void init()
    {
        scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch->isValid());
        // The pane resolves links in the paths it shows, so expected paths are built from the
        // resolved root; a temporary folder reached through a link would fail the comparisons
        // otherwise.
        root = QFileInfo(scratch->path()).canonicalFilePath();
        saved_cwd = QDir::currentPath();
        saved_path = qgetenv("PATH");
        window = std::make_unique<RozEdereZerodo>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        // The working folder may be inside the scratch folder, so it is left before that folder is
        // removed.
        QDir::setCurrent(saved_cwd);
        qputenv("PATH", saved_path);
        // Workers have to end before the window goes, and the window goes before the folder it is
        // showing.
        QTRY_VERIFY(!window->workers_still_running());
        window.reset();
        scratch.reset();
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");  // "" when the target is refused
        QTest::addColumn<QString>("refused_as");
        // $R: the fixture root (also the working folder), $H: the home folder.
        QTest::newRow("tilde") << "~" << "$H" << "";
        QTest::newRow("tilde slash") << "~/" << "$H" << "";
        // Relative names are read from the working folder, which the test sets to the fixture
        // root.
        QTest::newRow("relative") << "dir" << "$R/dir" << "";
        QTest::newRow("empty is the working folder") << "" << "$R" << "";
        QTest::newRow("dot") << "." << "$R" << "";
        QTest::newRow("trailing slash") << "dir/sub/" << "$R/dir/sub" << "";
        QTest::newRow("doubled slashes") << "$R//dir///sub" << "$R/dir/sub" << "";
        QTest::newRow("dot-dot") << "dir/../dir/sub" << "$R/dir/sub" << "";
        QTest::newRow("link resolved") << "$R/bag" << "$R/dir/sub" << "";
        // bag points at dir/sub, so its parent on disk is dir. Folding the text alone would drop
        // "bag" and give the fixture root.
        QTest::newRow("dot-dot after a link is physical") << "bag/.." << "$R/dir" << "";
        QTest::newRow("root") << "/" << "/" << "";
        // A file exists but cannot be entered, so it is refused with the same message as a missing
        // folder.
        QTest::newRow("a file") << "dosya.txt" << "" << "$R/dosya.txt";
        QTest::newRow("a file with a slash") << "dosya.txt/" << "" << "$R/dosya.txt";
        // Nothing on disk can be followed here, so ".." just cancels "alt" and the message names
        // yok.
        QTest::newRow("missing, resolved lexically") << "yok/alt/.." << "" << "$R/yok";
        QTest::newRow("missing under home") << "~/yok" << "" << "$H/yok";
        QTest::newRow("link loop") << "dongu" << "" << "$R/dongu";
        QTest::newRow("broken link") << "kirik" << "" << "$R/kirik";
    }

    void navigation()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QFETCH(QString, refused_as);
        // The fixture is built again for each data row, because init has just made a new, empty
        // scratch folder.
        QDir().mkpath(in_root(QStringLiteral("dir/sub")));
        write_file(in_root(QStringLiteral("dosya.txt")), "x");
        make_link(in_root(QStringLiteral("dir/sub")), in_root(QStringLiteral("bag")));
        // The link names itself, so resolving it finds no end and the folder has to be refused,
        // not followed forever.
        make_link(in_root(QStringLiteral("dongu")), in_root(QStringLiteral("dongu")));
        make_link(in_root(QStringLiteral("hic")), in_root(QStringLiteral("kirik")));
        QVERIFY(QDir::setCurrent(root));
        const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
        // Takes its argument by value, since replace changes the string in place and the fetched
        // text is still needed.
        auto expand = [&](QString s) { return s.replace(QStringLiteral("$R"), root).replace(QStringLiteral("$H"), home); };
        given = expand(given);

        // Start from a listed folder, so a refusal can be seen to change nothing.
        pane()->_navigate_local(in_root(QStringLiteral("dir")));
        QCOMPARE(window->current_local_dir, in_root(QStringLiteral("dir")));
        const QStringList entries_before = window->_local_entries;
        // One entry is enough to tell the old listing from an emptied one.
        QCOMPARE(entries_before, QStringList{in_root(QStringLiteral("dir/sub"))});
        // Any text would do; it only has to differ from what a refusal writes, so that a silent
        // success can be told apart.
        window->lbl_status->setText(QStringLiteral("önce"));

        pane()->_navigate_local(given);
        // Which half runs depends on the data row: an empty "shown" column means that the path
        // must be refused and the folder, the field and the listing left alone.
        if (!shown.isEmpty()) {
            QCOMPARE(window->current_local_dir, expand(shown));
            QCOMPARE(pane()->inp_local_path->text(), expand(shown));
            QCOMPARE(status(), QStringLiteral("önce"));  // a listing writes no status text
        } else {
            QCOMPARE(status(), QStringLiteral("⚠ Klasör bulunamadı: ") + expand(refused_as));
            QCOMPARE(window->current_local_dir, in_root(QStringLiteral("dir")));
            QCOMPARE(pane()->inp_local_path->text(), in_root(QStringLiteral("dir")));
            QCOMPARE(window->_local_entries, entries_before);
            QCOMPARE(table()->rowCount(), 1);
        }
    }

    // The path field hands its text as typed, Enter included; the up button stops at the root.
    void path_field_and_up()
    {
        QDir().mkpath(in_root(QStringLiteral("a/b")));
        QVERIFY(QDir::setCurrent(root));
        // The relative text with its slash at the end must come out as the absolute path of b.
        pane()->inp_local_path->setText(QStringLiteral("a/b/"));
        QTest::keyClick(pane()->inp_local_path, Qt::Key_Return);
        QCOMPARE(window->current_local_dir, in_root(QStringLiteral("a/b")));

        auto* up = child<QPushButton>(*pane(), QStringLiteral("btn_local_up"));
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(window->current_local_dir, in_root(QStringLiteral("a")));
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(window->current_local_dir, root);

        pane()->_navigate_local(QStringLiteral("/"));
        window->lbl_status->setText(QStringLiteral("önce"));
        const QStringList entries = window->_local_entries;
        // The root has no parent, so the click must change neither the folder nor the listing and
        // must not be reported as an error.
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(window->current_local_dir, QStringLiteral("/"));
        QCOMPARE(window->_local_entries, entries);
        QCOMPARE(status(), QStringLiteral("önce"));
    }

    void mixed_folder_order_and_rows()
    {
        const QString dir = make_mixed_folder();
        // Built in local time, and the listing shows local time too, so the expected text does not
        // depend on the machine's time zone.
        const qint64 when = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)).toSecsSinceEpoch();
        QVERIFY(set_mtime(dir + QStringLiteral("/kb.bin"), when));
        window->lbl_status->setText(QStringLiteral("önce"));
        pane()->_navigate_local(dir);

        struct Row {
            const char* name;
            const char* cell0;
            const char* kind;
            const char* colour;
            const char* size;  // nullptr: only checked not to be "—"
        };
        // Folders (the link to one too) first, then by lower-cased code point: "<" before letters,
        // "ç" and "ı" after "z"; dot names are left out.
        const Row rows[] = {
            {"Alpha", "▸ Alpha", "Klasör", "#34D399", "Klasör"},
            {"bağ_klasör", "▸ bağ_klasör", "Klasör", "#34D399", "Klasör"},
            {"beta", "▸ beta", "Klasör", "#34D399", "Klasör"},
            {"<b>kalın & co.txt", "• <b>kalın & co.txt", "Belge", "#6CB4FF", "1 B"},
            {"alpha.txt", "• alpha.txt", "Belge", "#6CB4FF", "1 B"},
            {"Beta.txt", "• Beta.txt", "Belge", "#6CB4FF", "1 B"},
            {"bos.bin", "• bos.bin", "Dosya", "#EAEAEA", "0 B"},
            {"kb.bin", "• kb.bin", "Dosya", "#EAEAEA", "1.0 KB"},
            {"kırık.png", "◈ kırık.png", "Fotoğraf", "#A78BFA", "—"},
            {"photo.JPG", "◈ photo.JPG", "Fotoğraf", "#A78BFA", "1 B"},
            {"song.mp3", "• song.mp3", "Ses", "#EAEAEA", "1 B"},
            {"video.mkv", "◈ video.mkv", "Video", "#FBBF24", "1 B"},
            {"zebra.txt", "• zebra.txt", "Belge", "#6CB4FF", "1 B"},
            {"Çilek.txt", "• Çilek.txt", "Belge", "#6CB4FF", "1 B"},
            {"ılık.md", "• ılık.md", "Belge", "#6CB4FF", "1 B"},
        };
        // Fifteen rows: two folders and the link to one, eleven plain files, and the broken link.
        // The dot folder and the dot file are the two entries left out.
        const int count = int(std::size(rows));
        QCOMPARE(table()->rowCount(), count);
        // The path list runs parallel to the table: entry r is the full path behind row r.
        // Selection, the menu and the double click depend on that pairing.
        QCOMPARE(window->_local_entries.size(), count);
        const QRegularExpression date_form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"));
        for (int r = 0; r < count; ++r) {
            const Row& row = rows[r];
            const QString name = QString::fromUtf8(row.name);
            // On a failure the whole first column is printed, since a wrong order is hard to read
            // from one cell.
            QVERIFY2(cell(*table(), r, 0) == QString::fromUtf8(row.cell0), qPrintable(rows_of(*table()).join(" / ")));
            QCOMPARE(window->_local_entries.at(r), dir + QLatin1Char('/') + name);
            QCOMPARE(cell(*table(), r, 1), QString::fromUtf8(row.kind));
            QCOMPARE(colour(*table(), r, 1), QLatin1String(row.colour));
            // Sizes step at 1024: one byte shows as "1 B", and the 1024 bytes of kb.bin as "1.0
            // KB".
            QCOMPARE(cell(*table(), r, 2), QString::fromUtf8(row.size));
            const QString date = cell(*table(), r, 3);
            // The broken link has no target to ask for a time, so its date is a dash just like its
            // size.
            if (QString::fromUtf8(row.size) == QStringLiteral("—"))
                QCOMPARE(date, QStringLiteral("—"));
            else
                QVERIFY2(date_form.match(date).hasMatch(), qPrintable(date));
            // Only the kind cell has a colour; no cell has a tool tip.
            for (int c = 0; c < 4; ++c) {
                QVERIFY(table()->item(r, c)->toolTip().isEmpty());
                // An empty variant means that no colour was set and the view's default applies.
                if (c != 1)
                    QCOMPARE(table()->item(r, c)->data(Qt::ForegroundRole), QVariant());
            }
        }
        // Row 7 is kb.bin, whose time was set above; the 30 seconds are cut off, not rounded up.
        QCOMPARE(cell(*table(), 7, 3), QStringLiteral("2024-03-05 14:07"));
        QCOMPARE(status(), QStringLiteral("önce"));
        QCOMPARE(table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    }

    void equal_keys_keep_the_folder_order()
    {
        // All four names become "ab" in lower case, so the sort key cannot separate them. A sort
        // that is not stable could shuffle them.
        const QString dir = in_root(QStringLiteral("esit"));
        QDir().mkpath(dir);
        for (const char* name : {"ab", "AB", "Ab", "aB"})
            write_file(dir + QLatin1Char('/') + QLatin1String(name), "x");
        // The file system's own order, as a plain directory read gives it.
        QStringList fs_order;
        // Unsorted makes QDir pass on the order of the directory read, which is the order the ties
        // must keep.
        for (const QString& n : QDir(dir).entryList(QDir::Files, QDir::Unsorted))
            fs_order << n;
        pane()->_navigate_local(dir);
        QStringList shown;
        // The first two characters are the mark and a space: "• ab" becomes "ab".
        for (int r = 0; r < table()->rowCount(); ++r)
            shown << cell(*table(), r, 0).mid(2);
        QCOMPARE(shown, fs_order);
    }

    void empty_and_dot_only_folders()
    {
        const QString dir = in_root(QStringLiteral("noktalar"));
        QDir().mkpath(dir + QStringLiteral("/.git"));
        write_file(dir + QStringLiteral("/.profile"), "x");
        // A full folder is listed first, so the empty result below has to come from clearing old
        // rows.
        pane()->_navigate_local(make_mixed_folder());
        QVERIFY(table()->rowCount() > 0);
        window->lbl_status->setText(QStringLiteral("önce"));
        pane()->_navigate_local(dir);
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(window->_local_entries.isEmpty());
        QCOMPARE(status(), QStringLiteral("önce"));
    }

    // A folder that cannot be listed (vanished since it was shown, or unreadable): the listing fails whole
    // and the rows on screen, the paths behind them included, stay as they were. Root reads every folder,
    // so as root the check runs again as an unprivileged user.
    void unreadable_folder_keeps_the_previous_rows()
    {
        const QString dir = make_mixed_folder();
        pane()->_navigate_local(dir);
        // The selected row is part of what a failed listing must leave alone; it is checked
        // through currentRow below.
        table()->selectRow(2);
        const QStringList entries = window->_local_entries;
        const QStringList rows = rows_of(*table());
        // Guards the comparisons that follow, which would mean little between two empty lists.
        QVERIFY(rows.size() > 5);

        const QString moved = in_root(QStringLiteral("tasindi"));
        // The window still holds the old path after the rename, so the refresh asks for a folder
        // that no longer exists.
        QVERIFY(QDir().rename(dir, moved));
        pane()->_refresh_local_files();
        QCOMPARE(status(), QStringLiteral("⚠ Yerel klasör okunamadı: No such file or directory: '") + dir +
                               QStringLiteral("'"));
        QCOMPARE(window->_local_entries, entries);
        QCOMPARE(rows_of(*table()), rows);
        QCOMPARE(table()->currentRow(), 2);
        QVERIFY(QDir().rename(moved, dir));

        // The child process has another user id, so it passes this branch and goes on to the
        // permission check instead of starting a child in turn.
        if (::geteuid() == 0) {
            run_unprivileged(QStringLiteral("unreadable_folder_keeps_the_previous_rows"));
            return;
        }
        const QString locked = in_root(QStringLiteral("kilitli"));
        QVERIFY(QDir().mkpath(locked));
        // Mode 0 takes away every permission. It is set back right after the navigation and before
        // the checks, which may return early, so the scratch folder can still be removed.
        QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0) == 0);
        pane()->_navigate_local(locked);
        ::chmod(QFile::encodeName(locked).constData(), 0700);
        QCOMPARE(status(), QStringLiteral("⚠ Yerel klasör okunamadı: Permission denied: '") + locked + QStringLiteral("'"));
        // Unlike a refused path, this folder exists, so the window moves on to it although the
        // rows are still those of the folder before.
        QCOMPARE(window->current_local_dir, locked);
        QCOMPARE(pane()->inp_local_path->text(), locked);
        QCOMPARE(window->_local_entries, entries);
        QCOMPARE(rows_of(*table()), rows);
    }

    // A refill after a change on disk keeps the highlight on the entry the user picked, not on its old
    // row number; a picked entry that is gone leaves nothing selected.
    void refill_follows_the_selected_entry()
    {
        const QString dir = make_mixed_folder();
        pane()->_navigate_local(dir);
        const QString picked = dir + QStringLiteral("/song.mp3");
        // The index in the path list serves as the row number because the two run in parallel.
        table()->selectRow(int(window->_local_entries.indexOf(picked)));
        // The new folder becomes row 0, so song.mp3 moves from row 10 to row 11. A highlight kept
        // by number would end up on photo.JPG.
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/0_yeni_klasor")));  // sorts first: every row moves down
        pane()->_refresh_local_files();
        QCOMPARE(window->_local_entries.at(table()->currentRow()), picked);
        QCOMPARE(table()->selectionModel()->selectedRows().size(), 1);

        QVERIFY(QFile::remove(picked));
        pane()->_refresh_local_files();
        QVERIFY(table()->selectionModel()->selectedRows().isEmpty());
        // Row -1 means no current row at all; otherwise an action on the current row could hit a
        // neighbour of the deleted file.
        QCOMPARE(table()->currentRow(), -1);
    }

    // The start folder may be a file: the window opens all the same, with an empty table.
    void start_folder_that_is_a_file()
    {
        // The start folder is taken from the settings while a window is built, so the one from
        // init has to be replaced after the file is written.
        window.reset();
        const QString file = in_root(QStringLiteral("baslangic.txt"));
        write_file(file, "x");
        QDir().mkpath(QDir::homePath() + QStringLiteral("/.config/rer-uduru"));
        // The path is pasted into the JSON unescaped, which works as long as it has no quote or
        // backslash in it.
        write_file(QDir::homePath() + QStringLiteral("/.config/rer-uduru/settings.json"),
                   "{\"default_local_dir\": \"" + QFile::encodeName(file) + "\"}");
        window = std::make_unique<RozEdereZerodo>();
        // Removed as soon as the window has been built, so the windows of later tests start from
        // the default again.
        QFile::remove(QDir::homePath() + QStringLiteral("/.config/rer-uduru/settings.json"));
        QCOMPARE(window->current_local_dir, file);
        QCOMPARE(pane()->inp_local_path->text(), file);
        QCOMPARE(table()->rowCount(), 0);
        // The window keeps the file as its current path and tells the reason in the status line.
        QCOMPARE(status(), QStringLiteral("⚠ Yerel klasör okunamadı: Not a directory: '") + file + QStringLiteral("'"));
    }

    // A large folder fills in one pass, sorted, every row complete.
    void ten_thousand_entries()
    {
        const QString dir = in_root(QStringLiteral("buyuk"));
        QDir().mkpath(dir);
        // Created from the highest number down, so creation order is no help and the order shown
        // must come from sorting.
        for (int i = 9999; i >= 0; --i) {
            // Padded to five digits so that text order equals number order: 42 becomes f00042.txt
            // and stands before f00100.txt.
            QString name = QString::number(i).rightJustified(5, QLatin1Char('0'));
            write_file(dir + QStringLiteral("/f") + name + QStringLiteral(".txt"), QByteArray());
        }
        QDir().mkpath(dir + QStringLiteral("/zz_klasor"));
        pane()->_navigate_local(dir);
        // Ten thousand files and one folder; the folder comes first although its name starts with
        // "zz".
        QCOMPARE(table()->rowCount(), 10001);
        QCOMPARE(cell(*table(), 0, 0), QStringLiteral("▸ zz_klasor"));
        QCOMPARE(cell(*table(), 1, 0), QStringLiteral("• f00000.txt"));
        QCOMPARE(cell(*table(), 10000, 0), QStringLiteral("• f09999.txt"));
        QCOMPARE(cell(*table(), 10000, 2), QStringLiteral("0 B"));
        // A fill may switch repainting off for speed, but has to leave it on when it returns.
        QVERIFY(table()->updatesEnabled());

        // A smaller listing afterwards drops the rows beyond it.
        pane()->_navigate_local(dir + QStringLiteral("/zz_klasor"));
        QCOMPARE(table()->rowCount(), 0);
    }

    void context_menu_entries()
    {
        const QString dir = make_mixed_folder();
        pane()->_navigate_local(dir);
        window->current_remote_dir = QStringLiteral("/");
        const int row = 3;  // "<b>kalın & co.txt", not selected yet
        // The row must start out unselected, or the checks at the end would not show that the
        // right click selects it.
        QVERIFY(!table()->selectionModel()->isRowSelected(row, QModelIndex()));
        QStringList texts;
        QStringList names;
        int font_size = 0;
        QObject* parent = nullptr;
        // The menu is read from inside the callback, while it is open, and the findings are copied
        // out, because the checks below run after it has closed.
        ModalWatch watch(ModalWatch::Kind::popup, [&](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            for (QAction* a : menu->actions()) {
                texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
                names << a->objectName();
                QVERIFY(a->isEnabled() && a->isVisible() && !a->isCheckable());
            }
            font_size = menu->font().pointSize();
            parent = menu->parent();
            menu->close();
        });
        right_click(*table(), row_point(*table(), row));
        QVERIFY(watch.fired());
        // The '&' of the name is doubled so the menu shows it.
        const QStringList expected = {
            QStringLiteral("→ '<b>kalın && co.txt' Öğesini OneDrive'a Yükle (/)"),
            QStringLiteral("✦ '<b>kalın && co.txt' Öğesini OneDrive '/Vev_Yedekler' Klasörüne Yedekle"),
            QStringLiteral("---"),
            QStringLiteral("▸ Bilgisayarda Aç / Görüntüle"),
            QStringLiteral("⊕ Burada Yeni Yerel Klasör Oluştur"),
            QStringLiteral("◈ Dosya Yolunu Kopyala"),
        };
        QCOMPARE(texts, expected);
        // The separator has no object name, hence the empty string in third place. The other tests
        // choose entries by these names, so renaming one breaks them.
        QCOMPARE(names, (QStringList{QStringLiteral("act_up"), QStringLiteral("act_backup"), QString(),
                                     QStringLiteral("act_open"), QStringLiteral("act_mkdir"), QStringLiteral("act_copy")}));
        QCOMPARE(font_size, 9);
        // The window is the parent, not the table, so the menu takes its style from the window.
        QCOMPARE(parent, window.get());
        QCOMPARE(table()->currentRow(), row);
        QVERIFY(table()->selectionModel()->isRowSelected(row, QModelIndex()));
    }

    // The empty area below the rows opens the menu of the current row; with no rows no menu opens.
    void context_menu_on_the_empty_area()
    {
        const QString dir = in_root(QStringLiteral("az"));  // few rows, so empty space below them
        QDir().mkpath(dir + QStringLiteral("/Alpha"));
        write_file(dir + QStringLiteral("/b.txt"), "b");
        pane()->_navigate_local(dir);
        // The ampersand in the remote folder must be doubled in the menu text too, not only one in
        // a file name.
        window->current_remote_dir = QStringLiteral("/Belgeler & Notlar");
        table()->selectRow(0);
        QString first;
        {
            ModalWatch watch(ModalWatch::Kind::popup, [&](QWidget* w) {
                first = qobject_cast<QMenu*>(w)->actions().first()->text();
                w->close();
            });
            // Three pixels above the lower edge there is no item under the pointer with only two
            // rows listed, so the pane has to fall back on the current row.
            right_click(*table(), QPoint(5, table()->viewport()->height() - 3));
            QVERIFY(watch.fired());
        }
        QCOMPARE(first, QStringLiteral("→ 'Alpha' Öğesini OneDrive'a Yükle (/Belgeler && Notlar)"));

        // Current but not selected: not acted on.
        table()->clearSelection();
        {
            // Clearing the selection leaves the current row where it was, so this tells the two
            // states apart.
            ModalWatch watch(ModalWatch::Kind::popup, [](QWidget* w) { w->close(); });
            right_click(*table(), QPoint(5, table()->viewport()->height() - 3));
            QVERIFY(!watch.fired());
        }

        const QString empty = in_root(QStringLiteral("bos"));
        QDir().mkpath(empty);
        pane()->_navigate_local(empty);
        ModalWatch watch(ModalWatch::Kind::popup, [](QWidget* w) { w->close(); });
        // An empty listing has no current row either, so there is nothing to fall back on.
        right_click(*table(), QPoint(5, 5));
        QVERIFY(!watch.fired());
    }

    // What each entry does when chosen.
    void context_menu_actions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("copy path") << "act_copy";
        QTest::newRow("open") << "act_open";
        QTest::newRow("upload, signed out") << "act_up";
        QTest::newRow("backup, signed out") << "act_backup";
    }

    void context_menu_actions()
    {
        QFETCH(QString, action);
        const QString dir = make_mixed_folder();
        const QString log = in_root(QStringLiteral("acilan.log"));
        QDir().mkpath(in_root(QStringLiteral("bin")));
        // The opener put in this folder records the path it is given in the log, so no real
        // program starts and the argument can be checked.
        make_opener(in_root(QStringLiteral("bin")), log);
        qputenv("PATH", QFile::encodeName(in_root(QStringLiteral("bin"))) + ":" + saved_path);
        // A known text shows afterwards whether an entry other than the copy one has touched the
        // clipboard.
        QApplication::clipboard()->setText(QStringLiteral("önceki"));
        pane()->_navigate_local(dir);
        window->lbl_status->setText(QStringLiteral("önce"));
        const int row = 4;  // alpha.txt
        const QString path = dir + QStringLiteral("/alpha.txt");
        // The uploads refuse without an account: their warning is the only box.
        QString box_title;
        // Needed next to the popup watch, because the warning opens while the popup callback is
        // still running, as a result of the trigger in it.
        ModalWatch box(ModalWatch::Kind::dialog, [&](QWidget* w) {
            box_title = w->windowTitle();
            w->close();
        });
        ModalWatch watch(ModalWatch::Kind::popup, [&](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            QAction* chosen = menu->findChild<QAction*>(action);
            QVERIFY(chosen);
            // The menu is closed before the entry is triggered, so a box that follows does not
            // open behind a popup.
            menu->close();
            chosen->trigger();
        });
        right_click(*table(), row_point(*table(), row));
        QVERIFY(watch.fired());
        const bool upload = action == QStringLiteral("act_up") || action == QStringLiteral("act_backup");
        // An empty title means that no box came up, which is required of copy and open.
        QCOMPARE(box_title, upload ? QStringLiteral("Bağlantı Gerekli") : QString());

        if (action == QStringLiteral("act_copy")) {
            QCOMPARE(QApplication::clipboard()->text(), path);
        } else if (action == QStringLiteral("act_open")) {
            // The opener is a process of its own and writes the log some time later, so the check
            // is repeated until the line is there.
            QTRY_COMPARE(QString::fromUtf8(read_all(log)).trimmed(), path);
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("önceki"));
        } else {
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("önceki"));
            QVERIFY(window->_active_workers.isEmpty());
        }
        QCOMPARE(status(), QStringLiteral("önce"));
        // None of the entries may navigate; the listing stays on the folder the menu was opened
        // in.
        QCOMPARE(window->current_local_dir, dir);
    }

    void new_local_folder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("made");  // relative to the folder shown; "" when nothing is made
        QTest::addColumn<QString>("outcome");
        QTest::newRow("trimmed") << "  Yeni Klasör  " << true << "Yeni Klasör" << "önce";
        // A separator in the name makes the whole chain of folders, not one folder with a slash in
        // its name.
        QTest::newRow("with a separator") << "üst/alt" << true << "üst/alt" << "önce";
        QTest::newRow("blank") << "   " << true << "" << "önce";
        QTest::newRow("cancelled") << "iptal" << false << "" << "önce";
        // A folder that is already there counts as success and leaves the status text alone.
        QTest::newRow("existing folder") << "beta" << true << "beta" << "önce";
        // The system's own reason follows "⚠ Hata: ".
        QTest::newRow("name of a file") << "alpha.txt" << true << "" << "⚠ Hata: *: '$D/alpha.txt'";
    }

    void new_local_folder()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, made);
        QFETCH(QString, outcome);
        const QString dir = make_mixed_folder();
        pane()->_navigate_local(dir);
        const int rows_before = table()->rowCount();
        window->lbl_status->setText(QStringLiteral("önce"));
        QString title;
        QString label;
        // This watch is set before the menu's, because the name dialog opens from within the menu
        // callback and must be answered there.
        ModalWatch dialog(ModalWatch::Kind::dialog, [&](QWidget* w) {
            auto* input = qobject_cast<QInputDialog*>(w);
            QVERIFY(input);
            title = input->windowTitle();
            label = input->labelText();
            // The field must start empty, without a suggested name or the one typed last time.
            QVERIFY(input->textValue().isEmpty());
            input->setTextValue(typed);
            accept ? input->accept() : input->reject();
        });
        ModalWatch menu(ModalWatch::Kind::popup, [&](QWidget* w) {
            QAction* chosen = w->findChild<QAction*>(QStringLiteral("act_mkdir"));
            // Closed first, so the modal name dialog does not have to compete with an open popup.
            w->close();
            chosen->trigger();
        });
        right_click(*table(), row_point(*table(), 0));
        QVERIFY(menu.fired());
        QVERIFY(dialog.fired());
        QCOMPARE(title, QStringLiteral("Yeni Yerel Klasör"));
        QCOMPARE(label, QStringLiteral("Oluşturulacak klasör adı:"));
        // Works on a copy because replace changes a string in place.
        const QString expected_status = QString(outcome).replace(QStringLiteral("$D"), dir);
        // The star stands for the system's own wording, which is not fixed here. The status must
        // begin and end with the parts around it, and being longer than the pattern it has to hold
        // at least two characters in between.
        if (expected_status.contains(QStringLiteral("*: "))) {
            const QStringList ends = expected_status.split(QStringLiteral("*"));
            QVERIFY2(status().startsWith(ends[0]) && status().endsWith(ends[1]) && status().size() > expected_status.size(),
                     qPrintable(status()));
        } else {
            QCOMPARE(status(), expected_status);
        }
        if (!made.isEmpty()) {
            QVERIFY(QFileInfo(dir + QLatin1Char('/') + made).isDir());
            // "beta" is in the fixture already, so only the other names add a row.
            const bool is_new = made != QStringLiteral("beta");
            QCOMPARE(table()->rowCount(), rows_before + (is_new ? 1 : 0));
            // For "üst/alt" the folder shown gains only "üst"; "alt" is one level below and not
            // listed.
            const QString top = made.section(QLatin1Char('/'), 0, 0);
            QVERIFY(window->_local_entries.contains(dir + QLatin1Char('/') + top));
        } else {
            QCOMPARE(table()->rowCount(), rows_before);
        }
    }

    // A folder row is entered; a file goes to the system opener; a failing open warns in plain text.
    void double_click()
    {
        const QString dir = make_mixed_folder();
        const QString log = in_root(QStringLiteral("acilan.log"));
        QDir().mkpath(in_root(QStringLiteral("bin")));
        make_opener(in_root(QStringLiteral("bin")), log);
        // The old PATH is left out here, so the recording opener is the only program that can be
        // found.
        qputenv("PATH", QFile::encodeName(in_root(QStringLiteral("bin"))));
        pane()->_navigate_local(dir);

        // The path shown is that of Alpha and not of the link, because navigation resolves links.
        double_click_row(1);  // the link to Alpha
        QCOMPARE(window->current_local_dir, dir + QStringLiteral("/Alpha"));

        pane()->_navigate_local(dir);
        // The markup and the ampersand in this name have to reach the opener as they are, as one
        // argument.
        double_click_row(3);
        QTRY_COMPARE(QString::fromUtf8(read_all(log)).trimmed(), dir + QStringLiteral("/<b>kalın & co.txt"));
        QCOMPARE(window->current_local_dir, dir);

        // No opener on PATH and an entry deleted since the listing: tried as a file, then the warning.
        qputenv("PATH", QFile::encodeName(in_root(QStringLiteral("bos_bin"))));
        // The table is not refreshed after the removal, so row 3 still carries the old path and
        // the double click acts on a file that is gone.
        QFile::remove(dir + QStringLiteral("/<b>kalın & co.txt"));
        QString title;
        QString text;
        // Starts as another format than the expected one, so the check fails if the box was not
        // read.
        Qt::TextFormat format = Qt::AutoText;
        ModalWatch box(ModalWatch::Kind::dialog, [&](QWidget* w) {
            auto* message = qobject_cast<QMessageBox*>(w);
            QVERIFY(message);
            title = message->windowTitle();
            text = message->text();
            format = message->textFormat();
            message->accept();
        });
        double_click_row(3);
        QVERIFY(box.fired());
        QCOMPARE(title, QStringLiteral("Açma Hatası"));
        QVERIFY2(text.startsWith(QStringLiteral("'") + dir + QStringLiteral("/<b>kalın & co.txt' açılamadı: ")),
                 qPrintable(text));
        // The path contains "<b>"; a box left to detect the format could read it as markup and
        // hide part of the name.
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(window->current_local_dir, dir);
    }

    void folder_picker()
    {
        const QString dir = make_mixed_folder();
        pane()->_navigate_local(root);
        window->lbl_status->setText(QStringLiteral("önce"));
        {
            QString title;
            ModalWatch watch(ModalWatch::Kind::dialog, [&](QWidget* w) {
                title = w->windowTitle();
                // A cancelled picker must change neither the folder nor the status text.
                qobject_cast<QDialog*>(w)->reject();
            });
            QTest::mouseClick(child<QPushButton>(*pane(), QStringLiteral("btn_browse_local")), Qt::LeftButton);
            QVERIFY(watch.fired());
            QCOMPARE(title, QStringLiteral("Bilgisayardan Klasör Seçin"));
            QCOMPARE(window->current_local_dir, root);
            QCOMPARE(status(), QStringLiteral("önce"));
        }
        ModalWatch watch(ModalWatch::Kind::dialog, [&](QWidget* w) {
            auto* picker = qobject_cast<QFileDialog*>(w);
            QVERIFY(picker);
            // The picker has to open in the folder the pane is showing.
            QCOMPARE(picker->directory().absolutePath(), root);
            picker->setDirectory(dir);
            picker->selectFile(dir + QStringLiteral("/beta"));
            // QFileDialog makes accept protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(picker, "accept");
        });
        QTest::mouseClick(child<QPushButton>(*pane(), QStringLiteral("btn_browse_local")), Qt::LeftButton);
        QVERIFY(watch.fired());
        QCOMPARE(window->current_local_dir, dir + QStringLiteral("/beta"));
    }

private:
    // Runs one test function of this program again as the user nobody, in a home of its own.
    void run_unprivileged(const QString& function)
    {
        // Declared under plain private and not among the slots, so the test runner does not take
        // it for a test. The macros in it return from this helper only, so a skip or failure here
        // relies on the caller returning right afterwards.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("setpriv is not installed");
        QTemporaryDir base(QStringLiteral("/tmp/vev-unprivileged-XXXXXX"));
        QVERIFY(base.isValid());
        // The empty name comes first and stands for the base folder itself. All four go to user
        // and group 65534 with mode 0700, so the child can write there and no other ordinary user
        // can.
        for (const char* sub : {"", "/home", "/runtime", "/tmp"}) {
            const QByteArray path = QFile::encodeName(base.path()) + sub;
            QDir().mkpath(QString::fromLocal8Bit(path));
            QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
            QVERIFY(::chmod(path.constData(), 0700) == 0);
        }
        // The rest of the environment is inherited, so display settings still reach the child;
        // only the places it writes to are moved.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), base.path() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base.path() + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("TMPDIR"), base.path() + QStringLiteral("/tmp"));
        QProcess child;
        child.setProcessEnvironment(env);
        // Both output streams are joined, so the message below carries the child's complete test
        // report.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The two dashes end setpriv's own options. The function name at the end makes the test
        // program run that one function and nothing else.
        child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), QStringLiteral("--"),
                              QCoreApplication::applicationFilePath(), function});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAll();
        // The exit status is checked as well as the code, because a crash has no meaningful exit
        // code. A test program returns 0 only when nothing failed.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
    }

    // A press and release, then the double click as a desktop delivers it.
    void double_click_row(int row)
    {
        // The point is in viewport coordinates, so the events go to the viewport, not to the table
        // around it, whose origin includes the header.
        const QPoint at = row_point(*table(), row);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, at);
    }
};

// Supplies main with a QApplication, which the child run uses as well: it passes the function name
// on the command line. The moc output follows because the Q_OBJECT class is declared in this
// source file.
QTEST_MAIN(ExplorerLocalTest)
#include "explorer_local_test.moc"
