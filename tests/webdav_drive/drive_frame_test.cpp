// Start, stop, the request frame, OPTIONS and the refusals, with curl and raw sockets.
#include "tests/webdav_drive/drive_test_support_p.h"

#include <gmock/gmock.h>

#include <thread>

namespace {

using namespace vev_test;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the drive on a real loopback port and checks its life cycle, the frame around an answer and
// the requests it turns away. A test begins with the server that SetUp has already started on a
// port picked by the system, and TearDown destroys the manager that owns it. Raw sockets are used
// where the exact bytes or the way the connection ends matter, curl where the status code is
// enough. Several tests finish on the fake server's request log, so a refusal that still asked
// OneDrive something fails too.
class DriveFrame : public DriveOnFake {};

TEST_F(DriveFrame, StartStopAndStartAgainOnTheSamePort)
{
    const std::string p = std::to_string(port);
    // Started in SetUp: the desktop was asked to mount the drive.
    QFile log(gio_log);
    // The stub runs as its own process, so its log can appear after SetUp has returned. The wait
    // is at most 200 times 10 ms, about two seconds; if no log turns up, the open below fails the
    // test.
    for (int i = 0; i < 200 && !log.exists(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().toStdString(), "mount dav://127.0.0.1:" + p + "/\n");

    // Starting while running is a success that keeps the port; only the text tells it from a fresh
    // start.
    const vev::MessageResult again = manager->start_webdav_server();
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.value().toStdString(), "WebDAV Sanal Sürücü zaten çalışıyor: http://127.0.0.1:" + p + "/");
    EXPECT_TRUE(manager->webdav_active);

    EXPECT_EQ(manager->stop_webdav_server().value().toStdString(), "WebDAV sanal sürücüsü kapatıldı.");
    EXPECT_FALSE(manager->webdav_active);
    // The server object must be gone as well as the flag cleared, and the next line shows that the
    // port no longer takes connections.
    EXPECT_EQ(manager->_webdav_httpd, nullptr);
    EXPECT_EQ(connect_loopback(port), -1);
    // Stopping what is stopped changes nothing.
    EXPECT_EQ(manager->stop_webdav_server().value().toStdString(), "WebDAV sanal sürücüsü kapatıldı.");

    // At once on the same port, though the last connection may still linger in TIME_WAIT.
    manager->webdav_port = port;
    // SetUp left webdav_port at 0, so without the assignment above the restart could land on
    // another port and the texts built from p would not match.
    const vev::MessageResult restarted = manager->start_webdav_server();
    ASSERT_TRUE(restarted.ok()) << restarted.error().toStdString();
    EXPECT_EQ(restarted.value().toStdString(),
              "WebDAV Sanal Sürücü başlatıldı: dav://127.0.0.1:" + p + "/ (veya http://127.0.0.1:" + p + "/)");
    // A full exchange shows that the restarted server also answers, which a successful bind alone
    // would not prove.
    EXPECT_EQ(status_line(raw("OPTIONS / HTTP/1.0\r\n" + host_line() + "\r\n").bytes), "HTTP/1.0 200 OK");
}

TEST_F(DriveFrame, StartOnAPortInUseFailsAndStaysStopped)
{
    // Shares the engine but has its own server state. The fixture's server still holds the port,
    // so this start has to fail and leave both the flag and the pointer as they were.
    vev::LocalMountManager second(*engine);
    second.webdav_port = port;
    const vev::MessageResult taken = second.start_webdav_server();
    EXPECT_FALSE(taken.ok());
    EXPECT_THAT(taken.error().toStdString(), StartsWith("WebDAV başlatılamadı: "));
    EXPECT_FALSE(second.webdav_active);
    EXPECT_EQ(second._webdav_httpd, nullptr);
}

TEST_F(DriveFrame, OptionsAnswersClassOneAndTheServedMethods)
{
    // The root, a file this test never creates and the asterisk form: the answer must not depend
    // on the target existing.
    for (const char* target : {"/", "/Belgeler/yok.txt", "*"}) {
        SCOPED_TRACE(target);
        const RawAnswer answer = raw(std::string("OPTIONS ") + target + " HTTP/1.1\r\n" + host_line() +
                                     "Connection: keep-alive\r\n\r\n");
        EXPECT_TRUE(answer.closed);  // one request per connection, keep-alive or not
        EXPECT_FALSE(answer.reset);
        EXPECT_EQ(status_line(answer.bytes), "HTTP/1.0 200 OK");
        // Skips the status line and its two-byte line break. Server has to come first and Date
        // second; handler_headers drops both, so the remaining headers can be compared exactly and
        // in order.
        const std::string second = answer.bytes.substr(answer.bytes.find("\r\n") + 2);
        EXPECT_THAT(second, StartsWith("Server: "));
        EXPECT_THAT(second.substr(second.find("\r\n") + 2), StartsWith("Date: "));
        EXPECT_EQ(handler_headers(answer.bytes),
                  "DAV: 1\nAllow: OPTIONS, GET, PUT, PROPFIND\nMS-Author-Via: DAV\nContent-Length: 0\n");
        EXPECT_EQ(body_of(answer.bytes), "");
    }
}

TEST_F(DriveFrame, MethodsWithoutAHandlerAnswer501)
{
    for (const char* method : {"HEAD", "DELETE", "MKCOL", "LOCK", "UNLOCK", "MOVE", "COPY", "PROPPATCH", "POST"}) {
        SCOPED_TRACE(method);
        // -X swaps only the method word. curl otherwise acts as for a GET, so POST carries no body
        // and the answer to HEAD is read like any other.
        const ClientRun run = curl({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                                    QStringLiteral("%{http_code}"), QStringLiteral("-X"), QString::fromLatin1(method),
                                    url("/a.txt")});
        EXPECT_EQ(run.out, "501") << run.err;
    }
    EXPECT_TRUE(server->requests().empty());  // none of them asked OneDrive anything
}

TEST_F(DriveFrame, ForeignHostsWebPagesAndBadRequestsAreRefused)
{
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    };
    const std::string p = std::to_string(port);
    // The accepted cases matter as much as the refused ones: localhost with the right port and a
    // same-origin fetch must pass, or the checks are too broad. A missing Host is refused even in
    // HTTP/1.0, where the protocol leaves it optional.
    const Case cases[] = {
        {"rebinding host", "PROPFIND / HTTP/1.1\r\nHost: evil.example:" + p + "\r\nDepth: 0\r\n\r\n", "HTTP/1.0 403 Forbidden"},
        {"other port", "GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", "HTTP/1.0 403 Forbidden"},
        {"no host", "GET / HTTP/1.0\r\n\r\n", "HTTP/1.0 403 Forbidden"},
        {"origin", "GET / HTTP/1.1\r\n" + host_line() + "Origin: http://evil.example\r\n\r\n", "HTTP/1.0 403 Forbidden"},
        {"null origin", "PUT /x.txt HTTP/1.1\r\n" + host_line() + "Origin: null\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.0 403 Forbidden"},
        {"cross-site fetch", "GET /a.txt HTTP/1.1\r\n" + host_line() + "Sec-Fetch-Site: cross-site\r\n\r\n", "HTTP/1.0 403 Forbidden"},
        {"localhost name", "OPTIONS / HTTP/1.1\r\nHost: localhost:" + p + "\r\n\r\n", "HTTP/1.0 200 OK"},
        {"own page", "OPTIONS / HTTP/1.1\r\n" + host_line() + "Sec-Fetch-Site: same-origin\r\n\r\n", "HTTP/1.0 200 OK"},
        {"garbage", "NOT HTTP AT ALL\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"bad length", "PUT /x.txt HTTP/1.1\r\n" + host_line() + "Content-Length: 12abc\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"huge header", "GET / HTTP/1.1\r\n" + host_line() + "X-Pad: " + std::string(20000, 'a') + "\r\n\r\n",
         "HTTP/1.0 431 Request Header Fields Too Large"},
        {"huge target", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n" + host_line() + "\r\n",
         "HTTP/1.0 431 Request Header Fields Too Large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RawAnswer answer = raw(c.request);
        EXPECT_EQ(status_line(answer.bytes), c.status);
        // If the server kept the connection open, the read would give up after its time limit with
        // closed still false.
        EXPECT_TRUE(answer.closed);
    }
    // curl's own requests with a forged Host or an Origin.
    for (const char* header : {"Host: attacker.example", "Origin: http://127.0.0.1:8080"}) {
        SCOPED_TRACE(header);
        // -H with Host replaces curl's own header, while the Origin case keeps the correct Host,
        // so there the Origin alone must cause the 403.
        const ClientRun run = curl({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                                    QStringLiteral("%{http_code}"), QStringLiteral("-H"), QString::fromLatin1(header),
                                    url("/")});
        EXPECT_EQ(run.out, "403");
    }
    EXPECT_TRUE(graph_requests().empty());
}

TEST_F(DriveFrame, AnotherUsersConnectionIsRefused)
{
    // Only root may switch to another user, so an ordinary run skips instead of failing.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run curl as another user";
    // User and group become 65534 and the extra groups are dropped. The Host header is still the
    // right one, so the 403 has to come from who is connecting.
    const ClientRun run = run_client(QStringLiteral("setpriv"),
                                     {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                      QStringLiteral("--clear-groups"), QStringLiteral("curl"), QStringLiteral("-sS"),
                                      QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                                      QStringLiteral("%{http_code}"), url("/")});
    EXPECT_EQ(run.out, "403") << run.err;
    EXPECT_TRUE(graph_requests().empty());
}

TEST_F(DriveFrame, ASilentClientHoldsTheServerOnlyForTheHeadTime)
{
    // Connected before curl, so it is first in line. SetUp set the head time to 1500 ms, and curl
    // waits up to 60 seconds, long enough to be served afterwards.
    const int silent = connect_loopback(port);
    ASSERT_GE(silent, 0);
    // Served after the silent one has been given up on.
    const ClientRun run = curl({QStringLiteral("-X"), QStringLiteral("OPTIONS"), QStringLiteral("-o"),
                                QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{http_code}"), url("/")});
    EXPECT_EQ(run.out, "200") << run.err;
    const RawAnswer dropped = read_until_closed(silent);
    EXPECT_TRUE(dropped.closed);
    EXPECT_EQ(dropped.bytes, "");  // closed without a word
    ::close(silent);

    // Half a request, then silence.
    const int half = connect_loopback(port);
    // The blank line that ends the headers never comes, so the head stays incomplete although
    // bytes have arrived. Only the closing is checked, not whether an answer precedes it.
    send_all(half, "PROPFIND / HTTP/1.1\r\nHo");
    EXPECT_TRUE(read_until_closed(half).closed);
    ::close(half);
}

TEST_F(DriveFrame, StopDoesNotWaitForAClientThatHoldsItsConnection)
{
    manager->stop_webdav_server();
    // Ten minutes each, so neither timeout can be what frees the server when it is stopped below.
    manager->webdav_limits.head_timeout_ms = 600000;
    manager->webdav_limits.idle_timeout_ms = 600000;
    ASSERT_TRUE(manager->start_webdav_server().ok());
    // webdav_port is still 0, so the restart may have picked a different port. host_line() and the
    // connections below read this field.
    port = manager->_webdav_httpd->port();
    const int silent = connect_loopback(port);
    ASSERT_GE(silent, 0);
    // A body that never comes, on the one serving thread.
    const int stuck = connect_loopback(port);
    // Three of the 100 announced bytes, so this PUT can never complete.
    send_all(stuck, "PUT /bekle.txt HTTP/1.1\r\n" + host_line() + "Content-Length: 100\r\n\r\nabc");
    EXPECT_EQ(manager->stop_webdav_server().value().toStdString(), "WebDAV sanal sürücüsü kapatıldı.");
    EXPECT_FALSE(manager->webdav_active);
    ::close(silent);
    ::close(stuck);
    EXPECT_FALSE(exists("/bekle.txt"));
}

TEST_F(DriveFrame, UnwantedBodiesAreReadSoTheAnswerArrivesWhole)
{
    // Closing a socket with unread input makes TCP send a reset, which can destroy an answer
    // already on its way. A body this large shows whether the server reads it before closing.
    const std::string body(200000, 'x');
    struct Case {
        std::string head;
        const char* status;
    };
    const Case cases[] = {
        {"OPTIONS / HTTP/1.1\r\n" + host_line() + "Content-Length: 200000\r\n\r\n", "HTTP/1.0 200 OK"},
        {"DELETE /a.txt HTTP/1.1\r\n" + host_line() + "Content-Length: 200000\r\n\r\n", "HTTP/1.0 501 Not Implemented"},
        {"PROPFIND / HTTP/1.1\r\n" + host_line() + "Depth: 0\r\nContent-Length: 200000\r\n\r\n", "HTTP/1.0 207 Multi-Status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const RawAnswer answer = raw(c.head + body);
        EXPECT_EQ(status_line(answer.bytes), c.status);
        EXPECT_TRUE(answer.closed);
        EXPECT_FALSE(answer.reset);
    }
    // More than the drive takes for a request it does not store: 413 and nothing asked of OneDrive.
    const RawAnswer large = raw("PROPFIND /a HTTP/1.1\r\n" + host_line() + "Content-Length: 5000000\r\n\r\n" + body);
    // Only 200000 of the announced 5000000 bytes are sent, so the refusal cannot depend on
    // receiving the whole body.
    EXPECT_EQ(status_line(large.bytes), "HTTP/1.0 413 Payload Too Large");
    // Holds for the table above as well, since its PROPFIND asks for the root at Depth 0.
    EXPECT_TRUE(graph_requests().empty());
}

}  // namespace
