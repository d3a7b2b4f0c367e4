// The account page against the fake Graph server: layout and texts, saving the settings, the account
// refresh with its quota shapes and the explorer listing it starts, answers that come too late, sign-out.
#include "app/account/account_page.h"
#include "app/start/dark_palette.h"
#include "cloud_engine/config/engine_module.h"
#include "tests/account/account_test_support_p.h"
#include "tests/app_support/fake_graph_reexec_p.h"
#include "tests/app_support/file_size_limit_p.h"

#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>

using namespace vev;
using namespace account_test;
using vev::fake::FakeDriveTree;
using vev::fake::FakeRequest;
using vev::fake::FakeResponse;

namespace {

// Compared in full wherever a test expects the signed-out card.
const QString kNotSignedIn = QStringLiteral(
    "Durum: Henüz oturum açılmadı. Aşağıdaki '1. Microsoft Cihaz Kodu ile Bağlan' veya '2. Tarayıcı ile Tek Tıkla "
    "Bağlan' butonuna tıklayın.");
// Header colours: amber while signed out, green once an account answer was shown. A failed refresh
// changes neither.
const QString kAmber = QStringLiteral("color: #FBBF24; background: transparent;");
const QString kGreen = QStringLiteral("color: #34D399; background: transparent;");

// Builds the account answer the fake server gives. A null quota leaves the key out instead of
// sending null. The drive type is sent in lower case, and the card is expected to show it in
// capitals.
Json drive_with(const Json& quota, const Json& user = Json{{"displayName", "Ayşe Yılmaz"}, {"email", "ayse@example.com"}},
                const char* drive_type = "personal")
{
    Json drive = {{"id", "d1"}, {"driveType", drive_type}, {"owner", {{"user", user}}}};
    if (!quota.is_null())
        drive["quota"] = quota;
    return drive;
}

}  // namespace

// Runs the real window against a fake server that all tests share. init() resets the server and
// opens a new window before each test and each data row, and cleanup() signs out and destroys it,
// so no test depends on what an earlier one left.
class AccountPageTest : public QObject {
    Q_OBJECT

public:
    explicit AccountPageTest(fake::FakeGraphServer& fake) : server(fake) {}

private:
    // Not owned: the server has to outlive this object.
    fake::FakeGraphServer& server;
    // Held by pointer because some tests close the window and open another, to see what the
    // constructor makes of a settings file or stored tokens.
    std::unique_ptr<RozEdereZerodo> window;

    // Looked up through the window on each call, so it stays right after a test has replaced the
    // window.
    AccountPage* page() const { return window->account_page; }
    QString status() const { return window->lbl_status->text(); }
    QString header() const { return window->lbl_top_account->text(); }

    // Returns nothing because QVERIFY leaves the function with a plain return. That ends only this
    // helper; the calling test goes on, with the failure recorded.
    void open_window()
    {
        window = std::make_unique<RozEdereZerodo>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Runs the event loop until the workers are gone, for at most 30 seconds. It passes at once
    // when none is active, so call it after the action that starts one.
    void idle() { QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000); }
    // Stores tokens directly in the engine, with no sign-in dialogue. The access token is the one
    // init() tells the server to accept; another value here would make the signed-in tests fail.
    void sign_in()
    {
        QVERIFY(window->engine->_save_tokens(
            Json{{"access_token", "fake-access-token"}, {"refresh_token", "fake-refresh"}, {"expires_in", 3600}}));
    }
    // Counts exact matches of method and path in the server's log. The count reaches back to the
    // last clear_log(), so tests clear the log just before the action they measure.
    int requests_to(const std::string& method, const std::string& path) const
    {
        int n = 0;
        for (const FakeRequest& r : server.requests())
            if (r.method == method && r.path == path)
                ++n;
        return n;
    }
    // Signs in and refreshes until the answer is shown.
    void refresh_signed_in()
    {
        sign_in();
        page()->_refresh_account_status();
        // Checked before the event loop runs again, while the answer cannot have been shown yet.
        QCOMPARE(status(), QStringLiteral("Microsoft OneDrive hesap ve kota bilgileri alınıyor..."));
        idle();
    }

private slots:
    // The order matters: server and settings file are reset before the window opens, because its
    // constructor already reads the settings and refreshes the account. The log is cleared last,
    // so requests made while opening do not count in the tests.
    void init()
    {
        server.clear_faults();
        server.clear_routes();
        // Back to the server's built-in account, which shows as "Deneme Kullanıcı" with 1 of 5 GB
        // used.
        server.set_drive_resource(std::nullopt);
        server.set_valid_token("fake-access-token");
        server.with_drive([](FakeDriveTree& d) {
            // A whole new tree, so files added by an earlier test are gone. The root then holds
            // two entries, the number first_listing_from_constructor() expects.
            d = FakeDriveTree();
            d.add_folder("/Belgeler");
            d.add_file("/not.txt", "x");
            return 0;
        });
        // Values saved by an earlier test would otherwise fill the fields of the new window.
        QFile::remove(SETTINGS_FILE());
        open_window();
        server.clear_log();
    }
    // Workers must have ended before the window they report to is destroyed. The sign-out removes
    // the token file, so the next window starts signed out. A test that resets the window has to
    // open another, because this function uses it.
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!window->workers_still_running(), 30000);
        window->engine->logout();
        window.reset();
    }

    void page_frame_and_cards()
    {
        // The same number as the page's row in the navigation list, which signed_in_screenshot()
        // selects.
        QCOMPARE(window->pages->indexOf(page()), 4);
        // Starts from another page, so that the click has to do the switching.
        window->nav_list->setCurrentRow(0);
        QTest::mouseClick(child<QPushButton>(*window, QStringLiteral("btn_quick_connect")), Qt::LeftButton);
        QCOMPARE(window->pages->currentWidget(), page());
        QCOMPARE(page()->layout()->contentsMargins(), QMargins(4, 2, 4, 2));
        QCOMPARE(page()->layout()->spacing(), 12);

        struct Card {
            const char* title_name;
            const char* title;
            int point_size;
            const char* style;
            int spacing;
        };
        // In the order of the cards on the page: the index is also the position in the layout.
        const Card cards[] = {
            {"lbl_acc_title", "Microsoft OneDrive Hesap ve Depolama Kotası Durumu", 11, "color: #34D399;", 8},
            {"lbl_cfg", "Gelişmiş Bağlantı ve Özel Azure App (Client ID) Ayarları", 10, "color: #6CB4FF;", 8},
            {"lbl_ext", "Vev Zozod — Zozod Yedekleme ve Eşitleme", 10, "color: #A78BFA;", 6},
        };
        auto* layout = qobject_cast<QVBoxLayout*>(page()->layout());
        QVERIFY(layout);
        QCOMPARE(layout->count(), 4);  // three cards, then the stretch
        QVERIFY(layout->itemAt(3)->spacerItem());
        // The stretch takes the spare height, which keeps the cards together at the top.
        QCOMPARE(layout->stretch(3), 1);
        for (int i = 0; i < 3; ++i) {
            ACCOUNT_CASE(cards[i].title_name);
            const auto* title = child<QLabel>(*page(), QLatin1String(cards[i].title_name));
            QVERIFY(title);
            // The three cards share one object name, so each is found through its title label,
            // whose parent it is.
            const auto* card = qobject_cast<QFrame*>(title->parentWidget());
            QVERIFY(card);
            QCOMPARE(layout->itemAt(i)->widget(), card);
            QCOMPARE(card->objectName(), QStringLiteral("SectionCard"));
            QCOMPARE(card->layout()->contentsMargins(), QMargins(16, 12, 16, 12));
            QCOMPARE(card->layout()->spacing(), cards[i].spacing);
            QCOMPARE(card->layout()->itemAt(0)->widget(), title);
            QCOMPARE(title->text(), QString::fromUtf8(cards[i].title));
            QCOMPARE(title->styleSheet(), QLatin1String(cards[i].style));
            QCOMPARE(title->font().pointSize(), cards[i].point_size);
            QVERIFY(title->font().bold());
            QCOMPARE(title->font().family(), window->font_family);
        }

        QCOMPARE(page()->lbl_acc_details->font().pointSize(), 10);
        QCOMPARE(page()->quota_bar->minimum(), 0);
        QCOMPARE(page()->quota_bar->maximum(), 100);
        // Height, minimum and maximum are all 16: the bar is fixed, and no layout can stretch or
        // squeeze it.
        QCOMPARE(page()->quota_bar->height(), 16);
        QCOMPARE(page()->quota_bar->minimumHeight(), 16);
        QCOMPARE(page()->quota_bar->maximumHeight(), 16);
        QCOMPARE(page()->quota_bar->format(), QStringLiteral("%p%"));

        const auto* desc = child<QLabel>(*page(), QStringLiteral("lbl_ext_desc"));
        QVERIFY(desc);
        QVERIFY(desc->wordWrap());
        QCOMPARE(desc->font().pointSize(), 9);
        QCOMPARE(desc->styleSheet(), QStringLiteral("color: #B3B3B3;"));
        // Only the opening and two later passages are compared; the rest of the text may change
        // without failing here.
        QVERIFY(desc->text().startsWith(QStringLiteral(
            "Vev Zozod, Microsoft Graph API v1.0 resmi OAuth 2.0 protokolünü kullanır. Şifreniz hiçbir zaman Vev Zozod "
            "tarafından görülmez veya saklanmaz;")));
        QVERIFY(desc->text().contains(QStringLiteral("(login.microsoftonline.com / login.live.com)")));
        QVERIFY(desc->text().contains(QStringLiteral("'1. Microsoft Cihaz Kodu ile Bağlan'")));

        // Every label of the page shows its text as written.
        for (const QLabel* label : page()->findChildren<QLabel*>()) {
            ACCOUNT_CASE(label->objectName());
            // Names come from the account, and Qt's automatic format would render "<b>Ali</b>" as
            // bold text instead of showing the tags.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    // The table gives the order from left to right. A null tip means the tooltip is too long to
    // list and is checked in part after the loop.
    void buttons_in_order()
    {
        struct ButtonCase {
            QPushButton* button;
            const char* name;
            const char* text;
            const char* tip;
        };
        const ButtonCase buttons[] = {
            {page()->btn_login_device, "btn_login_device", "1. Cihaz Kodu ile Bağlan (Önerilen)", nullptr},
            {page()->btn_login_browser, "btn_login_browser", "2. Tarayıcı ile Bağlan",
             "Tarayıcı OAuth penceresi ile tek tıkla Microsoft hesabı bağlar."},
            {page()->btn_import_rclone, "btn_import_rclone", "3. URL / Token ile Bağlan",
             "Doğrudan Microsoft yönlendirme URL'si veya token JSON'u yapıştırarak bağlanır."},
            {page()->btn_logout, "btn_logout", "Oturumu Kapat", "Kayıtlı OneDrive oturumunu temizler ve çıkış yapar."},
        };
        // One row below the quota bar, left to right, all enabled whatever the sign-in state.
        QLayout* card = page()->quota_bar->parentWidget()->layout();
        // Counted from the card's title at 0: the bar is at 2 and the button row directly follows
        // at 3.
        QCOMPARE(card->indexOf(page()->quota_bar), 2);
        QLayout* row = card->itemAt(3)->layout();
        QVERIFY(row);
        QCOMPARE(row->count(), 4);
        QCOMPARE(row->spacing(), 8);
        for (int i = 0; i < 4; ++i) {
            const ButtonCase& c = buttons[i];
            ACCOUNT_CASE(c.name);
            QCOMPARE(row->itemAt(i)->widget(), c.button);
            QCOMPARE(c.button->objectName(), QLatin1String(c.name));
            QCOMPARE(c.button->text(), QString::fromUtf8(c.text));
            if (c.tip)
                QCOMPARE(c.button->toolTip(), QString::fromUtf8(c.tip));
            QCOMPARE(c.button->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(c.button->font().pointSize(), 9);
            QVERIFY(c.button->font().bold());
            QCOMPARE(c.button->font().family(), window->font_family);
            // The window is signed out here, so this also covers the sign-out button without an
            // account.
            QVERIFY(c.button->isEnabled());
        }
        QVERIFY(page()->btn_login_device->toolTip().contains(QStringLiteral("login.microsoftonline.com")));
        QVERIFY(page()->btn_login_device->toolTip().contains(QStringLiteral("cihaz kod")));
    }

    void settings_grid()
    {
        // Item 0 of the card is its title, item 1 the grid.
        auto* grid = qobject_cast<QGridLayout*>(page()->inp_client_id->parentWidget()->layout()->itemAt(1)->layout());
        QVERIFY(grid);
        QCOMPARE(grid->spacing(), 8);
        const auto* l0 = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget());
        const auto* l1 = qobject_cast<QLabel*>(grid->itemAtPosition(1, 0)->widget());
        QVERIFY(l0 && l1);
        QCOMPARE(l0->text(), QStringLiteral("Microsoft OAuth2 Client ID:"));
        QCOMPARE(l1->text(), QStringLiteral("Yerel Yedekleme Klasörü:"));
        QCOMPARE(grid->itemAtPosition(0, 1)->widget(), page()->inp_client_id);
        QCOMPARE(grid->itemAtPosition(1, 1)->widget(), page()->inp_default_backup_dir);
        // The save button is beside both fields, spanning their two rows.
        QCOMPARE(grid->itemAtPosition(0, 2)->widget(), page()->btn_save_cfg);
        // itemAtPosition gives the same widget for each cell it covers, so finding the button in
        // both rows shows the span. The position query below confirms it: row 0, column 2, two
        // rows, one column.
        QCOMPARE(grid->itemAtPosition(1, 2)->widget(), page()->btn_save_cfg);
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(page()->btn_save_cfg), &row, &column, &rows, &columns);
        QCOMPARE(QList<int>({row, column, rows, columns}), QList<int>({0, 2, 2, 1}));
        // The last index means the button was added after the labels and fields.
        QCOMPARE(grid->indexOf(page()->btn_save_cfg), grid->count() - 1);
        QCOMPARE(page()->btn_save_cfg->text(), QStringLiteral("✓ Ayarları Kaydet"));
        QCOMPARE(page()->btn_save_cfg->cursor().shape(), Qt::PointingHandCursor);
        // The grid keeps the application font: nothing of its own.
        const QWidget* plain[] = {l0, l1, page()->inp_client_id, page()->inp_default_backup_dir, page()->btn_save_cfg};
        for (const QWidget* w : plain) {
            ACCOUNT_CASE(w->objectName());
            // Qt sets this attribute when a widget is given a font of its own; without it the font
            // is inherited.
            QVERIFY(!w->testAttribute(Qt::WA_SetFont));
            QVERIFY(w->styleSheet().isEmpty());
            QVERIFY(w->toolTip().isEmpty());
        }

        // The engine's defaults fill the fields, and a settings file's own values replace them.
        QCOMPARE(page()->inp_client_id->text(), QString::fromStdString((*window->engine->settings())["client_id"]));
        QCOMPARE(page()->inp_default_backup_dir->text(), QDir::home().filePath(QStringLiteral("OneDrive_Vev_Yedek")));
        // The fields are filled when the window is built, so the file is written while no window
        // exists. The blanks around the id must survive: loading shows the value as stored, and
        // trimming belongs to saving.
        window.reset();
        QVERIFY(write_file(SETTINGS_FILE(), R"({"client_id": " özel-id ", "default_backup_local_dir": "/yedek/Ç"})"));
        open_window();
        QCOMPARE(page()->inp_client_id->text(), QStringLiteral(" özel-id "));
        QCOMPARE(page()->inp_default_backup_dir->text(), QStringLiteral("/yedek/Ç"));
    }

    // Typed values first, then what must reach the file. Blanks inside the fields' ends are
    // dropped, including tabs, and a field of blanks alone is stored as an empty string.
    void save_settings_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("saved_client");
        QTest::addColumn<QString>("saved_folder");
        QTest::newRow("blanks only") << "   " << " \t " << "" << "";
        QTest::newRow("blanks around") << "  my-app-id \t" << " /yedek/Şubat  " << "my-app-id" << "/yedek/Şubat";
        QTest::newRow("empty") << "" << "" << "" << "";
    }

    // Both keys are written every time, trimmed; the fields keep what was typed; other keys stay.
    void save_settings()
    {
        QFETCH(QString, client);
        QFETCH(QString, folder);
        QFETCH(QString, saved_client);
        QFETCH(QString, saved_folder);
        // A key the page has no field for, stored first to show that saving the form does not drop
        // it.
        window->engine->save_settings(Json{{"redirect_uri", "http://127.0.0.1:1/"}});
        page()->inp_client_id->setText(client);
        page()->inp_default_backup_dir->setText(folder);
        // A different text beforehand, so that the success message can only come from this click.
        window->lbl_status->setText(QStringLiteral("önce"));
        QTest::mouseClick(page()->btn_save_cfg, Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("✓ Vev Zozod ayarları kaydedildi."));
        QCOMPARE(page()->inp_client_id->text(), client);
        QCOMPARE(page()->inp_default_backup_dir->text(), folder);

        QFile file(SETTINGS_FILE());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json on_disk = Json::parse(file.readAll().toStdString());
        QCOMPARE(QString::fromStdString(on_disk.value("client_id", std::string("<none>"))), saved_client);
        QCOMPARE(QString::fromStdString(on_disk.value("default_backup_local_dir", std::string("<none>"))), saved_folder);
        QCOMPARE(on_disk.value("redirect_uri", std::string()), std::string("http://127.0.0.1:1/"));
        // The engine's settings in memory must follow the file, not just the file itself.
        QCOMPARE(QString::fromStdString((*window->engine->settings())["client_id"]), saved_client);
        // Saving again without a change writes both keys again.
        QVERIFY(file.remove());
        // The file was just deleted and the fields are unchanged, so it can reappear only if
        // saving skips no write for equal values.
        QTest::mouseClick(page()->btn_save_cfg, Qt::LeftButton);
        QVERIFY(QFile::exists(SETTINGS_FILE()));
    }

    // A write that fails never claims success, says so, and keeps the form as typed.
    void save_settings_failure()
    {
        page()->inp_client_id->setText(QStringLiteral(" yeni-id "));
        page()->inp_default_backup_dir->setText(QStringLiteral("/yedek"));
        {
            // Every write past a few bytes fails (root ignores permissions, not this limit).
            vev_test::FileSizeLimit limit(8);
            // Only the click runs under the limit. It ends with the block, so later writes of the
            // test program work again.
            QTest::mouseClick(page()->btn_save_cfg, Qt::LeftButton);
        }
        QVERIFY2(status().startsWith(QStringLiteral("⚠ Ayarlar kaydedilemedi: ")), qPrintable(status()));
        // The failure text contains "kaydedilemedi", which does not include "kaydedildi", so this
        // catches a success message without tripping over the expected one.
        QVERIFY(!status().contains(QStringLiteral("kaydedildi")));
        QCOMPARE(page()->inp_client_id->text(), QStringLiteral(" yeni-id "));
        QCOMPARE(page()->inp_default_backup_dir->text(), QStringLiteral("/yedek"));
    }

    void signed_out_state()
    {
        // The constructor's refresh found no sign-in: amber, the hint, no worker, the status untouched.
        QCOMPARE(header(), QStringLiteral("OneDrive: Bağlı Değil"));
        QCOMPARE(window->lbl_top_account->styleSheet(), kAmber);
        QCOMPARE(page()->lbl_acc_details->text(), kNotSignedIn);
        QCOMPARE(page()->quota_bar->value(), 0);
        window->lbl_status->setText(QStringLiteral("önce"));
        page()->_refresh_account_status();
        // Checked without waiting: a signed-out refresh must return without having started a
        // worker.
        QVERIFY(window->_active_workers.isEmpty());
        QCOMPARE(status(), QStringLiteral("önce"));
        // init() cleared the log after opening the window, so this covers the refresh called here.
        QCOMPARE(server.request_count(), std::size_t(0));
    }

    // Each row holds the account answer as JSON text, the header, the card text and the bar's
    // value. Sizes use steps of 1024, and the percentage has one decimal.
    void quota_shapes_data()
    {
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("details");
        QTest::addColumn<int>("bar");
        // 1073741824 of 5368709120 bytes is 1 of 5 GB, so 20.0 percent and a bar at 20. The
        // deleted 1048576 bytes show as 1.0 MB.
        QTest::newRow("fifth used")
            << QString::fromStdString(drive_with({{"total", 5368709120LL}, {"used", 1073741824LL},
                                                  {"remaining", 4294967296LL}, {"deleted", 1048576}})
                                          .dump())
            << "Ayşe Yılmaz  •  1.00 GB / 5.00 GB (%20.0)"
            << "Hesap Sahibi : Ayşe Yılmaz (ayse@example.com)  |  Tür: PERSONAL\n"
               "Toplam Alan  : 5.00 GB   •   Kullanılan: 1.00 GB (%20.0)   •   Boş Alan: 4.00 GB   •   Geri Dönüşüm: 1.0 MB"
            << 20;
        // A total of zero must not lead to a division: the share is 0.0. The missing remaining and
        // deleted values show as 0 B.
        QTest::newRow("zero total") << QString::fromStdString(drive_with({{"total", 0}, {"used", 0}}).dump())
                                    << "Ayşe Yılmaz  •  0 B / 0 B (%0.0)"
                                    << "Hesap Sahibi : Ayşe Yılmaz (ayse@example.com)  |  Tür: PERSONAL\n"
                                       "Toplam Alan  : 0 B   •   Kullanılan: 0 B (%0.0)   •   Boş Alan: 0 B   •   Geri Dönüşüm: 0 B"
                                    << 0;
        // With nothing but an id, the name and address fall back to fixed texts, and the type to
        // PERSONAL.
        QTest::newRow("no quota, no owner") << QString::fromStdString(Json{{"id", "d1"}}.dump())
                                            << "Microsoft OneDrive Kullanıcısı  •  0 B / 0 B (%0.0)"
                                            << "Hesap Sahibi : Microsoft OneDrive Kullanıcısı (Onaylı Hesap)  |  Tür: PERSONAL\n"
                                               "Toplam Alan  : 0 B   •   Kullanılan: 0 B (%0.0)   •   Boş Alan: 0 B   •   Geri "
                                               "Dönüşüm: 0 B"
                                            << 0;
        // 1500 of 1000 bytes is 150.0 percent in the texts, while the bar stops at its maximum of
        // 100. 1500 / 1024 is about 1.46, shown as 1.5 KB; 1000 is below 1024 and stays in bytes.
        // The principal name stands in for the absent email.
        QTest::newRow("over full") << QString::fromStdString(
                                          drive_with({{"total", 1000}, {"used", 1500}, {"remaining", 0}},
                                                     Json{{"displayName", "<b>Ali</b>"}, {"userPrincipalName", "ali@x"}},
                                                     "business")
                                              .dump())
                                   << "<b>Ali</b>  •  1.5 KB / 1000 B (%150.0)"
                                   << "Hesap Sahibi : <b>Ali</b> (ali@x)  |  Tür: BUSINESS\n"
                                      "Toplam Alan  : 1000 B   •   Kullanılan: 1.5 KB (%150.0)   •   Boş Alan: 0 B   •   Geri "
                                      "Dönüşüm: 0 B"
                                   << 100;
        // 99.9 percent gives a bar of 99, not 100: the fraction is cut, so a drive with room left
        // never looks full. The answer has no remaining value, so the free space is worked out as
        // 1000 - 999 = 1 B.
        QTest::newRow("fraction dropped") << QString::fromStdString(drive_with({{"total", 1000}, {"used", 999}}).dump())
                                          << "Ayşe Yılmaz  •  999 B / 1000 B (%99.9)"
                                          << "Hesap Sahibi : Ayşe Yılmaz (ayse@example.com)  |  Tür: PERSONAL\n"
                                             "Toplam Alan  : 1000 B   •   Kullanılan: 999 B (%99.9)   •   Boş Alan: 1 B   •   "
                                             "Geri Dönüşüm: 0 B"
                                          << 99;
    }

    // Header, card and bar from the account answer; every answer lists the explorer's folder again.
    void quota_shapes()
    {
        QFETCH(QString, drive);
        QFETCH(QString, head);
        QFETCH(QString, details);
        QFETCH(int, bar);
        server.set_drive_resource(Json::parse(drive.toStdString()));
        // No row expects 57, so a bar left untouched fails in each of them.
        page()->quota_bar->setValue(57);  // what an earlier account showed
        refresh_signed_in();
        QCOMPARE(header(), head);
        QCOMPARE(window->lbl_top_account->styleSheet(), kGreen);
        QCOMPARE(page()->lbl_acc_details->text(), details);
        QCOMPARE(page()->quota_bar->value(), bar);
        QCOMPARE(window->lbl_top_account->textFormat(), Qt::PlainText);
        // One refresh costs exactly one account request and one listing.
        QCOMPARE(requests_to("GET", "/v1.0/me/drive"), 1);
        QCOMPARE(requests_to("GET", "/v1.0/me/drive/root/children"), 1);
    }

    // The explorer's current folder is listed again, even when it is already shown.
    void refresh_lists_current_folder()
    {
        sign_in();
        // Lists the folder while it is still empty. The file is added on the server afterwards, so
        // it can appear only through a second listing.
        window->_navigate_remote(QStringLiteral("/Belgeler"));
        idle();
        server.with_drive([](FakeDriveTree& d) { return d.add_file("/Belgeler/yeni.txt", "x"); });
        // Drops the first listing from the log, so the single request counted below belongs to the
        // refresh.
        server.clear_log();
        page()->_refresh_account_status();
        idle();
        QCOMPARE(window->current_remote_dir, QStringLiteral("/Belgeler"));
        // Graph addresses a folder by path between colons; the root has the plain form used in the
        // other tests.
        QCOMPARE(requests_to("GET", "/v1.0/me/drive/root:/Belgeler:/children"), 1);
        QCOMPARE(window->_remote_items.size(), std::size_t(1));
        QCOMPARE(window->_remote_items[0].name, QStringLiteral("yeni.txt"));
    }

    // Started signed in: the constructor's refresh fills the header and gives the explorer its first list.
    void first_listing_from_constructor()
    {
        // Tokens are stored through the first window's engine and outlast it in the token file,
        // where the next window finds them.
        sign_in();
        window.reset();
        server.clear_log();
        open_window();
        idle();
        QCOMPARE(header(), QStringLiteral("Deneme Kullanıcı  •  1.00 GB / 5.00 GB (%20.0)"));
        QCOMPARE(requests_to("GET", "/v1.0/me/drive/root/children"), 1);
        auto* tbl_remote = child<QTableWidget>(*window, QStringLiteral("tbl_remote"));
        QVERIFY(tbl_remote);
        // The folder and the file init() put in the root.
        QCOMPARE(tbl_remote->rowCount(), 2);
        QCOMPARE(window->_remote_items.size(), std::size_t(2));
    }

    // A failure after a good answer must leave the green header and the bar at 20; a first failure
    // leaves amber and 0. The rows also vary the HTTP status, since the shown header is the same
    // for a service error and a refused token.
    void failed_refresh_data()
    {
        QTest::addColumn<bool>("succeeded_before");
        QTest::addColumn<int>("fault_status");
        QTest::newRow("after success, service error") << true << 503;
        QTest::newRow("after success, token refused") << true << 401;
        QTest::newRow("first refresh fails") << false << 500;
    }

    // The failure texts; the colour, the bar and the explorer stay as they were.
    void failed_refresh()
    {
        QFETCH(bool, succeeded_before);
        QFETCH(int, fault_status);
        sign_in();
        if (succeeded_before) {
            page()->_refresh_account_status();
            idle();
            QCOMPARE(page()->quota_bar->value(), 20);
        }
        const QString style = window->lbl_top_account->styleSheet();
        // Added after the successful refresh, which must not meet the fault. Clearing the log next
        // leaves only the failing refresh to count.
        server.add_fault({"GET", "/v1.0/me/drive", false, 1, -1, fake::FakeFault::http(fault_status)});
        server.clear_log();
        page()->_refresh_account_status();
        idle();
        QCOMPARE(header(), QStringLiteral("OneDrive: Token Yenileme Gerekli"));
        QCOMPARE(window->lbl_top_account->styleSheet(), style);
        // Makes sure the style compared above was the expected colour to begin with, not merely
        // unchanged.
        QCOMPARE(style, succeeded_before ? kGreen : kAmber);
        QVERIFY2(page()->lbl_acc_details->text().startsWith(QStringLiteral("Bağlantı uyarısı: ")),
                 qPrintable(page()->lbl_acc_details->text()));
        // Some reason has to follow the prefix; its wording is left open.
        QVERIFY(page()->lbl_acc_details->text().size() > QStringLiteral("Bağlantı uyarısı: ").size());
        QCOMPARE(page()->quota_bar->value(), succeeded_before ? 20 : 0);
        // A failed account answer must not start the explorer's listing.
        QCOMPARE(requests_to("GET", "/v1.0/me/drive/root/children"), 0);
        // The failure text may carry details of the request, so neither token may appear in it or
        // in the status line.
        expect_no_secret({page()->lbl_acc_details->text(), status()}, {QStringLiteral("fake-access-token"),
                                                                        QStringLiteral("fake-refresh")});
    }

    // An answer that arrives after a sign-out, or after a later refresh's answer, is not shown.
    void late_answers_dropped()
    {
        sign_in();
        app_test::Gate gate;
        std::atomic<int> held{0};
        // The handler blocks until the test opens the gate, so it has to run on a thread other
        // than the test's. That is why the counter is atomic.
        server.add_route("GET", "/v1.0/me/drive", false, [&](const FakeRequest&) {
            // The old value is compared, so only the first request waits; later ones are answered
            // at once.
            if (held++ == 0)
                gate.wait();
            return FakeResponse::json(200, drive_with({{"total", 100}, {"used", 50}}));
        });
        page()->_refresh_account_status();  // held by the server
        // Waits until the request has reached the server. Otherwise the sign-out could come first,
        // and there would be no late answer to drop.
        QTRY_COMPARE(held.load(), 1);
        QTest::mouseClick(page()->btn_logout, Qt::LeftButton);
        // Releases an answer of 50 used out of 100. If it were shown, the bar would stand at 50
        // and the header would carry a name; the checks below expect the signed-out state instead.
        gate.open();
        idle();
        QCOMPARE(header(), QStringLiteral("OneDrive: Bağlı Değil"));
        QCOMPARE(page()->lbl_acc_details->text(), kNotSignedIn);
        QCOMPARE(page()->quota_bar->value(), 0);
        QCOMPARE(status(), QStringLiteral("✓ Microsoft OneDrive oturumu kapatıldı."));
        // A dropped answer must not start a listing either.
        QCOMPARE(requests_to("GET", "/v1.0/me/drive/root/children"), 0);
    }

    // Signing out has to work the same without an account, so both rows share all the checks.
    void sign_out_data()
    {
        QTest::addColumn<bool>("signed_in");
        QTest::newRow("signed in") << true;
        QTest::newRow("not signed in") << false;
    }

    // Sign-out forgets the tokens, empties both lists, tells the pages, and leaves the folder alone.
    void sign_out()
    {
        QFETCH(bool, signed_in);
        if (signed_in) {
            sign_in();
            window->_navigate_remote(QStringLiteral("/Belgeler"));
            idle();
            page()->_refresh_account_status();
            idle();
            QVERIFY(QFile::exists(TOKEN_FILE()));
        }
        // Filled by hand, so that both lists have something to lose in either row, even where
        // nothing was fetched.
        window->_remote_items = {CloudItem{.id = QStringLiteral("r1"), .name = QStringLiteral("r")}};
        window->_media_items = {CloudItem{.id = QStringLiteral("m1"), .name = QStringLiteral("m.jpg")}};
        const QString folder = window->current_remote_dir;
        // Both start at values the checks reject, so a slot that is never called cannot pass
        // unnoticed.
        bool signed_out_when_told = true;
        std::size_t items_when_told = 99;
        QSignalSpy told(window.get(), &RozEdereZerodo::account_signed_out);
        // Sender and receiver live on the same thread, so the slot runs inside the emission. It
        // records what a listening page would find at that moment: tokens and lists must already
        // be gone when the signal is sent.
        connect(window.get(), &RozEdereZerodo::account_signed_out, this, [&] {
            signed_out_when_told = !window->engine->is_authenticated();
            items_when_told = window->_remote_items.size() + window->_media_items.size();
        });
        server.clear_log();
        QTest::mouseClick(page()->btn_logout, Qt::LeftButton);
        QCOMPARE(told.count(), 1);
        QVERIFY(signed_out_when_told);
        QCOMPARE(items_when_told, std::size_t(0));
        QVERIFY(!window->engine->is_authenticated());
        QVERIFY(!QFile::exists(TOKEN_FILE()));
        QVERIFY(window->_remote_items.empty());
        QVERIFY(window->_media_items.empty());
        // In the signed-in row this is "/Belgeler", not the root, so a reset of the folder would
        // show.
        QCOMPARE(window->current_remote_dir, folder);
        QCOMPARE(header(), QStringLiteral("OneDrive: Bağlı Değil"));
        QCOMPARE(window->lbl_top_account->styleSheet(), kAmber);
        QCOMPARE(page()->lbl_acc_details->text(), kNotSignedIn);
        QCOMPARE(page()->quota_bar->value(), 0);
        QCOMPARE(status(), QStringLiteral("✓ Microsoft OneDrive oturumu kapatıldı."));
        QVERIFY(window->_active_workers.isEmpty());
        // Signing out is purely local: the log was cleared just before the click, and no request
        // may follow it.
        QCOMPARE(server.request_count(), std::size_t(0));
    }

    // The signed-in page as the README shows it (build/screenshots/account_page.png; docs/ has a copy).
    void signed_in_screenshot()
    {
        // Palette and font belong to the whole application and would carry over into other tests.
        // They are put back right after the picture is taken, before the first check in this
        // function, because a failed check returns at once.
        const QPalette palette = qApp->palette();
        const QFont font = qApp->font();
        // The window is built anew after palette and font have changed, so that its widgets start
        // out with both.
        window.reset();
        _apply_dark_palette(*qApp);
        qApp->setFont(QFont(QStringLiteral("Roboto"), 10, QFont::Bold));
        open_window();
        refresh_signed_in();
        window->nav_list->setCurrentRow(4);
        page()->inp_default_backup_dir->setText(QStringLiteral("/home/kullanici/OneDrive_Vev_Yedek"));  // not the test's HOME
        window->lbl_status->setText(QStringLiteral("✓ Vev Zozod ayarları kaydedildi."));
        // Gives the window time to lay out and paint the texts set above.
        QTest::qWait(50);
        const QImage shot = window->grab().toImage();
        qApp->setPalette(palette);
        qApp->setFont(font);
        // The picture is measured in device pixels: at a ratio of 2, a window 1000 wide gives an
        // image 2000 wide.
        QCOMPARE(shot.size(), window->size() * shot.devicePixelRatio());
        // The green header and a filled bar reached the picture.
        const QPoint bar = page()->quota_bar->mapTo(window.get(), QPoint(4, page()->quota_bar->height() / 2));
        // The point lies 4 pixels from the bar's left edge at half its height. The default account
        // fills 20 percent, so it falls in the filled part and must have the fill colour.
        QCOMPARE(QColor(shot.pixel(bar)), QColor(0x14, 0x73, 0xE6));
        const QString out_dir = QString::fromLocal8Bit(qgetenv("VEV_BUILD_DIR")) + QStringLiteral("/screenshots");
        // mkpath also succeeds when the folder already exists, so repeated runs pass and replace
        // the picture.
        QVERIFY(QDir().mkpath(out_dir));
        QVERIFY(shot.save(QDir(out_dir).filePath(QStringLiteral("account_page.png")), "PNG"));
    }
};

int main(int argc, char** argv)
{
    return app_test::run_with_fake_graph<AccountPageTest>(argc, argv, "VEV_ACCOUNT_PAGE_FAKE_SOCKETS", "account_page_test");
}

#include "account_page_test.moc"
