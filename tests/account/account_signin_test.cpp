// The three sign-in buttons from the window, against the fake identity platform: the device code through
// its box (waiting, slow_down, success, refusal, box closed early), the browser sign-in with the test
// playing the browser, and every road of the token import.
#include "app/account/account_page.h"
#include "app/account/account_signin.h"
#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/net/http_client.h"
#include "tests/account/account_test_support_p.h"
#include "tests/app_support/fake_graph_reexec_p.h"

#include <QClipboard>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

#include <sys/socket.h>
#include <unistd.h>

using namespace vev;
using namespace account_test;
using vev::fake::FakeIdentity;
using vev::fake::FakeRequest;
using vev::fake::FakeTokenAnswer;

namespace {

// Drives a real main window by mouse clicks and checks each flow from two sides: what the user is
// shown (status line, card, message boxes, clipboard) and what the fake server recorded. init
// builds a fresh window for each data row; a test then prepares identity answers, faults, files or
// stored tokens, clicks a button and waits for the result. Preparation has to come before the
// click, since some handlers run to their end inside it. A held clock freezes the device code poll
// while its waiting state is inspected, and check_signed_in is the shared ending of the successful
// flows.
constexpr const char* kDeviceGrant = "urn:ietf:params:oauth:grant-type:device_code";
// Token and device code values the tests feed in. expect_no_secret gets them together with the
// visible texts, so a new test value that must stay off the screen belongs in this list too.
const QString kSecrets[] = {QStringLiteral("fake-access-token"), QStringLiteral("fake-refresh-token"),
                            QStringLiteral("dev-123"), QStringLiteral("rc-access"), QStringLiteral("rc-refresh")};

QStringList secrets() { return QStringList(std::begin(kSecrets), std::end(kSecrets)); }

// Plain GET that leaves redirects to the caller: browser_signin has to see the 302 and its
// Location itself, so each hop can be checked separately. The timeout of 10 seconds bounds a
// request that gets no answer.
vev::HttpResult get(const QString& url)
{
    vev::HttpRequest r;
    r.url = url.toStdString();
    r.timeout_sec = 10;
    return vev::HttpClient::perform(r);
}

// Answers the paste dialog once it runs: records it, then enters `answer` and accepts, or cancels.
class PasteAnswer {
public:
    // An empty optional means cancel, while an optional holding an empty string still accepts the
    // dialog with that text. The lambda captures this, so the object must stay where it was built,
    // alive until the click under test has returned.
    PasteAnswer(std::optional<QString> answer) : answer_(std::move(answer))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The dialog blocks the click in its own event loop, where this timer keeps firing.
            // Ticks that find no modal widget, or one that is not an input dialog, do nothing, and
            // seen stops a second answer while the dialog is closing.
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog || seen)
                return;
            seen = true;
            title = dialog->windowTitle();
            label = dialog->labelText();
            initial = dialog->textValue();
            // Ands over all labels in the dialog, so one label with another text format turns the
            // result false for good. With no label found it stays true.
            for (const QLabel* l : dialog->findChildren<QLabel*>())
                plain_label = plain_label && l->textFormat() == Qt::PlainText;
            if (answer_) {
                dialog->setTextValue(*answer_);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        // Started last, once the handler is connected. Polling every 5 ms means the test needs no
        // signal from the code that opens the dialog.
        timer_.start(5);
    }

    bool seen = false;
    bool plain_label = true;
    QString title, label, initial;

private:
    std::optional<QString> answer_;
    // Declared after answer_, so it is destroyed first and no tick can reach an answer that is
    // already gone.
    QTimer timer_;
};

}  // namespace

// Qt Test runs the private slots as tests and pairs a slot X with X_data for its rows, so the
// helpers above stay outside that section. Q_OBJECT in a .cpp file also needs the moc include at
// the end.
class AccountSigninTest : public QObject {
    Q_OBJECT

public:
    explicit AccountSigninTest(fake::FakeGraphServer& fake) : server(fake) {}

private:
    // Held by reference and shared by all tests, so whatever a test changes in it has to be undone
    // in init.
    fake::FakeGraphServer& server;
    std::unique_ptr<RozEdereZerodo> window;
    std::unique_ptr<BrowserStub> browser;
    std::shared_ptr<HeldClock> clock;

    AccountPage* page() const { return window->account_page; }
    AccountSignin* signin() const { return page()->signin; }
    QString status() const { return window->lbl_status->text(); }

    // Waiting here spins the event loop, so results that workers queue for the window are
    // delivered as well. A timeout marks the test failed but by default leaves only this helper,
    // not the calling test.
    void idle() { QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000); }
    // Adds one answer for the given grant. Repeated calls queue up and are served in order, which
    // device_code_interval relies on for pending, slow_down and success.
    void script(const std::string& grant, FakeTokenAnswer a)
    {
        server.with_identity([&](FakeIdentity& id) { id.script(grant, std::move(a)); });
    }
    // Returns a copy of the forms posted so far, so the caller's list does not change if another
    // poll arrives.
    std::vector<fake::Fields> token_forms()
    {
        return server.with_identity([](FakeIdentity& id) { return id.token_forms; });
    }
    // Counts exact path matches only: a GET of a longer path below the given one does not add to
    // the number. The log starts empty after init, so the count covers what the test itself
    // caused.
    int graph_gets(const std::string& path) const
    {
        int n = 0;
        for (const FakeRequest& r : server.requests())
            n += r.method == "GET" && r.path == path;
        return n;
    }
    // A missing member and one that is not a string both give nullopt, so comparing with an
    // expected token fails cleanly instead of throwing.
    std::optional<std::string> access_token() const
    {
        const auto tokens = window->engine->tokens();
        const auto it = tokens->find("access_token");
        return it != tokens->end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
    }
    // The signed-in ending the sign-in flows share: tokens kept, account fetched, header green.
    void check_signed_in(int nav_row)
    {
        idle();
        QVERIFY(window->engine->is_authenticated());
        QCOMPARE(window->nav_list->currentRow(), nav_row);
        QCOMPARE(graph_gets("/v1.0/me/drive"), 1);
        QCOMPARE(window->lbl_top_account->text(), QStringLiteral("Deneme Kullanıcı  •  1.00 GB / 5.00 GB (%20.0)"));
    }

private slots:
    void init()
    {
        server.clear_faults();
        server.clear_routes();
        // A fresh identity drops scripted answers that an earlier row left unused, along with its
        // authorize_error and its recorded token forms.
        server.with_identity([](FakeIdentity& id) { id = FakeIdentity{}; });
        // Both files go before the window is built, so nothing an earlier row saved or wrote can
        // reach the new one.
        QFile::remove(SETTINGS_FILE());
        QFile::remove(rclone_conf_path());
        browser = std::make_unique<BrowserStub>();
        window = std::make_unique<RozEdereZerodo>();
        clock = std::make_shared<HeldClock>();
        // Installed before any button is pressed, so the poll's waits go through the clock that
        // the test controls and can read back.
        window->engine->set_signin_clock(clock);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Row 4 is the starting point the tests compare with: success in most flows moves to row
        // 0, and a failure must leave 4 selected.
        window->nav_list->setCurrentRow(4);
        // Comes last, so requests caused by building the window or switching the page do not count
        // in graph_gets.
        server.clear_log();
    }
    void cleanup()
    {
        // The gate opens first: a worker still held in a wait could not finish, and the check
        // below would run into its timeout. Logout needs the engine, so it comes before the window
        // is destroyed.
        clock->gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!window->workers_still_running(), 30000);
        window->engine->logout();
        window.reset();
        browser.reset();
    }

    void device_code_interval_data()
    {
        QTest::addColumn<QString>("interval");  // JSON text of the member, empty: no member
        QTest::addColumn<double>("every");
        QTest::newRow("number") << "7" << 7.0;
        // 4.9 is cut down to 4, not rounded to 5. A string of digits with blanks around it still
        // counts as a number, while other text falls back to 5 just like a missing member.
        QTest::newRow("float") << "4.9" << 4.0;
        QTest::newRow("digit text") << "\" 6 \"" << 6.0;
        QTest::newRow("no member") << "" << 5.0;
        QTest::newRow("not digits") << "\"soon\"" << 5.0;
    }

    // Waiting state (clipboard, browser, card, status, box), then pending, slow_down and success.
    void device_code_interval()
    {
        QFETCH(QString, interval);
        QFETCH(double, every);
        Json answer = {{"user_code", "ABCD-1234"}, {"device_code", "dev-123"},
                       {"verification_uri", "https://login.example/device"}, {"expires_in", 900}};
        // The member is parsed as JSON, so a row decides its type as well as its value: 7 arrives
        // as a number, and quoted digits arrive as a string.
        if (!interval.isEmpty())
            answer["interval"] = Json::parse(interval.toStdString());
        script("devicecode", answer_of(200, answer));
        script(kDeviceGrant, FakeTokenAnswer::oauth_error("authorization_pending"));
        script(kDeviceGrant, FakeTokenAnswer::oauth_error("slow_down"));
        script(kDeviceGrant, FakeTokenAnswer::success("fake-access-token", "fake-refresh-token"));
        // A known old value, so the later comparison proves that the sign-in really replaced the
        // clipboard.
        QApplication::clipboard()->setText(QStringLiteral("önceki"));
        // Set before the click, so the poll stops in its first wait and the waiting state can be
        // checked without racing it.
        clock->hold = true;

        QTest::mouseClick(page()->btn_login_device, Qt::LeftButton);
        // Checked without a retry: the click handler itself must write this text, before any
        // answer arrives.
        QCOMPARE(status(), QStringLiteral("Microsoft OneDrive resmi cihaz kodu oluşturuluyor..."));
        QTRY_VERIFY_WITH_TIMEOUT(signin()->_device_code_box, 30000);
        // Plain pointer for the checks below, usable only until the gate opens; after that the box
        // closes and is gone.
        QMessageBox* box = signin()->_device_code_box;
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ABCD-1234"));
        // Retried because the opener runs detached and may record the address a little later than
        // the box appears.
        QTRY_COMPARE(browser->opened(), QStringList{QStringLiteral("https://login.example/device")});
        QCOMPARE(page()->lbl_acc_details->text(),
                 QStringLiteral("MİCROSOFT CİHAZ KODUNUZ (Panoya Kopyalandı):   ABCD-1234\nAçılan "
                                "'https://login.example/device' sayfasına bu kodu yapıştırıp (Ctrl+V) onaylayın; Vev "
                                "Zozod otomatik bağlanacaktır."));
        QCOMPARE(status(), QStringLiteral("Microsoft cihaz kodu (ABCD-1234) onayı bekleniyor — Kodu tarayıcıda girin..."));
        QCOMPARE(box->parent(), window.get());
        QCOMPARE(box->windowTitle(), QStringLiteral("Microsoft Resmi Cihaz Kodu ile Bağlantı"));
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY(!box->isModal());
        QVERIFY(box->isVisible());
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->text(),
                 QStringLiteral("Giriş kodunuz panoya kopyalandı ve Google Chrome'da Microsoft resmi sayfası açıldı:\n\n"
                                "   CİHAZ KODU :   ABCD-1234   (Panoya Kopyalandı - Ctrl+V)\n"
                                "   RESMİ ADRES:   https://login.example/device\n\n"
                                "Tarayıcıda kodu girip onayladığınız anda Vev Zozod otomatik olarak bağlanacaktır."));
        QVERIFY(window->isEnabled());  // nothing blocks while the poll runs
        // No token request yet although the box is up, which shows that the poll waits before its
        // first request and not after it.
        QVERIFY(token_forms().empty());

        clock->gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!signin()->_device_code_box, 30000);
        check_signed_in(0);
        // One wait comes before each of the three polls, never shorter than 3 seconds, and
        // slow_down adds 2 to the next. With interval 7 the waits are 7, 7 and 9; with 4.9 they
        // are 4, 4 and 6.
        QCOMPARE(clock->waits(), (std::vector<double>{std::max(every, 3.0), std::max(every, 3.0), std::max(every, 3.0) + 2}));
        const auto forms = token_forms();
        QCOMPARE(forms.size(), std::size_t(3));
        QCOMPARE(fake::field(forms[0], "device_code").value_or(""), std::string("dev-123"));
        QCOMPARE(fake::field(forms[0], "client_id").value_or(""), std::string(NATIVE_CLIENT_ID));
        // The device code is on the list of secrets but the user code is not: the user has to see
        // ABCD-1234, while dev-123 must stay between engine and server.
        expect_no_secret({status(), page()->lbl_acc_details->text(), window->lbl_top_account->text()}, secrets());
    }

    void device_code_fails_data()
    {
        QTest::addColumn<QString>("poll_error");
        QTest::addColumn<QString>("message");
        // The first two rows differ only in the error code. Both expect the description sent by
        // the server behind the same fixed prefix, whereas the last row has a message of its own.
        QTest::newRow("denied") << "access_denied"
                                << "Giriş reddedildi veya süresi doldu: Kullanıcı girişi reddetti.";
        QTest::newRow("expired") << "expired_token" << "Giriş reddedildi veya süresi doldu: Kullanıcı girişi reddetti.";
        QTest::newRow("never approved") << "" << "Cihaz kodu doğrulama süresi doldu.";
    }

    // A failed poll closes the box, shows the message twice and keeps the earlier sign-in.
    void device_code_fails()
    {
        QFETCH(QString, poll_error);
        QFETCH(QString, message);
        // An earlier sign-in gives the test something to lose: the failed attempt must leave this
        // token stored.
        QVERIFY(window->engine->_save_tokens(Json{{"access_token", "eski-token"}, {"expires_in", 3600}}));
        if (poll_error.isEmpty()) {
            // 70 answers at 5 seconds each cover 350 seconds, so the poll reaches its own time
            // limit before the script runs out.
            for (int i = 0; i < 70; ++i)  // more than 300 s of polls every 5 s
                script(kDeviceGrant, FakeTokenAnswer::oauth_error("authorization_pending"));
        } else {
            script(kDeviceGrant, FakeTokenAnswer::oauth_error(poll_error.toStdString(), "Kullanıcı girişi reddetti."));
        }
        // Must exist before the click, so that it is in place when the warning box opens.
        BoxCloser boxes;
        QTest::mouseClick(page()->btn_login_device, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t(1), 30000);
        // The box can show up while the worker is still listed as active, so the state is compared
        // only after the workers are done.
        idle();
        QVERIFY(!signin()->_device_code_box);
        QCOMPARE(status(), QStringLiteral("⚠ ") + message);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Cihaz Kodu Süresi / Durumu"));
        QCOMPARE(boxes.boxes[0].text, message);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes.boxes[0].format, Qt::PlainText);
        QCOMPARE(access_token(), std::optional<std::string>("eski-token"));
        QCOMPARE(window->nav_list->currentRow(), 4);
        // The card keeps the code instructions.
        QVERIFY(page()->lbl_acc_details->text().startsWith(QStringLiteral("MİCROSOFT CİHAZ KODUNUZ")));
    }

    // Closing the box while the poll waits: the poll goes on, its outcome is shown, the closed box untouched.
    void device_code_box_closed_early()
    {
        // Without the hold the poll could finish and close the box itself before the test clicks
        // its button. No answers are scripted here, so the fake's own defaults carry the sign-in.
        clock->hold = true;
        QTest::mouseClick(page()->btn_login_device, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(signin()->_device_code_box, 30000);
        QTest::mouseClick(signin()->_device_code_box->buttons().first(), Qt::LeftButton);
        QTRY_VERIFY(!signin()->_device_code_box);  // closed and gone
        clock->gate.open();
        check_signed_in(0);
    }

    void device_code_request_fails_data()
    {
        QTest::addColumn<int>("http_status");
        QTest::addColumn<QString>("body");
        QTest::newRow("endpoint error") << 400 << "{\"error\": \"invalid_client\", \"error_description\": \"AADSTS700016\"}";
        QTest::newRow("service down") << 503 << "";
    }

    // No poll, no box; the clipboard and the card are untouched.
    void device_code_request_fails()
    {
        QFETCH(int, http_status);
        QFETCH(QString, body);
        // The row without a body goes through a server fault, giving a bare HTTP status. The other
        // row scripts a JSON error, whose description must turn up in the box text.
        if (body.isEmpty())
            server.add_fault({"POST", "/common/oauth2/v2.0/devicecode", false, 1, -1, fake::FakeFault::http(http_status)});
        else
            script("devicecode", answer_of(http_status, Json::parse(body.toStdString())));
        QApplication::clipboard()->setText(QStringLiteral("önceki"));
        const QString card = page()->lbl_acc_details->text();
        BoxCloser boxes;
        QTest::mouseClick(page()->btn_login_device, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t(1), 30000);
        idle();
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Cihaz Kodu Hatası"));
        QVERIFY(!boxes.boxes[0].text.isEmpty());
        QCOMPARE(boxes.boxes[0].format, Qt::PlainText);
        if (!body.isEmpty())
            QVERIFY(boxes.boxes[0].text.contains(QStringLiteral("AADSTS700016")));
        QVERIFY(!signin()->_device_code_box);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("önceki"));
        QCOMPARE(page()->lbl_acc_details->text(), card);
        // This failure writes no status, so the line set by the click stays. The device_code_fails
        // test expects the opposite for a failed poll.
        QCOMPARE(status(), QStringLiteral("Microsoft OneDrive resmi cihaz kodu oluşturuluyor..."));
        QVERIFY(token_forms().empty());
        QVERIFY(browser->opened().isEmpty());
    }

    // An answer without code, address or device code: the device-login page, an empty code, a poll still.
    void device_code_answer_without_members()
    {
        // The answer succeeds with 200 but carries only an interval, so each value the flow needs
        // has to come from its fallback.
        script("devicecode", answer_of(200, Json{{"interval", 3}}));
        BoxCloser boxes;
        QTest::mouseClick(page()->btn_login_device, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t(1), 30000);
        idle();
        // The stand-in opener runs detached: its line may come a little after the box.
        QTRY_COMPARE_WITH_TIMEOUT(browser->opened(), QStringList{QStringLiteral("https://microsoft.com/devicelogin")},
                                  30000);
        QCOMPARE(QApplication::clipboard()->text(), QString());
        QCOMPARE(token_forms().size(), std::size_t(1));
        QCOMPARE(fake::field(token_forms()[0], "device_code").value_or("<none>"), std::string());
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Cihaz Kodu Süresi / Durumu"));
    }

    void browser_signin_data()
    {
        QTest::addColumn<QString>("authorize_error");
        QTest::addColumn<bool>("port_taken");
        QTest::newRow("signed in") << "" << false;
        QTest::newRow("user refused") << "access_denied" << false;
        QTest::newRow("port taken") << "" << true;
    }

    // The test plays the browser: it opens what the engine handed over and follows the redirect.
    void browser_signin()
    {
        QFETCH(QString, authorize_error);
        QFETCH(bool, port_taken);
        const int port = free_port();
        // The saved address decides where the engine listens for the redirect. A port picked for
        // this run avoids clashing with one already in use.
        window->engine->save_settings(Json{{"redirect_uri", "http://127.0.0.1:" + std::to_string(port) + "/"}});
        server.with_identity([&](FakeIdentity& id) { id.authorize_error = authorize_error.toStdString(); });
        int blocker = -1;
        if (port_taken) {
            // A listening socket on the same loopback port makes the engine's own bind fail. It is
            // held until the error box has appeared, then closed.
            blocker = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port));
            QVERIFY(::bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(blocker, 1) == 0);
        }
        BoxCloser boxes;
        QTest::mouseClick(page()->btn_login_browser, Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("Google Chrome'da Microsoft giriş sayfası açıldı, onayınız bekleniyor..."));
        if (port_taken) {
            QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t(1), 30000);
            ::close(blocker);
            QVERIFY2(status().startsWith(QStringLiteral("⚠ Yerel doğrulama portu (") + QString::number(port) +
                                         QStringLiteral(") açılamadı: ")),
                     qPrintable(status()));
            QVERIFY(status().endsWith(QStringLiteral(". Lütfen 'Cihaz Kodu ile Bağlan' seçeneğini kullanın.")));
            QCOMPARE(QStringLiteral("⚠ ") + boxes.boxes[0].text, status());
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("OneDrive Giriş Bilgilendirmesi"));
            // With the port taken no page may open, so the listener has to be set up before the
            // browser is launched.
            QVERIFY(browser->opened().isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(browser->opened().size(), 1, 30000);
        const vev::HttpResult authorize = get(browser->opened().first());
        // The fake answers with a redirect both for a sign-in and for a refusal; only the
        // parameters in Location differ. Following it delivers the result to the engine's
        // listener.
        QCOMPARE(authorize.response.status, 302);
        const QString location = QString::fromStdString(authorize.response.headers.value("Location").value_or(""));
        QVERIFY2(location.startsWith(QStringLiteral("http://127.0.0.1:%1/?").arg(port)), qPrintable(location));
        const vev::HttpResult landing = get(location);
        // The local page answers 200 in the refused case too, so the status alone says nothing
        // about the outcome. The checks below tell the cases apart.
        QCOMPARE(landing.response.status, 200);
        if (authorize_error.isEmpty()) {
            QVERIFY(QString::fromStdString(landing.response.body).contains(QStringLiteral("Başarıyla Kuruldu")));
            check_signed_in(0);
            QVERIFY(boxes.boxes.empty());
            const auto forms = token_forms();
            QCOMPARE(forms.size(), std::size_t(1));
            QCOMPARE(fake::field(forms[0], "grant_type").value_or(""), std::string("authorization_code"));
            // The code is redeemed with a PKCE verifier. Only its presence is checked.
            QVERIFY(fake::field(forms[0], "code_verifier").has_value());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t(1), 30000);
            idle();
            const QString message = QStringLiteral("Microsoft OAuth Hatası: The user has denied access to the scope requested by the client application.");
            QCOMPARE(status(), QStringLiteral("⚠ ") + message);
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("OneDrive Giriş Bilgilendirmesi"));
            QCOMPARE(boxes.boxes[0].text, message);
            QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
            QVERIFY(!window->engine->is_authenticated());
            QCOMPARE(window->nav_list->currentRow(), 4);
        }
        expect_no_secret({status()}, secrets());
    }

    // rclone's token is imported on every press, without a dialog; the page stays.
    void import_from_rclone()
    {
        QVERIFY(write_file(rclone_conf_path(),
                           "[od]\ntype = onedrive\ntoken = {\"access_token\":\"fake-access-token\",\"token_type\":\"Bearer\","
                           "\"refresh_token\":\"rc-refresh\",\"expiry\":\"2030-01-01T00:00:00Z\"}\n"));
        for (int press = 0; press < 2; ++press) {
            ACCOUNT_CASE(QStringLiteral("press %1").arg(press));
            // Logging out and clearing the log make the second press prove itself: it must store
            // the token again and fetch the drive once more, not profit from the first.
            window->engine->logout();
            server.clear_log();
            BoxCloser boxes;
            // Set to cancel if a dialog should appear after all, so the test would fail on
            // paste.seen instead of hanging in a modal loop.
            PasteAnswer paste(std::nullopt);
            QTest::mouseClick(page()->btn_import_rclone, Qt::LeftButton);
            // No retry is needed: the import and its box are finished by the time the click
            // returns.
            QCOMPARE(boxes.boxes.size(), std::size_t(1));
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("Otomatik Token İçe Aktarma"));
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("OneDrive erişim anahtarı (Token) başarıyla içe aktarıldı."));
            QCOMPARE(boxes.boxes[0].icon, QMessageBox::Information);
            QVERIFY(!paste.seen);
            QCOMPARE(access_token(), std::optional<std::string>("fake-access-token"));
            check_signed_in(4);
            QVERIFY(browser->opened().isEmpty());
        }
    }

    void pasted_import_data()
    {
        QTest::addColumn<QString>("rclone");  // rclone.conf content, empty: no file
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("box_title");  // empty: no box
        QTest::addColumn<QString>("box_text");   // a prefix of the text
        QTest::addColumn<QString>("stored");     // access token afterwards
        // The address the native page would end on, with a code the fake accepts. The row that
        // uses it adds blanks and line breaks around it, which must be trimmed.
        const QString redirect = NATIVE_REDIRECT_URI() + QStringLiteral("?code=fake-auth-code");
        QTest::newRow("cancelled") << "" << false << "" << "" << "" << "eski";
        QTest::newRow("blanks and line breaks") << "" << true << "  \n\t \n" << "" << "" << "eski";
        QTest::newRow("redirect address") << "" << true << "\n " + redirect + " \n" << "Başarılı"
                                          << "Microsoft OneDrive hesabına doğrudan resmi URL ile bağlanıldı!"
                                          << "fake-access-token";
        // The pasted token is a JSON string that itself contains JSON, hence the doubled escapes,
        // so the inner text has to be parsed a second time.
        QTest::newRow("broken rclone file, then a token JSON")
            << "[od]\ntype = onedrive\ntoken = {\"access_token\": \n" << true
            << "{\"token\": \"{\\\"access_token\\\": \\\"fake-access-token\\\", \\\"refresh_token\\\": \\\"rc-refresh\\\"}\"}" << "Başarılı"
            << "OneDrive erişim anahtarı (Token) başarıyla içe aktarıldı." << "fake-access-token";
        QTest::newRow("bare bearer token") << "" << true << "fake-access-token" << "Başarılı"
                                           << "Erişim anahtarı (Bearer Token) kaydedildi." << "fake-access-token";
        QTest::newRow("JSON without access_token") << "" << true << "{\"refresh_token\": \"rc-refresh\"}" << "Hata"
                                                   << "JSON içinde 'access_token' alanı bulunamadı." << "eski";
        // The rclone file does hold a token, but in a section of type drive, so it must be passed
        // over and the dialog must still open. The markup in the pasted text goes with the plain
        // text check on the box.
        QTest::newRow("garbage text") << "[other]\ntype = drive\ntoken = {\"access_token\":\"rc-access\"}\n" << true
                                      << "bu bir <b>token</b> değil" << "Hata"
                                      << "Lütfen geçerli bir JSON token veya erişim anahtarı girin." << "eski";
        QTest::newRow("broken JSON") << "" << true << "{\"access_token\": \"rc-access" << "Hata"
                                     << "Token ayrıştırma hatası: " << "eski";
        QTest::newRow("redirect without a code the platform knows") << "" << true
                                                                    << NATIVE_REDIRECT_URI() + "?code=yanlis" << "Hata"
                                                                    << "Microsoft Native Token alınamadı: " << "eski";
    }

    // rclone fails unseen, the native page opens, and the pasted text is redeemed or refused.
    void pasted_import()
    {
        QFETCH(QString, rclone);
        QFETCH(bool, answered);
        QFETCH(QString, pasted);
        QFETCH(QString, box_title);
        QFETCH(QString, box_text);
        QFETCH(QString, stored);
        if (!rclone.isEmpty())
            QVERIFY(write_file(rclone_conf_path(), rclone.toUtf8()));
        QVERIFY(window->engine->_save_tokens(Json{{"access_token", "eski"}, {"expires_in", 3600}}));
        // A marker text: if it is still there at the end, a refused or cancelled import has left
        // the status alone.
        window->lbl_status->setText(QStringLiteral("önce"));
        // The outcome is derived from the expected token: a row that keeps eski is a refusal or a
        // cancel, and any other value means a sign-in.
        const bool signs_in = stored != QStringLiteral("eski");
        BoxCloser boxes;
        PasteAnswer paste(answered ? std::optional(pasted) : std::nullopt);
        QTest::mouseClick(page()->btn_import_rclone, Qt::LeftButton);

        // The dialog has already been answered here, because the click returns only after its
        // modal loop has ended.
        QVERIFY(paste.seen);
        QCOMPARE(paste.title, QStringLiteral("Doğrudan Microsoft URL veya Token İçe Aktar"));
        QCOMPARE(paste.label, QStringLiteral("Google Chrome'da açılan Microsoft sayfasında giriş yaptıktan sonra\n"
                                             "adres çubuğunda oluşan '") +
                                  NATIVE_REDIRECT_URI() +
                                  QStringLiteral("?code=...' adresini\n(veya Rclone JSON token metnini) buraya yapıştırın:"));
        QVERIFY(paste.plain_label);
        QCOMPARE(paste.initial, QString());
        QTRY_COMPARE_WITH_TIMEOUT(browser->opened().size(), 1, 30000);
        QCOMPARE(QUrl(browser->opened().first()).path(), QStringLiteral("/common/oauth2/v2.0/authorize"));
        // The address is percent-encoded inside the query, so it is fully decoded before it is
        // compared with the plain constant.
        QCOMPARE(QUrlQuery(QUrl(browser->opened().first())).queryItemValue(QStringLiteral("redirect_uri"),
                                                                             QUrl::FullyDecoded),
                 NATIVE_REDIRECT_URI());
        if (box_title.isEmpty()) {
            QVERIFY(boxes.boxes.empty());
        } else {
            QCOMPARE(boxes.boxes.size(), std::size_t(1));
            QCOMPARE(boxes.boxes[0].title, box_title);
            // Rows with a parser or server error give only the fixed start of the message, since
            // the detail behind it varies.
            QVERIFY2(boxes.boxes[0].text.startsWith(box_text), qPrintable(boxes.boxes[0].text));
            QCOMPARE(boxes.boxes[0].icon, signs_in ? QMessageBox::Information : QMessageBox::Warning);
            QCOMPARE(boxes.boxes[0].format, Qt::PlainText);
        }
        QCOMPARE(access_token(), std::optional<std::string>(stored.toStdString()));
        if (signs_in) {
            check_signed_in(0);
        } else {
            QCOMPARE(status(), QStringLiteral("önce"));  // a refusal writes no status of its own
            QCOMPARE(window->nav_list->currentRow(), 4);
            QVERIFY(window->_active_workers.isEmpty());
        }
        QStringList shown{status(), page()->lbl_acc_details->text()};
        // Box texts are included because an error message could quote its input: the broken JSON
        // row pastes rc-access, which must not come back on the screen.
        for (const SeenBox& b : boxes.boxes)
            shown << b.text;
        expect_no_secret(shown, secrets());
    }
};

int main(int argc, char** argv)
{
    // The test class has no default constructor, as it needs a fake server, so the usual
    // QTEST_MAIN could not create it and this runner takes its place.
    return app_test::run_with_fake_graph<AccountSigninTest>(argc, argv, "VEV_ACCOUNT_SIGNIN_FAKE_SOCKETS",
                                                            "account_signin_test");
}

#include "account_signin_test.moc"
