// The targets card offscreen against the fake Graph server: adding each provider through the form,
// deleting after a question, a cut targets file set aside, browsing a folder target's folders, cross
// backups both ways with a failing file, and the context menu.
#include "app/start/dark_palette.h"
#include "cloud_engine/config/engine_module.h"
#include "tests/app_support/window_teardown_p.h"
#include "tests/app_support/fake_graph_reexec_p.h"
#include "tests/bridge_targets/targets_test_support_p.h"
#include "tests/multicloud_targets/targets_test_support_p.h"

#include <QAction>
#include <QMenu>

using namespace vev;
using namespace targets_test;

namespace {

QString key_of(const QJsonObject& t) { return QStringLiteral("multicloud_target:") + t[QStringLiteral("id")].toString(); }

}  // namespace

class TargetsCardTest : public QObject {
    Q_OBJECT

public:
    explicit TargetsCardTest(fake::FakeGraphServer& fake) : fake_(fake) {}

private:
    fake::FakeGraphServer& fake_;
    std::unique_ptr<StubBin> bin;
    std::unique_ptr<RozEdereZerodo> window;
    std::shared_ptr<bridge_test::MemoryStore> store;
    std::unique_ptr<QTemporaryDir> scratch;

    MultiCloudPage& page() const { return *window->multicloud_page; }
    QTableWidget& targets() const { return *page().tbl_mc_targets; }
    QTableWidget& files() const { return *page().tbl_mc_files; }
    QString status() const { return window->lbl_status->text(); }

    void add(const NewTarget& t)
    {
        fill_form(page(), t);
        press(page(), "btn_mc_add");
    }
    // Targets written as another copy of the program would write them, then shown.
    void store_targets(const std::vector<MultiCloudTarget>& list)
    {
        MultiCloudBridgeEngine(*window->engine, store).save_targets(list);
        window->_refresh_multicloud_targets_table();
    }
    static MultiCloudTarget folder_target(const QString& id, const QString& name, const QString& path)
    {
        return MultiCloudTarget{id, name, QStringLiteral("usb_disk"), path};
    }
    QString scratch_path(const QString& rel) const { return QDir(scratch->path()).filePath(rel); }

private slots:
    void init()
    {
        bin = std::make_unique<StubBin>();
        scratch = std::make_unique<QTemporaryDir>();
        QFile::remove(MULTICLOUD_FILE());
        QFile::remove(TRANSFER_HISTORY_FILE());
        window = std::make_unique<RozEdereZerodo>();
        // A credential store the test can look into; the desktop's own is the keyring test's matter.
        store = std::make_shared<bridge_test::MemoryStore>();
        window->multicloud = std::make_unique<MultiCloudBridgeEngine>(*window->engine, store);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->nav_list->setCurrentRow(5);
    }
    void cleanup()
    {
        window->engine->logout();
        app_test::close_window_after_workers(window);
        bin.reset();
        fake_.clear_faults();
        const QDir folder(QFileInfo(MULTICLOUD_FILE()).absolutePath());
        for (const QString& name : folder.entryList({QStringLiteral("multicloud_targets.json*")}, QDir::Files))
            QFile::remove(folder.filePath(name));
    }

    void start_up_without_file_shows_no_rows_and_delete_does_nothing()
    {
        QCOMPARE(targets().rowCount(), 0);
        const QString before = status();
        Answerer answers;
        press(page(), "btn_mc_del");
        QTest::qWait(30);
        QVERIFY(answers.titles.isEmpty());
        QCOMPARE(status(), before);
        QVERIFY(!QFile::exists(MULTICLOUD_FILE()));
    }

    void adds_a_target_of_each_provider()
    {
        struct Case {
            NewTarget form;
            QString name, provider, host, label, user_cell;
            int port;
        };
        const Case cases[] = {
            {{0, QString(), QString(), QStringLiteral("ali@yandex.ru"), QStringLiteral(" uygulama-sifresi ")},
             QStringLiteral("Yandex Disk (WebDAV)"), QStringLiteral("yandex_disk"), YANDEX_ROOT(),
             QStringLiteral("☁️ Yandex Disk"), QStringLiteral("ali@yandex.ru"), 443},
            {{1, QStringLiteral("  Drive Yedeğim  "), QString(), QString(), QStringLiteral("ya29.token")},
             QStringLiteral("Drive Yedeğim"), QStringLiteral("google_drive"), GDRIVE_ROOT() + QStringLiteral("/drive/v3"),
             QStringLiteral("☁️ Google Drive"), QStringLiteral("—"), 443},
            {{2, QStringLiteral("Bulut"), QStringLiteral(" https://bulut.example.org/remote.php/dav/files/ali "),
              QStringLiteral(" ali "), QStringLiteral("nc-parola")},
             QStringLiteral("Bulut"), QStringLiteral("webdav"), QStringLiteral("https://bulut.example.org/remote.php/dav/files/ali"),
             QStringLiteral("🌐 Nextcloud / WebDAV"), QStringLiteral("ali"), 443},
            {{3, QStringLiteral("Sunucu FTP"), QStringLiteral("ftp.example.org"), QStringLiteral("vev"), QStringLiteral("ftp-parola")},
             QStringLiteral("Sunucu FTP"), QStringLiteral("ftp"), QStringLiteral("ftp.example.org"),
             QStringLiteral("🖥️ FTP / FTPS Sunucu"), QStringLiteral("vev"), 21},
            {{4, QStringLiteral("SSH"), QStringLiteral("127.0.0.1"), QStringLiteral("vev"), QString()},
             QStringLiteral("SSH"), QStringLiteral("sftp"), QStringLiteral("127.0.0.1"),
             QStringLiteral("🔒 SFTP / SSH Sunucu"), QStringLiteral("vev"), 22},
            {{5, QStringLiteral("<b>Disk</b> & Arşiv"), QString(), QString(), QString()},
             QStringLiteral("<b>Disk</b> & Arşiv"), QStringLiteral("usb_disk"), QString(),
             QStringLiteral("🔌 USB / Harici Disk"), QStringLiteral("—"), 443},
        };
        QStringList ids;
        int n = 0;
        for (const Case& c : cases) {
            MULTICLOUD_CASE(c.provider);
            add(c.form);
            ++n;
            QCOMPARE(status(), QStringLiteral("✓ '") + c.name + QStringLiteral("' (") + c.label +
                                   QStringLiteral(") çoklu bulut hedeflerine eklendi."));
            QCOMPARE(targets().rowCount(), n);
            QCOMPARE(rows_of(targets()).last(), QStringList({c.name, c.label, c.host, c.user_cell}).join(QLatin1Char('|')));
            QCOMPARE(colour(targets(), n - 1, 1), QStringLiteral("#A78BFA"));
            QCOMPARE(targets().item(n - 1, 2)->toolTip(), QString());

            const QJsonArray file = stored_targets();
            QCOMPARE(file.size(), n);
            const QJsonObject t = file.last().toObject();
            QCOMPARE(t[QStringLiteral("name")].toString(), c.name);
            QCOMPARE(t[QStringLiteral("provider")].toString(), c.provider);
            QCOMPARE(t[QStringLiteral("host_or_path")].toString(), c.host);
            QCOMPARE(t[QStringLiteral("port")].toInt(), c.port);
            QCOMPARE(t[QStringLiteral("remote_root")].toString(), QStringLiteral("/"));
            QCOMPARE(t[QStringLiteral("secret_or_token")].toString(), QString());
            QVERIFY(t[QStringLiteral("id")].toString().startsWith(QStringLiteral("mc_")));
            ids << t[QStringLiteral("id")].toString();
            const QString secret = c.form.secret.trimmed();
            const auto kept = store->values.find(key_of(t));
            if (secret.isEmpty())
                QVERIFY(kept == store->values.end());
            else
                QCOMPARE(kept != store->values.end() ? QString::fromStdString(kept->second) : QString(), secret);

            // Name and secret go; provider, host and user stay for the next one.
            QCOMPARE(page().inp_mc_name->text(), QString());
            QCOMPARE(page().inp_mc_secret->text(), QString());
            QCOMPARE(page().inp_mc_host->text(), c.form.host);
            QCOMPARE(page().inp_mc_user->text(), c.form.user);
            QCOMPARE(page().cmb_mc_provider->currentIndex(), c.form.provider);
        }
        // Added within one second, yet each has an id (and a credential entry) of its own.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
        QVERIFY(!read_file(MULTICLOUD_FILE()).contains("parola"));
        QVERIFY(!read_file(MULTICLOUD_FILE()).contains("ya29"));
    }

    void refuses_a_target_without_its_server()
    {
        for (int provider : {2, 3, 4}) {
            MULTICLOUD_CASE(QString::number(provider));
            const NewTarget form{provider, QStringLiteral("Adsız"), QStringLiteral("  \t "), QStringLiteral("u"),
                                 QStringLiteral("s")};
            Answerer answers;
            add(form);
            QTRY_COMPARE(answers.titles, QStringList{QStringLiteral("Eksik Bilgi")});
            QCOMPARE(answers.texts, QStringList{QStringLiteral("Lütfen sunucu adresini veya klasör yolunu girin.")});
            QVERIFY(!QFile::exists(MULTICLOUD_FILE()));
            QCOMPARE(page().inp_mc_name->text(), form.name);
            QCOMPARE(page().inp_mc_secret->text(), form.secret);
            QCOMPARE(targets().rowCount(), 0);
        }
    }

    void a_password_in_an_address_is_never_shown()
    {
        add({2, QStringLiteral("Parolalı"), QStringLiteral("http://ali:gizli-parola@127.0.0.1:1/dav"), QString(),
             QString()});
        QCOMPARE(cell(targets(), 0, 2), QStringLiteral("http://ali@127.0.0.1:1/dav"));
        QVERIFY(!status().contains(QStringLiteral("gizli-parola")));
        targets().selectRow(0);
        // The listing fails (nothing listens on port 1); its line must not carry the password either.
        QVERIFY(QTest::qWaitFor([&] { return status().startsWith(QStringLiteral("⚠")); }, 20000));
        QVERIFY2(!status().contains(QStringLiteral("gizli-parola")), qPrintable(status()));
    }

    void without_a_credential_store_the_user_is_told_once()
    {
        store->reachable = false;
        add({3, QStringLiteral("Bir"), QStringLiteral("ftp.example.org"), QString(), QStringLiteral("birinci-parola")});
        QVERIFY2(status().contains(QStringLiteral("yalnızca program kapanana kadar bellekte tutuluyor")), qPrintable(status()));
        QVERIFY(status().startsWith(QStringLiteral("✓ 'Bir'")));
        add({3, QStringLiteral("İki"), QStringLiteral("ftp.example.org"), QString(), QStringLiteral("ikinci-parola")});
        QCOMPARE(status(), QStringLiteral("✓ 'İki' (🖥️ FTP / FTPS Sunucu) çoklu bulut hedeflerine eklendi."));
        QVERIFY(!read_file(MULTICLOUD_FILE()).contains("parola"));
        // Kept for this session: the list behind the table still has both secrets.
        QCOMPARE(window->_mc_targets.size(), std::size_t(2));
        QCOMPARE(window->_mc_targets[0].secret_or_token, QStringLiteral("birinci-parola"));
        QCOMPARE(window->_mc_targets[1].secret_or_token, QStringLiteral("ikinci-parola"));
    }

    void deletes_after_a_question_by_id_from_the_file_as_it_is_now()
    {
        MultiCloudTarget a = folder_target(QStringLiteral("mc_1"), QStringLiteral("A"), QStringLiteral("/a"));
        MultiCloudTarget b{QStringLiteral("mc_2"), QStringLiteral("B"), QStringLiteral("ftp"), QStringLiteral("ftp.b")};
        b.secret_or_token = QStringLiteral("b-parola");
        MultiCloudTarget c = folder_target(QStringLiteral("mc_3"), QStringLiteral("C"), QStringLiteral("/c"));
        c.secret_or_token = QStringLiteral("c-parola");
        store_targets({a, b, c});
        files().setRowCount(2);

        struct Case {
            const char* what;
            QMessageBox::StandardButton answer;
            QStringList names_after;
        };
        const Case cases[] = {
            {"answered no", QMessageBox::No, {"A", "B", "C"}},
            {"answered yes", QMessageBox::Yes, {"A", "C", "D"}},
        };
        for (const Case& k : cases) {
            MULTICLOUD_CASE(k.what);
            targets().selectRow(1);
            // Another copy of the program adds D after this window read the file.
            if (k.answer == QMessageBox::Yes)
                MultiCloudBridgeEngine(*window->engine, store)
                    .save_targets({a, b, c, folder_target(QStringLiteral("mc_4"), QStringLiteral("D"), QStringLiteral("/d"))});
            Answerer answers(k.answer);
            press(page(), "btn_mc_del");
            QCOMPARE(answers.titles, QStringList{QStringLiteral("Hedefi Sil")});
            QCOMPARE(answers.texts,
                     QStringList{QStringLiteral("'B' hedefi ve kayıtlı parolası silinsin mi? Bu işlem geri alınamaz.")});
            QCOMPARE(answers.formats.front(), Qt::PlainText);
            QStringList names;
            for (const QJsonValue& v : stored_targets())
                names << v.toObject()[QStringLiteral("name")].toString();
            QCOMPARE(names, k.names_after);
        }
        QCOMPARE(rows_of(targets()).size(), 3);
        QCOMPARE(cell(targets(), 2, 0), QStringLiteral("D"));
        QCOMPARE(files().rowCount(), 0);
        QCOMPARE(status(), QStringLiteral("✓ Seçili çoklu bulut/sunucu hedefi silindi."));
        QVERIFY(!store->values.count(QStringLiteral("multicloud_target:mc_2")));
        QCOMPARE(store->values[QStringLiteral("multicloud_target:mc_3")], std::string("c-parola"));

        // A current row that is no longer visibly selected is no choice: nothing is asked or deleted.
        targets().setCurrentCell(0, 0);
        targets().clearSelection();
        Answerer none;
        press(page(), "btn_mc_del");
        QTest::qWait(30);
        QVERIFY(none.titles.isEmpty());
        QCOMPARE(stored_targets().size(), 3);
    }

    void a_cut_targets_file_is_set_aside_not_overwritten()
    {
        for (const char* action : {"add", "delete"}) {
            MULTICLOUD_CASE(action);
            const QByteArray cut = R"([{"id": "mc_1", "name": "Kalan", "provider": "usb_disk", "host_or_path": "/k"}, 42,)"
                                   R"( {"id": "mc_2", "name": "Okunamayan", "provider": "ftp", "host_or_path": "f"}])";
            QVERIFY(write_file(MULTICLOUD_FILE(), cut));
            window->_refresh_multicloud_targets_table();
            QCOMPARE(targets().rowCount(), 1);
            if (QLatin1String(action) == QLatin1String("add")) {
                add({5, QStringLiteral("Yeni"), QStringLiteral("/yeni"), QString(), QString()});
            } else {
                targets().selectRow(0);
                Answerer yes;
                press(page(), "btn_mc_del");
            }
            QVERIFY2(status().contains(QStringLiteral("Bozuk hedefler dosyası kenara alındı: ")), qPrintable(status()));
            const QDir folder(QFileInfo(MULTICLOUD_FILE()).absolutePath());
            const QStringList aside = folder.entryList({QStringLiteral("multicloud_targets.json.bad-*")}, QDir::Files);
            QCOMPARE(aside.size(), 1);
            QCOMPARE(read_file(folder.filePath(aside.first())), cut);
            QVERIFY(status().contains(aside.first()));
            QCOMPARE(stored_targets().size(), QLatin1String(action) == QLatin1String("add") ? 2 : 0);
            QFile::remove(folder.filePath(aside.first()));
        }
    }

    void browses_a_folder_target_two_levels_down_and_back()
    {
        const QString root = scratch_path(QStringLiteral("disk"));
        QVERIFY(write_file(root + QStringLiteral("/Alt/Derin/c.txt"), "ccc"));
        QVERIFY(write_file(root + QStringLiteral("/Alt/b.bin"), QByteArray(2048, 'b')));
        QVERIFY(write_file(root + QStringLiteral("/<b>kalın<i>.txt"), "x"));
        QVERIFY(write_file(root + QStringLiteral("/.gizli"), "x"));
        store_targets({folder_target(QStringLiteral("mc_1"), QStringLiteral("Disk"), root),
                       folder_target(QStringLiteral("mc_2"), QStringLiteral("Kayıp"), scratch_path(QStringLiteral("yok")))});

        targets().selectRow(0);
        QCOMPARE(status(), QStringLiteral("'Disk' (🔌 USB / Harici Disk) dosyaları listeleniyor..."));
        QVERIFY(wait_status(*window, QStringLiteral("✓ ")));
        QCOMPARE(status(), QStringLiteral("✓ 'Disk' üzerinde 2 öğe listelendi."));
        QCOMPARE(files().rowCount(), 2);
        QCOMPARE(cell(files(), 0, 0) + QLatin1Char('|') + cell(files(), 0, 1) + QLatin1Char('|') + cell(files(), 0, 2),
                 QStringLiteral("▸ Alt|Klasör|Klasör"));
        QCOMPARE(cell(files(), 1, 0), QStringLiteral("• <b>kalın<i>.txt"));
        QCOMPARE(cell(files(), 1, 1), QStringLiteral("Dosya"));

        struct Step {
            int row;  // double-clicked
            QString status;
            QStringList names;
        };
        const Step steps[] = {
            {0, QStringLiteral("✓ 'Disk' üzerinde '/Alt' klasöründe 2 öğe listelendi."),
             {QStringLiteral("▴ .."), QStringLiteral("▸ Derin"), QStringLiteral("• b.bin")}},
            {1, QStringLiteral("✓ 'Disk' üzerinde '/Alt/Derin' klasöründe 1 öğe listelendi."),
             {QStringLiteral("▴ .."), QStringLiteral("• c.txt")}},
            {0, QStringLiteral("✓ 'Disk' üzerinde '/Alt' klasöründe 2 öğe listelendi."),
             {QStringLiteral("▴ .."), QStringLiteral("▸ Derin"), QStringLiteral("• b.bin")}},
            {0, QStringLiteral("✓ 'Disk' üzerinde 2 öğe listelendi."),
             {QStringLiteral("▸ Alt"), QStringLiteral("• <b>kalın<i>.txt")}},
        };
        for (const Step& s : steps) {
            MULTICLOUD_CASE(s.status);
            window->lbl_status->clear();
            emit files().cellDoubleClicked(s.row, 0);
            QVERIFY(wait_status(*window, QStringLiteral("✓ ")));
            QCOMPARE(status(), s.status);
            QStringList names;
            for (int r = 0; r < files().rowCount(); ++r)
                names << cell(files(), r, 0);
            QCOMPARE(names, s.names);
        }
        // A file row leads nowhere.
        window->lbl_status->clear();
        emit files().cellDoubleClicked(1, 0);
        QTest::qWait(50);
        QCOMPARE(status(), QString());

        // A failed listing keeps the rows and says why.
        targets().selectRow(1);
        QVERIFY(wait_status(*window, QStringLiteral("⚠ ")));
        QCOMPARE(status(), QStringLiteral("⚠ Disk bağlama noktası bulunamadı: ") + scratch_path(QStringLiteral("yok")));
        QCOMPARE(files().rowCount(), 2);
    }

    void cross_backup_each_way_with_a_failing_file()
    {
        sign_in(*window);
        fake_.with_drive([](fake::FakeDriveTree& d) {
            d.add_folder("/Yedek");
            d.add_file("/Yedek/iyi.txt", "iyi icerik");
            d.add_file("/Yedek/bozuk.txt", "bozuk icerik");
            return 0;
        });
        const QString disk = scratch_path(QStringLiteral("hedef"));
        // A folder where the copy would land: that file cannot be written.
        QVERIFY(QDir().mkpath(disk + QStringLiteral("/bozuk.txt")));
        store_targets({folder_target(QStringLiteral("mc_1"), QStringLiteral("Arşiv"), disk)});
        window->current_remote_dir = QStringLiteral("/Yedek");

        {
            Answerer none;
            targets().clearSelection();
            press(page(), "btn_mc_od2t");
            QCOMPARE(none.titles, QStringList{QStringLiteral("Bilgi")});
            QCOMPARE(none.texts, QStringList{QStringLiteral("Lütfen sol tablodan bir bulut veya sunucu hedefi seçin.")});
        }
        targets().selectRow(0);
        QVERIFY(wait_status(*window, QStringLiteral("✓ 'Arşiv' üzerinde")));

        {
            Answerer boxes;
            press(page(), "btn_mc_od2t");
            QCOMPARE(status(), QStringLiteral("OneDrive ↔ 'Arşiv' çapraz yedekleme yürütülüyor..."));
            QTRY_VERIFY_WITH_TIMEOUT(!boxes.titles.isEmpty(), 20000);
            QCOMPARE(boxes.titles.first(), QStringLiteral("Çoklu Zozod Çapraz Yedekleme"));
            QCOMPARE(boxes.texts.first(), QStringLiteral("OneDrive ('/Yedek') ➔ Arşiv çapraz yedekleme tamamlandı: "
                                                         "1 dosya aktarıldı (1 hata)."));
        }
        QCOMPARE(read_file(disk + QStringLiteral("/iyi.txt")), QByteArray("iyi icerik"));
        QVERIFY(read_file(TRANSFER_HISTORY_FILE()).contains("Kısmi"));
        // The target that received the copies is listed again.
        QVERIFY(wait_status(*window, QStringLiteral("✓ 'Arşiv' üzerinde 2 öğe")));

        QVERIFY(write_file(disk + QStringLiteral("/yeni.txt"), "yeni"));
        QVERIFY(write_file(disk + QStringLiteral("/reddedilen.txt"), "red"));
        fake::FaultRule refuse;
        refuse.method = "PUT";
        refuse.path = "/v1.0/me/drive/root:/Yedek/reddedilen.txt:/content";
        refuse.fault = fake::FakeFault::http(403);
        fake_.add_fault(refuse);
        {
            Answerer boxes;
            press(page(), "btn_mc_t2od");
            QTRY_VERIFY_WITH_TIMEOUT(!boxes.titles.isEmpty(), 20000);
            QCOMPARE(boxes.titles.first(), QStringLiteral("Çoklu Zozod Çapraz Yedekleme"));
            QCOMPARE(boxes.texts.first(), QStringLiteral("Arşiv ➔ OneDrive ('/Yedek') çapraz yedekleme tamamlandı: "
                                                         "2 dosya aktarıldı (1 hata)."));
        }
        QVERIFY(fake_.dump_drive().find("yeni.txt") != std::string::npos);
        QVERIFY(fake_.dump_drive().find("reddedilen.txt") == std::string::npos);
    }

    void context_menu_offers_its_entries_in_order()
    {
        store_targets({folder_target(QStringLiteral("mc_1"), QStringLiteral("A"), scratch->path()),
                       folder_target(QStringLiteral("mc_2"), QStringLiteral("Ar&Ge"), scratch->path())});
        window->current_remote_dir = QStringLiteral("/Belgeler");

        QStringList texts;
        {
            ModalWatch watch(ModalWatch::Kind::popup, [&](QWidget* w) {
                auto* menu = qobject_cast<QMenu*>(w);
                QVERIFY(menu);
                for (QAction* a : menu->actions())
                    texts << (a->isSeparator() ? QStringLiteral("—") : a->text());
                menu->close();
            });
            right_click(targets(), targets().visualItemRect(targets().item(1, 0)).center());
            QVERIFY(watch.fired());
        }
        QCOMPARE(texts, QStringList({QStringLiteral("▸ 'Ar&&Ge' Dosyalarını Listele"),
                                     QStringLiteral("OneDrive ('/Belgeler') -> 'Ar&&Ge' Hedefine Yedekle"),
                                     QStringLiteral("⇄ 'Ar&&Ge' Hedefinden ➔ OneDrive'a Yedekle"), QStringLiteral("—"),
                                     QStringLiteral("⊖ Bu Hedefi Sil")}));
        QCOMPARE(targets().currentRow(), 1);

        // The last entry deletes the row under the pointer, after the question.
        Answerer yes;
        ModalWatch watch(ModalWatch::Kind::popup, [](QWidget* w) { qobject_cast<QMenu*>(w)->actions().last()->trigger(); });
        right_click(targets(), targets().visualItemRect(targets().item(1, 0)).center());
        QTRY_VERIFY(watch.fired());
        QCOMPARE(yes.titles, QStringList{QStringLiteral("Hedefi Sil")});
        QCOMPARE(stored_targets().size(), 1);
        QCOMPARE(cell(targets(), 0, 0), QStringLiteral("A"));

        // Nothing current: no menu.
        targets().setRowCount(0);
        window->_mc_targets.clear();
        ModalWatch never(ModalWatch::Kind::popup, [](QWidget* w) { w->close(); });
        right_click(targets(), QPoint(5, 5));
        QTest::qWait(30);
        QVERIFY(!never.fired());
    }

    // The card with targets listed, as the README shows it (build/screenshots/multicloud_targets.png).
    void screenshot()
    {
        vev::_apply_dark_palette(*qApp);
        window->resize(1500, 960);
        const QString root = scratch_path(QStringLiteral("ekran"));
        QVERIFY(write_file(root + QStringLiteral("/Fotoğraflar/a.jpg"), "a"));
        QVERIFY(write_file(root + QStringLiteral("/rapor.pdf"), QByteArray(40000, 'r')));
        store_targets({MultiCloudTarget{QStringLiteral("mc_1"), QStringLiteral("Nextcloud Ev"), QStringLiteral("webdav"),
                                        QStringLiteral("https://bulut.example.org/remote.php/dav/files/ali"), 443,
                                        QStringLiteral("ali")},
                       MultiCloudTarget{QStringLiteral("mc_2"), QStringLiteral("Yedek FTP"), QStringLiteral("ftp"),
                                        QStringLiteral("ftp.example.org"), 21, QStringLiteral("vev")},
                       MultiCloudTarget{QStringLiteral("mc_3"), QStringLiteral("SSH Sunucu"), QStringLiteral("sftp"),
                                        QStringLiteral("sunucu.example.org"), 22, QStringLiteral("yedek")},
                       folder_target(QStringLiteral("mc_4"), QStringLiteral("Arşiv Diski"), root)});
        targets().selectRow(3);
        QVERIFY(wait_status(*window, QStringLiteral("✓ 'Arşiv Diski' üzerinde 2 öğe listelendi.")));
        const QImage shot = window->grab().toImage();
        const QString out_dir = QDir(QString::fromLocal8Bit(qgetenv("VEV_BUILD_DIR"))).filePath(QStringLiteral("screenshots"));
        QVERIFY(QDir().mkpath(out_dir));
        QVERIFY(shot.save(QDir(out_dir).filePath(QStringLiteral("multicloud_targets.png")), "PNG"));
    }
};

int main(int argc, char** argv)
{
    // No desktop store for the window's first bridge: the test gives it its own.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return app_test::run_with_fake_graph<TargetsCardTest>(argc, argv, "VEV_TARGETS_TEST_SOCKETS");
}

#include "targets_card_test.moc"
