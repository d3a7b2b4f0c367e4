// The backup center without a server: the form, the profiles table, adding, deleting, the folder picker
// and the context menu's entries that need no account.
#include "app/backup/backup_center_page.h"
#include "app/backup/backup_profile_form.h"
#include "tests/backup_pages/backup_test_support_p.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <memory>

using namespace vev;
using namespace backup_test;

// Drives the backup page of a real application window through its widgets and slots, with no
// account connected, and checks the results in the table, status line, message boxes and stored
// profiles file. Qt Test runs init before and cleanup after each case, so the cases share no
// window or files. The usual path is to store a list, build the window so that its constructor
// fills the table from it, act, then read the file back through the engine. Boxes, dialogs and
// menus block in event loops of their own, so whatever answers them has to be set up before the
// action that opens them.
class BackupCenterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RozEdereZerodo> window;

    // These shorthands go through window without a null check, so they are usable only once a case
    // has built it. They look the widget up on each call and keep nothing from an earlier window.
    BackupCenterPage* page() const { return window->backup_center_page; }
    BackupProfileForm* form() const { return page()->form; }
    QTableWidget* table() const { return page()->tbl_backups; }
    QString status() const { return window->lbl_status->text(); }

    // The list is saved before the window is built because the constructor does the first fill. A
    // failed QVERIFY here returns from this helper only, before the page is switched, and the
    // calling case runs on. Passing an empty list is not the same as having no file: a missing
    // file brings in three default profiles.
    void open_window(const std::vector<BackupProfile>& stored)
    {
        OneDriveEngine::save_backup_profiles(stored);
        window = std::make_unique<RozEdereZerodo>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->nav_list->setCurrentRow(2);
    }

    // The three ids differ, so a case can tell from the stored ids alone which row was removed and
    // whether the order of the others held.
    std::vector<BackupProfile> three()
    {
        return {profile("prof_1", "Bir", "/tmp/bir", "/Yedek/Bir"), profile("prof_2", "İki", "/tmp/iki", "/Yedek/İki"),
                profile("prof_3", "Üç", "/tmp/uc", "/Yedek/Üç")};
    }

    // A real click tests the button's connection as well as the slot behind it. It returns only
    // after the slot has finished, including any modal box that the slot opened.
    void add_clicked() { QTest::mouseClick(form()->btn_bp_add, Qt::LeftButton); }

    // The centre of the row's first cell in viewport coordinates, which is what the table's
    // context menu signal carries. The row must have an item in column 0.
    QPoint row_point(int row) const { return table()->visualItemRect(table()->item(row, 0)).center(); }

private slots:
    void init() { reset_state_files(); }
    void cleanup()
    {
        // The window goes first, so that anything it might still write while closing is cleared
        // along with the rest. Cleanup also runs after a failed case, so a window left by an early
        // return does not reach the next one.
        window.reset();
        reset_state_files();
    }

    void form_as_built()
    {
        // An empty list has to be stored for the row count of 0 checked further down; without a
        // file the table would start with the defaults.
        open_window({});
        QCOMPARE(window->pages->indexOf(page()), 2);
        auto* card = form();
        QCOMPARE(card->objectName(), QStringLiteral("SectionCard"));
        QCOMPARE(form()->inp_bp_name->text(), QString());
        QCOMPARE(form()->inp_bp_name->placeholderText(), QStringLiteral("Profil Adı (Örn: Çalışma Yedeği)"));
        QCOMPARE(form()->inp_bp_local->text(), QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Pictures")));
        QCOMPARE(form()->inp_bp_local->placeholderText(), QStringLiteral("Bilgisayar Klasörü..."));
        QCOMPARE(form()->inp_bp_remote->text(), QStringLiteral("/Vev_Yedekler/Ozel"));
        QCOMPARE(form()->inp_bp_remote->placeholderText(),
                 QStringLiteral("OneDrive Hedef Klasörü (Örn: /Vev_Yedekler/Belgeler)"));
        QVERIFY(!form()->chk_bp_media->isChecked());
        QCOMPARE(form()->chk_bp_media->text(), QStringLiteral("Sadece Medya"));
        QCOMPARE(form()->chk_bp_media->toolTip(), QStringLiteral("Yalnızca fotoğraf ve video dosyalarını yedekle."));

        // Item data are codes and whole minutes, not the texts.
        const QStringList dir_texts{"PC -> OneDrive (Buluta Yedekle)", "OneDrive -> PC (Bilgisayara)", "Çift Yönlü Eşitleme"};
        const QStringList dir_codes{"pc_to_cloud", "cloud_to_pc", "two_way"};
        QCOMPARE(form()->cmb_bp_dir->count(), 3);
        QCOMPARE(form()->cmb_bp_dir->currentIndex(), 0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(form()->cmb_bp_dir->itemText(i), dir_texts[i]);
            // The type is checked apart from the value because toString would also convert a
            // number or a byte array and hide a wrong type.
            QCOMPARE(form()->cmb_bp_dir->itemData(i).userType(), int(QMetaType::QString));
            QCOMPARE(form()->cmb_bp_dir->itemData(i).toString(), dir_codes[i]);
        }
        const QStringList auto_texts{"Manuel Çalıştır", "Her 30 Dakikada", "Her 1 Saatte", "Her 6 Saatte"};
        const int minutes[] = {0, 30, 60, 360};
        QCOMPARE(form()->cmb_bp_auto->count(), 4);
        QCOMPARE(form()->cmb_bp_auto->currentIndex(), 0);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(form()->cmb_bp_auto->itemText(i), auto_texts[i]);
            // As with the direction codes, toInt would accept the text "30", so only the type
            // check proves that a number is stored.
            QCOMPARE(form()->cmb_bp_auto->itemData(i).userType(), int(QMetaType::Int));
            QCOMPARE(form()->cmb_bp_auto->itemData(i).toInt(), minutes[i]);
        }
        QVERIFY(!form()->cmb_bp_dir->isEditable() && !form()->cmb_bp_auto->isEditable());

        struct Button {
            const char* name;
            const char* text;
        };
        const Button buttons[] = {{"btn_bp_pick_local", "Yerel Klasör Seç"},
                                  {"btn_bp_add", "Yedekleme Profili Ekle"},
                                  {"btn_run_sel_bp", "Seçili Yedekleme Profilini Şimdi Başlat"},
                                  {"btn_run_all_bp", "Tüm Yedekleme Profillerini Çalıştır"},
                                  {"btn_del_bp", "⊖ Seçili Profili Sil"}};
        for (const Button& b : buttons) {
            BACKUP_CASE(b.name);
            // The search goes through all descendants, so it finds the buttons inside the form as
            // well as those placed directly on the page. The object names are thus part of what
            // this case fixes.
            auto* button = page()->findChild<QPushButton*>(QLatin1String(b.name));
            QVERIFY(button);
            QCOMPARE(button->text(), QString::fromUtf8(b.text));
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(button->font().pointSize(), 9);
        }

        QTableWidget* t = table();
        QCOMPARE(t->rowCount(), 0);
        // The count is checked before the header loop because horizontalHeaderItem gives null for
        // a column that has no header item, and the loop uses the result unchecked.
        QCOMPARE(t->columnCount(), 6);
        const QStringList headers{"Profil Adı", "Yön", "Bilgisayar Klasörü", "OneDrive Klasörü", "Zamanlama", "Son Durum"};
        for (int c = 0; c < 6; ++c)
            QCOMPARE(t->horizontalHeaderItem(c)->text(), headers[c]);
        QVERIFY(t->verticalHeader()->isHidden());
        QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(t->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(!t->isSortingEnabled());
        QCOMPARE(t->font().pointSize(), 9);
        // After the constructor's fill: columns 1 and 4 fit their contents, the rest stretch.
        const QHeaderView::ResizeMode modes[] = {QHeaderView::Stretch, QHeaderView::ResizeToContents,
                                                 QHeaderView::Stretch, QHeaderView::Stretch,
                                                 QHeaderView::ResizeToContents, QHeaderView::Stretch};
        for (int c = 0; c < 6; ++c)
            QCOMPARE(t->horizontalHeader()->sectionResizeMode(c), modes[c]);
    }

    void table_texts_and_colours()
    {
        // The odd values in one row: markup and an ampersand in the name, spaces around the local
        // path, a remote path with no leading slash, an empty direction and a negative interval.
        // The cells must show the texts untouched, the direction as an empty cell, and -5 as
        // "Manuel", just like 0.
        auto odd = profile("p5", "<b>kalın</b> & co", " ~/boşluk ", "yok/", "", -5, true);
        odd.last_run = QStringLiteral("2024-05-06 07:08");
        odd.last_status = QStringLiteral("⚠ 1 aktarıldı, 2 hata");
        // The first three rows cover the known directions; "sideways" is an unknown code and must
        // appear as it is. The schedule joins interval and media flag: 30 without the flag gives
        // "Her 30 dk", 60 with it gives "Her 60 dk (Medya)", so hours are not converted.
        open_window({profile("p1", "Bir", "/a", "/A", "pc_to_cloud", 0, false),
                     profile("p2", "İki", "/b", "/B", "cloud_to_pc", 30, false),
                     profile("p3", "Üç", "/c", "/C", "two_way", 60, true),
                     profile("p4", "Dört", "/d", "/D", "sideways", 360, true), odd});
        struct Row {
            const char* name;
            const char* direction;
            const char* local;
            const char* remote;
            const char* schedule;
            const char* last;
        };
        const Row rows[] = {
            {"Bir", "↑ Bilgisayar → OneDrive", "/a", "/A", "Manuel", "Henüz çalıştırılmadı  |  Bekliyor"},
            {"İki", "↓ OneDrive → Bilgisayar", "/b", "/B", "Her 30 dk", "Henüz çalıştırılmadı  |  Bekliyor"},
            {"Üç", "⇄ Çift Yönlü Eşitleme", "/c", "/C", "Her 60 dk (Medya)", "Henüz çalıştırılmadı  |  Bekliyor"},
            {"Dört", "sideways", "/d", "/D", "Her 360 dk (Medya)", "Henüz çalıştırılmadı  |  Bekliyor"},
            {"<b>kalın</b> & co", "", " ~/boşluk ", "yok/", "Manuel (Medya)", "2024-05-06 07:08  |  ⚠ 1 aktarıldı, 2 hata"},
        };
        QCOMPARE(table()->rowCount(), 5);
        QCOMPARE(window->_backup_profiles.size(), std::size_t(5));
        for (int r = 0; r < 5; ++r) {
            BACKUP_CASE(QString::fromUtf8(rows[r].name));
            const char* texts[] = {rows[r].name, rows[r].direction, rows[r].local, rows[r].remote, rows[r].schedule, rows[r].last};
            for (int c = 0; c < 6; ++c)
                QCOMPARE(cell(*table(), r, c), QString::fromUtf8(texts[c]));
            // The direction is the one column with a colour of its own. The helper returns the hex
            // name in capitals, so the expected text has to be in capitals too.
            QCOMPARE(colour(*table(), r, 1), QStringLiteral("#6CB4FF"));
            // An invalid variant means that no colour was set at all, so these cells follow the
            // palette. Comparing colours would not tell that from a cell explicitly painted in the
            // palette's colour.
            for (int c : {0, 2, 3, 4, 5})
                QCOMPARE(table()->item(r, c)->data(Qt::ForegroundRole), QVariant());
            QCOMPARE(table()->item(r, 0)->data(Qt::UserRole), QVariant());
        }

        // A refill with fewer profiles shrinks from the end and keeps a surviving selection.
        table()->selectRow(1);
        // The save changes only the file, and the table follows on the refresh below. p2 sits at
        // row 1 in both lists, so the kept selection still means the same profile, while its
        // interval drops from 30 to the helper's default and its schedule cell must change to
        // "Manuel".
        OneDriveEngine::save_backup_profiles({profile("p9", "Yeni", "/n", "/N"), profile("p2", "İki", "/b", "/B")});
        window->_refresh_backup_profiles_table();
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(cell(*table(), 0, 0), QStringLiteral("Yeni"));
        QCOMPARE(cell(*table(), 1, 4), QStringLiteral("Manuel"));
        QCOMPARE(table()->currentRow(), 1);
        QVERIFY(table()->selectionModel()->isRowSelected(1, QModelIndex()));
    }

    void adding()
    {
        open_window({});
        // A name of spaces counts as empty after trimming, so the profile gets the standard name.
        // Index 2 of the two boxes below stands for "two_way" and 60 minutes.
        form()->inp_bp_name->setText(QStringLiteral("   "));
        form()->cmb_bp_dir->setCurrentIndex(2);
        form()->cmb_bp_auto->setCurrentIndex(2);
        form()->chk_bp_media->setChecked(true);
        // The folder is not required to exist when a profile is added. Only the outer spaces are
        // trimmed; the one inside the path stays.
        form()->inp_bp_local->setText(QStringLiteral("  /yok/olan klasör  "));
        // A blank remote path falls back to "/Vev_Yedekler", not to the longer
        // "/Vev_Yedekler/Ozel" that the form starts with.
        form()->inp_bp_remote->setText(QStringLiteral("   "));
        add_clicked();
        std::vector<BackupProfile> stored = OneDriveEngine::load_backup_profiles();
        QCOMPARE(stored.size(), std::size_t(1));
        // This refers into stored, so it may be used only until the list is loaded again after the
        // next clicks.
        const BackupProfile& p = stored[0];
        QVERIFY(p.id.startsWith(QStringLiteral("prof_")));
        // Skips the five characters of "prof_"; the rest is the time of adding in seconds since
        // the epoch. Text that is not a number would become 0 and fail the check below, which
        // allows a minute for a slow run.
        const qint64 secs = p.id.mid(5).toLongLong();
        QVERIFY(qAbs(secs - QDateTime::currentSecsSinceEpoch()) < 60);
        QCOMPARE(p.name, QStringLiteral("Özel OneDrive Yedeği"));
        QCOMPARE(p.local_dir, QStringLiteral("/yok/olan klasör"));
        QCOMPARE(p.remote_dir, QStringLiteral("/Vev_Yedekler"));
        QCOMPARE(p.direction, QStringLiteral("two_way"));
        QCOMPARE(p.auto_interval_min, 60);
        QVERIFY(p.only_media);
        QCOMPARE(p.last_run, QStringLiteral("Henüz çalıştırılmadı"));
        QCOMPARE(p.last_status, QStringLiteral("Bekliyor"));
        QCOMPARE(status(), QStringLiteral("✓ 'Özel OneDrive Yedeği' yedekleme profili eklendi."));
        QCOMPARE(table()->rowCount(), 1);
        // Only the name is emptied.
        QCOMPARE(form()->inp_bp_name->text(), QString());
        QCOMPARE(form()->inp_bp_local->text(), QStringLiteral("  /yok/olan klasör  "));
        QCOMPARE(form()->cmb_bp_auto->currentIndex(), 2);

        // Clicks in one second never share an id, and a remote path is stored as typed, only trimmed.
        form()->inp_bp_name->setText(QStringLiteral(" <b>Ad</b> & co "));
        form()->inp_bp_remote->setText(QStringLiteral(" Belgeler/ "));
        // The first click stores the typed name and empties the field, so the next two fall back
        // to the standard name. With the profile added earlier that makes four, and the typed name
        // is at index 1.
        add_clicked();
        add_clicked();
        add_clicked();
        stored = OneDriveEngine::load_backup_profiles();
        QCOMPARE(stored.size(), std::size_t(4));
        QCOMPARE(stored[1].name, QStringLiteral("<b>Ad</b> & co"));
        // Neither a leading slash is added nor the trailing one removed at this point; the path is
        // put into shape only when it is used, as the context menu case shows with "a/b/".
        QCOMPARE(stored[1].remote_dir, QStringLiteral("Belgeler/"));
        QCOMPARE(stored[2].name, QStringLiteral("Özel OneDrive Yedeği"));
        QStringList ids = stored_ids();
        // The size stays 4 only if no id occurred twice, which covers clicks within one second as
        // well as across a second boundary.
        ids.removeDuplicates();
        QCOMPARE(ids.size(), 4);
        QCOMPARE(cell(*table(), 3, 0), QStringLiteral("Özel OneDrive Yedeği"));
        QCOMPARE(window->_backup_profiles.size(), std::size_t(4));
    }

    // The id is raised past every stored one, also ids some seconds ahead.
    void added_id_is_free()
    {
        // Takes the current second and the four after it. If now is 1000, the ids 1000 to 1004 are
        // gone and a click at 1000 or 1002 must get a later number, such as 1005. The clock alone
        // would give a duplicate as long as the window opens within five seconds.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        std::vector<BackupProfile> taken;
        for (int i = 0; i < 5; ++i)
            taken.push_back(profile(QStringLiteral("prof_") + QString::number(now + i), "x", "/x", "/X"));
        open_window(taken);
        add_clicked();
        const QStringList ids = stored_ids();
        QCOMPARE(ids.size(), 6);
        // The new profile is appended, so index 5 is the added one and the first five are those
        // stored beforehand.
        QCOMPARE(ids.mid(0, 5).contains(ids[5]), false);
    }

    void adding_needs_a_local_folder()
    {
        open_window({});
        form()->inp_bp_name->setText(QStringLiteral("Kalsın"));
        form()->inp_bp_local->setText(QStringLiteral(" \t "));
        // Comparing raw bytes is stricter than comparing loaded profiles: it would also show a
        // rewrite that left the list equal but changed the file's text.
        const QByteArray before = file_bytes(BACKUP_PROFILES_FILE());
        const QString status_before = status();
        // Must exist before the click, which does not return until the box is closed.
        BoxCloser boxes;
        add_clicked();
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Bilgi"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Lütfen yerel bilgisayar klasörünü seçin."));
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(file_bytes(BACKUP_PROFILES_FILE()), before);
        // The refusal comes before the field is emptied, so the user does not have to type the
        // name again.
        QCOMPARE(form()->inp_bp_name->text(), QStringLiteral("Kalsın"));
        QCOMPARE(status(), status_before);
    }

    // A missing profiles file gives the defaults, and the new profile comes after them.
    void adding_to_defaults()
    {
        // Built directly, because open_window would store a list and so create the very file that
        // has to be missing here.
        window = std::make_unique<RozEdereZerodo>();
        QCOMPARE(table()->rowCount(), 3);
        // The untouched form is enough for an add: it starts with a local folder filled in, and
        // the name falls back to the standard one.
        add_clicked();
        const QStringList ids = stored_ids();
        QCOMPARE(ids.mid(0, 3), (QStringList{"prof_photos", "prof_docs", "prof_cloud_to_pc"}));
        QCOMPARE(ids.size(), 4);
    }

    void adding_reports_a_moved_aside_file_and_a_failed_save()
    {
        open_window({});
        // An unreadable profiles file is set aside before the add replaces it, and the status line says so.
        QFile bad(BACKUP_PROFILES_FILE());
        // The file is damaged only after the window is open, so that the add, and not the
        // constructor's fill, is what meets it. The content breaks off inside an object and cannot
        // be parsed as JSON.
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("[{\"id\": ");
        bad.close();
        form()->inp_bp_name->setText(QStringLiteral("Yeni"));
        add_clicked();
        // Only the start is compared, because the end of the set-aside file's name varies.
        // QVERIFY2 prints the real status text on failure.
        QVERIFY2(status().startsWith(QStringLiteral("✓ 'Yeni' yedekleme profili eklendi.  ⚠ Bozuk yedekleme profilleri "
                                                    "dosyası kenara alındı: ") + BACKUP_PROFILES_FILE() + ".bad-"),
                 qPrintable(status()));
        QCOMPARE(stored_ids().size(), 1);

        // A file where the configuration folder should be: nothing can be written.
        QVERIFY(QDir(CONFIG_DIR()).removeRecursively());
        QFile blocker(CONFIG_DIR());
        // A plain file in the folder's place stops writes even for root, who would pass a
        // permission check.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        form()->inp_bp_name->setText(QStringLiteral("Kalsın"));
        add_clicked();
        QVERIFY2(status().startsWith(QStringLiteral("⚠ Yedekleme profili kaydedilemedi: ")), qPrintable(status()));
        // A failed save leaves the name in the form for another try, and the table keeps the
        // single row from the add before.
        QCOMPARE(form()->inp_bp_name->text(), QStringLiteral("Kalsın"));
        QCOMPARE(table()->rowCount(), 1);
        // Removes the blocking file and puts the folder back, so that later cases can store their
        // files again.
        QVERIFY(QFile::remove(CONFIG_DIR()));
        QVERIFY(QDir().mkpath(CONFIG_DIR()));
    }

    void deleting()
    {
        open_window(three());
        BoxCloser boxes;
        const QByteArray before = file_bytes(BACKUP_PROFILES_FILE());
        const QString status_before = status();

        // No current row: silent.
        QCOMPARE(table()->currentRow(), -1);
        QTest::mouseClick(page()->findChild<QPushButton*>(QStringLiteral("btn_del_bp")), Qt::LeftButton);
        QCOMPARE(file_bytes(BACKUP_PROFILES_FILE()), before);

        // A current cell whose row is no longer selected is not a selection.
        table()->selectRow(1);
        // Clearing the selection leaves the current cell where it is, so currentRow alone is no
        // proof that the user has a row selected. A delete that relied on it would remove a row
        // that is not highlighted.
        table()->clearSelection();
        QCOMPARE(table()->currentRow(), 1);
        page()->_on_delete_selected_backup_profile();
        QCOMPARE(file_bytes(BACKUP_PROFILES_FILE()), before);

        // A run stored its outcome on row 0 since the last fill: deleting row 1 keeps it.
        table()->selectRow(1);
        // Writes to the file behind the window's back, which leaves the profiles it holds in
        // memory out of date. The delete must therefore work on the freshly loaded list; saving
        // the window's copy would bring back the old status of row 0.
        OneDriveEngine::update_backup_profiles([](std::vector<BackupProfile>& stored) {
            stored[0].last_status = QStringLiteral("✓ 3 aktarıldı, 0 güncel");
            return true;
        });
        QTest::mouseClick(page()->findChild<QPushButton*>(QStringLiteral("btn_del_bp")), Qt::LeftButton);
        std::vector<BackupProfile> stored = OneDriveEngine::load_backup_profiles();
        QCOMPARE(stored_ids(), (QStringList{"prof_1", "prof_3"}));
        QCOMPARE(stored[0].last_status, QStringLiteral("✓ 3 aktarıldı, 0 güncel"));
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(cell(*table(), 1, 0), QStringLiteral("Üç"));
        QCOMPARE(cell(*table(), 0, 5), QStringLiteral("Henüz çalıştırılmadı  |  ✓ 3 aktarıldı, 0 güncel"));

        // Deleting the last ones leaves an empty list.
        for (int i = 0; i < 2; ++i) {
            // Row 0 both times, since the remaining profile moves up after the first delete.
            table()->selectRow(0);
            page()->_on_delete_selected_backup_profile();
        }
        // An emptied list is stored as an empty array rather than by removing the file, as a
        // missing file would bring the default profiles back.
        QCOMPARE(file_bytes(BACKUP_PROFILES_FILE()), QByteArray("[]"));
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(status(), status_before);
        // Gives the closer's 5 ms timer several turns, so a box opened slightly later would also
        // be recorded.
        QTest::qWait(30);
        QVERIFY(boxes.boxes.empty());
    }

    // A profile removed from the file since the last fill: nothing is written.
    void deleting_a_profile_already_gone()
    {
        open_window(three());
        // The table still shows three rows while the file holds one. Row 2 stands for prof_3,
        // which has no counterpart in the file, so using the row number as an index into the
        // stored list would run past its end.
        OneDriveEngine::save_backup_profiles({profile("prof_1", "Bir", "/tmp/bir", "/Yedek/Bir")});
        const QByteArray before = file_bytes(BACKUP_PROFILES_FILE());
        table()->selectRow(2);
        page()->_on_delete_selected_backup_profile();
        QCOMPARE(file_bytes(BACKUP_PROFILES_FILE()), before);
        QCOMPARE(table()->rowCount(), 1);
    }

    void folder_picker()
    {
        open_window({});
        const QString chosen = QDir::homePath() + QStringLiteral("/Seçilen");
        QVERIFY(QDir().mkpath(chosen));
        bool seen = false;
        QTimer accept_timer;
        // The picker blocks inside the click, so this timer handles it from within the dialog's
        // own loop. It keeps firing every 5 ms, and seen makes sure that the dialog is dealt with
        // once.
        connect(&accept_timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || seen)
                return;
            seen = true;
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Yedeklenecek Bilgisayar Klasörünü Seçin"));
            // Both sides are made canonical because the home folder may be reached through a
            // symbolic link. The dialog starts there even though the field holds "/başka/yer" at
            // that moment.
            QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                     QFileInfo(QDir::homePath()).canonicalFilePath());
            dialog->selectFile(chosen);
            // QFileDialog declares accept as protected, so it is called by name through the
            // meta-object system.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        accept_timer.start(5);
        form()->inp_bp_local->setText(QStringLiteral("/başka/yer"));
        QTest::mouseClick(form()->btn_bp_pick_local, Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(form()->inp_bp_local->text(), chosen);

        // Cancelled: the text stays.
        seen = false;
        // Drops the accepting handler while the timer runs on; otherwise it would compete with the
        // rejecting one for the next dialog.
        accept_timer.disconnect();
        connect(&accept_timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || seen)
                return;
            seen = true;
            dialog->reject();
        });
        form()->_on_pick_bp_local();
        QVERIFY(seen);
        QCOMPARE(form()->inp_bp_local->text(), chosen);
    }

    void context_menu_entries()
    {
        // The ampersand and the tags test how the name is shown in a menu, and "~" tests that the
        // local path is expanded. The other profile has a missing folder and a remote path that
        // lacks the leading slash and ends in one.
        auto tilde = profile("prof_t", "A&B <i>x</i>", "~", "/Vev_Yedekler/Resimler");
        open_window({profile("prof_1", "Belgeler", "/yok/böyle/bir/yer", "a/b/"), tilde});
        const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();

        // Right-click on a row that is not selected selects it; the entries name its profile.
        {
            MenuWatch watch([](QMenu* menu) { choose(menu, QStringLiteral("◈ Yerel Klasörü Gezginde Aç")); });
            // The signal is emitted directly with the position, which does not depend on the page
            // being visible. Later blocks rely on that after an entry has switched to another
            // page.
            emit table()->customContextMenuRequested(row_point(1));
            QVERIFY(watch.fired());
            // A single ampersand in a menu text marks a shortcut letter and disappears, so the
            // name's one has to be doubled to be shown.
            QCOMPARE(watch.texts, (QStringList{"▸ 'A&&B <i>x</i>' Yedeklemesini Şimdi Başlat", "◈ Yerel Klasörü Gezginde Aç",
                                               "✦ OneDrive Klasörünü Gezginde Aç", "---", "⊖ Bu Yedekleme Profilini Sil"}));
            QCOMPARE(table()->currentRow(), 1);
            QCOMPARE(window->current_local_dir, home);
            QCOMPARE(window->nav_list->currentRow(), 0);
            QCOMPARE(window->pages->currentIndex(), 0);
        }

        // A missing folder: the explorer keeps its folder, says so, and is shown all the same.
        window->nav_list->setCurrentRow(2);
        {
            MenuWatch watch([](QMenu* menu) { choose(menu, QStringLiteral("◈ Yerel Klasörü Gezginde Aç")); });
            emit table()->customContextMenuRequested(row_point(0));
            QVERIFY(watch.fired());
            QCOMPARE(watch.texts[0], QStringLiteral("▸ 'Belgeler' Yedeklemesini Şimdi Başlat"));
            // This is the folder that the block before opened; the failed change must not clear
            // it.
            QCOMPARE(window->current_local_dir, home);
            QCOMPARE(status(), QStringLiteral("⚠ Klasör bulunamadı: /yok/böyle/bir/yer"));
            QCOMPARE(window->nav_list->currentRow(), 0);
        }

        // The OneDrive folder while signed out: taken, hinted, explorer shown.
        window->nav_list->setCurrentRow(2);
        {
            MenuWatch watch([](QMenu* menu) { choose(menu, QStringLiteral("✦ OneDrive Klasörünü Gezginde Aç")); });
            emit table()->customContextMenuRequested(row_point(0));
            QVERIFY(watch.fired());
            // The stored "a/b/" becomes "/a/b" on the way to the explorer: a leading slash is
            // added and the trailing one dropped.
            QCOMPARE(window->current_remote_dir, QStringLiteral("/a/b"));
            QCOMPARE(status(), QStringLiteral(
                                   "ℹ OneDrive oturumu açılmamış. '5. OneDrive Hesap & Kota' sekmesinden hesabınızı bağlayın."));
            QCOMPARE(window->nav_list->currentRow(), 0);
        }

        // Run while signed out: the sign-in refusal and the account page.
        {
            BoxCloser boxes;
            MenuWatch watch([](QMenu* menu) { choose(menu, QStringLiteral("▸ 'Belgeler' Yedeklemesini Şimdi Başlat")); });
            emit table()->customContextMenuRequested(row_point(0));
            QVERIFY(watch.fired());
            QCOMPARE(boxes.boxes.size(), std::size_t(1));
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("Bağlantı Gerekli"));
            QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
            QCOMPARE(boxes.boxes[0].text,
                     QStringLiteral("Yedekleme başlatmak için önce Microsoft OneDrive hesabınızı bağlayın."));
            QCOMPARE(window->nav_list->currentRow(), 4);
            QVERIFY(window->_active_workers.isEmpty());
        }

        // Below the rows: the menu is for the current row, which stays; closing it changes nothing.
        table()->selectRow(1);
        {
            MenuWatch watch([](QMenu* menu) { menu->close(); });
            // Three pixels above the viewport's bottom edge, which lies below both rows as long as
            // the window is tall enough. No row is hit there, so the current row 1 decides which
            // profile the menu names.
            emit table()->customContextMenuRequested(QPoint(5, table()->viewport()->height() - 3));
            QVERIFY(watch.fired());
            QCOMPARE(watch.texts[0], QStringLiteral("▸ 'A&&B <i>x</i>' Yedeklemesini Şimdi Başlat"));
            QCOMPARE(table()->currentRow(), 1);
            QCOMPARE(stored_ids().size(), 2);
        }

        // Delete from the menu removes the row it was opened on, without a question.
        {
            BoxCloser boxes;
            MenuWatch watch([](QMenu* menu) { choose(menu, QStringLiteral("⊖ Bu Yedekleme Profilini Sil")); });
            // Row 1 is still current from the block before, so the surviving prof_t proves that
            // the row under the pointer is the one deleted.
            emit table()->customContextMenuRequested(row_point(0));
            QVERIFY(watch.fired());
            QCOMPARE(stored_ids(), QStringList{"prof_t"});
            QCOMPARE(table()->rowCount(), 1);
            QTest::qWait(30);
            QVERIFY(boxes.boxes.empty());
        }
    }

    void context_menu_without_a_row()
    {
        open_window({profile("prof_1", "Bir", "/a", "/A")});
        MenuWatch watch([](QMenu* menu) { menu->close(); });
        emit table()->customContextMenuRequested(QPoint(5, table()->viewport()->height() - 3));
        // Gives a menu that opens late a chance to be noticed. The same watch spans both halves of
        // the case, so the last check covers the two requests together.
        QTest::qWait(30);
        QVERIFY(!watch.fired());

        // Stored as an empty list for the same reason as elsewhere: removing the file would fill
        // the table with defaults.
        OneDriveEngine::save_backup_profiles({});
        window->_refresh_backup_profiles_table();
        emit table()->customContextMenuRequested(QPoint(5, 5));
        QTest::qWait(30);
        QVERIFY(!watch.fired());
    }

    void run_gates_while_signed_out()
    {
        open_window(three());
        // One closer for the whole case, so the indexes 0, 1 and 2 below follow the order in which
        // the boxes opened.
        BoxCloser boxes;
        // No row comes before the sign-in test.
        QTest::mouseClick(page()->findChild<QPushButton*>(QStringLiteral("btn_run_sel_bp")), Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Bilgi"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Lütfen çalıştırmak istediğiniz yedekleme profilini tablodan seçin."));
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(window->nav_list->currentRow(), 2);

        // With a row selected the first test passes and the sign-in test is reached, which moves
        // on to the account page. That is why the backup page has to be chosen again afterwards.
        table()->selectRow(0);
        QTest::mouseClick(page()->findChild<QPushButton*>(QStringLiteral("btn_run_sel_bp")), Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), std::size_t(2));
        QCOMPARE(boxes.boxes[1].title, QStringLiteral("Bağlantı Gerekli"));
        QCOMPARE(window->nav_list->currentRow(), 4);

        // Run all: its own text, and the backup center stays, also with an empty list.
        window->nav_list->setCurrentRow(2);
        // With nothing to run, the sign-in message must still appear, so the account is tested
        // before the list is looked at.
        OneDriveEngine::save_backup_profiles({});
        window->_refresh_backup_profiles_table();
        QTest::mouseClick(page()->findChild<QPushButton*>(QStringLiteral("btn_run_all_bp")), Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), std::size_t(3));
        QCOMPARE(boxes.boxes[2].title, QStringLiteral("Bağlantı Gerekli"));
        QCOMPARE(boxes.boxes[2].text, QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın."));
        QCOMPARE(boxes.boxes[2].icon, QMessageBox::Warning);
        QCOMPARE(window->nav_list->currentRow(), 2);
        // Plain text is asked for in each box, so that markup in a text would be shown as typed
        // and not interpreted.
        for (const SeenBox& b : boxes.boxes)
            QCOMPARE(b.format, Qt::PlainText);
        QVERIFY(window->_active_workers.isEmpty());
    }
};

// The application object has to exist before any widget and is declared first, so the test object,
// which owns the window, is destroyed before it. The .moc include below supplies the meta-object
// code for a Q_OBJECT class defined in a source file.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BackupCenterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "backup_center_test.moc"
