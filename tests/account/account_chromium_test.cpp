// Browser sign-in from the window with a real browser: the system opener on PATH starts headless
// Chromium on the sign-in address; Chromium follows the fake platform's redirect to the loopback server,
// and the window ends signed in. Skipped (77) where Chromium is not installed.
#include "cloud_engine/config/engine_module.h"
#include "tests/account/account_test_support_p.h"
#include "tests/app_support/fake_graph_reexec_p.h"

#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>

#include <cstdio>

using namespace vev;
using namespace account_test;

namespace {

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class AccountChromiumTest : public QObject {
    Q_OBJECT

public:
    explicit AccountChromiumTest(fake::FakeGraphServer& fake) : server(fake) {}

private:
    fake::FakeGraphServer& server;

private slots:
    void chromium_signs_in()
    {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        QVERIFY(!chromium.isEmpty());
        QTemporaryDir work;
        const QString dom = work.filePath(QStringLiteral("dom.html"));
        const QString done = work.filePath(QStringLiteral("exit_code"));  // written once Chromium has ended
        // As root Chromium refuses to start without --no-sandbox; it is passed only then. Nothing it does
        // reaches past the loopback address.
        const QByteArray script = "sandbox=\n[ \"$(id -u)\" = 0 ] && sandbox=--no-sandbox\n'" +
                                  QFile::encodeName(chromium) + "' --headless=new $sandbox --user-data-dir='" +
                                  QFile::encodeName(work.filePath(QStringLiteral("profile"))) +
                                  "' --no-first-run --no-default-browser-check --disable-background-networking "
                                  "--disable-component-update --disable-sync --disable-default-apps --no-proxy-server "
                                  "--disable-gpu --dump-dom \"$1\" > '" +
                                  QFile::encodeName(dom) + "' 2> '" +
                                  QFile::encodeName(work.filePath(QStringLiteral("chromium.log"))) + "'\necho $? > '" +
                                  QFile::encodeName(done) + "'\n";
        BrowserStub opener(script);

        RozEdereZerodo window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int port = free_port();
        window.engine->save_settings(Json{{"redirect_uri", "http://127.0.0.1:" + std::to_string(port) + "/"}});
        window.nav_list->setCurrentRow(4);
        server.clear_log();

        BoxCloser boxes;
        QTest::mouseClick(window.account_page->btn_login_browser, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window._active_workers.isEmpty(), 150000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.workers_still_running(), 30000);
        for (const SeenBox& b : boxes.boxes)
            qWarning("box: %s: %s", qPrintable(b.title), qPrintable(b.text));
        QVERIFY2(window.engine->is_authenticated(), read_all(work.filePath(QStringLiteral("chromium.log"))).right(2000).constData());
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(window.nav_list->currentRow(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(window.lbl_top_account->text(),
                                  QStringLiteral("Deneme Kullanıcı  •  1.00 GB / 5.00 GB (%20.0)"), 30000);

        // The success page is the one Chromium loaded, at the loopback address, after the fake's redirect.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(done), 60000);
        QTRY_COMPARE(read_all(done).trimmed(), QByteArray("0"));
        const QString page = QString::fromUtf8(read_all(dom));
        QVERIFY2(page.contains(QStringLiteral("✓ Vev Zozod — Microsoft OneDrive Bağlantısı Başarıyla Kuruldu")),
                 qPrintable(page.left(2000)));
        QVERIFY(page.contains(QStringLiteral("127.0.0.1:%1").arg(port)));
        bool authorize_by_chromium = false;
        for (const fake::FakeRequest& r : server.requests())
            if (r.path == "/common/oauth2/v2.0/authorize")
                authorize_by_chromium = r.header("User-Agent").value_or("").find("Chrome") != std::string::npos;
        QVERIFY(authorize_by_chromium);
        window.engine->logout();
    }
};

int main(int argc, char** argv)
{
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty()) {
        std::puts("SKIP: chromium is not installed");
        return 77;
    }
    return app_test::run_with_fake_graph<AccountChromiumTest>(argc, argv, "VEV_ACCOUNT_CHROMIUM_FAKE_SOCKETS",
                                                              "account_chromium_test");
}

#include "account_chromium_test.moc"
