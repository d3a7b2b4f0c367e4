/*
 * Tests the separate pieces of a browser sign-in: choosing the redirect port, making the PKCE and
 * state values, building the result page, answering on the loopback port and handing an address to
 * a browser. The first three are plain calls compared with fixed text or patterns. The loopback
 * tests run the server on a second thread and talk to it through real sockets, so listen comes
 * before the thread starts and close before the join. The browser tests put stub programs on PATH
 * and judge the result by the lines those stubs log.
 */
#include "tests/signin/signin_test_support_p.h"

#include "cloud_engine/signin/loopback_server.h"
#include "cloud_engine/signin/oauth_result_page.h"
#include "cloud_engine/signin/pkce.h"
#include "cloud_engine/signin/redirect_port.h"
#include "cloud_engine/core/engine_error.h"

#include <gmock/gmock.h>

#include <regex>
#include <thread>

namespace vev_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The loopback port of a browser sign-in: the address's own port, else the default 53682.
TEST(RedirectPort, DefaultFormsAndRefusedPorts)
{
    const struct {
        const char* uri;
        int port;  // 0: refused
    } cases[] = {
        {"http://localhost:53682/", 53682}, {"http://localhost/", 53682},   {"http://localhost:0/", 53682},
        {"", 53682},                        {"   ", 53682},                 {"http://127.0.0.1:8400/cb?x=1", 8400},
        {"http://[::1]:9000/", 9000},       {"http://user@localhost:81/", 81}, {"localhost:7000", 53682},
        {"http://localhost:port/", 0},      {"http://localhost:99999/", 0}, {"http://localhost:-1/", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        if (c.port == 0)
            EXPECT_THROW(vev::loopback_redirect_port(c.uri), vev::InvalidValueError);
        else
            EXPECT_EQ(vev::loopback_redirect_port(c.uri), c.port);
    }
}

TEST(Pkce, S256AndRandomParts)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(vev::pkce_s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const vev::PkcePair a = vev::make_pkce_pair();
    const vev::PkcePair b = vev::make_pkce_pair();
    // regex_match must cover the whole string, so this fixes the length as well as the alphabet.
    // RFC 7636 allows no verifier shorter than 43 characters.
    EXPECT_TRUE(std::regex_match(a.verifier, std::regex("[A-Za-z0-9_-]{43}"))) << a.verifier;
    EXPECT_NE(a.verifier, b.verifier);
    // The two halves of a pair must belong together, since the token request is accepted only if
    // the verifier hashes to the challenge sent earlier.
    EXPECT_EQ(a.challenge, vev::pkce_s256_challenge(a.verifier));
    const std::string s1 = vev::make_oauth_state();
    EXPECT_TRUE(std::regex_match(s1, std::regex("[0-9a-f]{32}"))) << s1;
    EXPECT_NE(s1, vev::make_oauth_state());
}

TEST(ResultPage, EscapesAndLayout)
{
    // The exact comparison also catches double escaping: replacing "&" after "<" would turn "&lt;"
    // into "&amp;lt;".
    EXPECT_EQ(vev::html_escape("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&#x27;&lt;/a&gt;");
    const std::string page = vev::oauth_result_page(false, "Başlık", "Detay: x", 53682);
    EXPECT_THAT(page, StartsWith("<!DOCTYPE html>"));
    EXPECT_THAT(page, HasSubstr("<title>Vev Zozod — Microsoft OneDrive OAuth2 Geri Dönüşü</title>"));
    EXPECT_THAT(page, HasSubstr("border:1px solid #E5989B"));
    EXPECT_THAT(page, HasSubstr(">Başlık</h2>"));
    EXPECT_THAT(page, HasSubstr("🔒 <b>Güvenlik Bilgisi (RFC 8252 Loopback):</b> Microsoft girişinizi <code>"));
    EXPECT_THAT(page, HasSubstr("bu yerel adrese (<code>127.0.0.1:53682</code>) yönlendirmiştir.<br>Şifreniz yalnızca "
                                "Microsoft sunucularında işlenmiştir."));
}

// Raw client of the loopback server: sends bytes, reads everything until the server closes.
std::string exchange(int port, const std::string& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // A failed connect returns its own marker, because an empty string already means that the
    // server closed without answering.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return "<no connection>";
    }
    // With no bytes to send the connection just stays idle. MSG_NOSIGNAL matters when the server
    // closes before a long request is fully sent: the send then fails instead of SIGPIPE ending
    // the test program.
    if (!bytes.empty())
        [[maybe_unused]] auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        got.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
}

TEST(Loopback, AnswersInHttp10AndRefusesWhatItCannotRead)
{
    vev::LoopbackServer server(500);
    const int port = free_port();
    // An empty optional means that listening succeeded. From here on the system queues
    // connections, so the client may connect before the serving thread reaches its first wait.
    ASSERT_FALSE(server.listen(port).has_value());
    // Filled by the serving thread without a lock, so it may be read only after the join.
    std::vector<std::string> seen;
    std::atomic<bool> stop{false};
    std::thread serving([&] {
        // A wait that ends without a request does not end the loop; only a closed server or the
        // stop flag does. Returning nullopt from the handler, as for "/fail", makes the server
        // close the connection with no answer.
        while (!stop && server.serve_one(200, [&](const vev::LoopbackRequest& r) -> std::optional<vev::LoopbackAnswer> {
                   seen.push_back(r.target);
                   if (r.target == "/fail")
                       return std::nullopt;
                   vev::LoopbackAnswer a;
                   a.status = 200;
                   a.content_type = "text/plain";
                   a.body = "ok";
                   // Without a length the client finds the end of the body by the connection
                   // closing, which is how exchange reads it.
                   a.send_length = false;
                   return a;
               }) != vev::LoopbackServer::Served::closed) {
        }
    });

    const struct {
        const char* name;
        std::string request;
        std::string expected_start;  // "" : closed without an answer
    } cases[] = {
        {"get", "GET /?a=1 HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.0 200 OK\r\n"},
        {"keep-alive asked, closed anyway", "GET /k HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n", "HTTP/1.0 200 OK\r\n"},
        {"handler failure", "GET /fail HTTP/1.1\r\n\r\n", ""},
        {"post", "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.0 501"},
        {"rubbish", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 tls hello\r\n\r\n", "HTTP/1.0 400"},
        {"header flood", "GET / HTTP/1.1\r\nX: " + std::string(40000, 'a') + "\r\n\r\n", "HTTP/1.0 400"},
        {"idle, then the read time-out", "", ""},
        {"half a request", "GET /half HTTP/1.1\r\nHost", ""},
    };
    // The cases share one server and run one after another, so each also shows that the bad
    // request before it did no lasting harm.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = exchange(port, c.request);
        if (c.expected_start.empty())
            EXPECT_EQ(got, "");
        else
            EXPECT_THAT(got, StartsWith(c.expected_start));
    }
    // The last good request still gets through after all of that.
    EXPECT_THAT(exchange(port, "GET /last HTTP/1.0\r\n\r\n"), ::testing::EndsWith("\r\n\r\nok"));
    // Closing first ends a wait in progress, and the join must follow before seen is read.
    server.close();
    stop = true;
    serving.join();
    // The POST, the rubbish, the oversized header, the idle connection and the half request are
    // absent: none of them may reach the handler.
    EXPECT_THAT(seen, ElementsAre("/?a=1", "/k", "/fail", "/last"));
    // Binding the same port again succeeds only if close really released the listener.
    const int fd = listen_on(port);
    EXPECT_GE(fd, 0);
    ::close(fd);
}

TEST(Loopback, CloseEndsAPendingWait)
{
    vev::LoopbackServer server;
    ASSERT_FALSE(server.listen(free_port()).has_value());
    std::thread serving([&] {
        while (server.serve_one(60000, [](const vev::LoopbackRequest&) { return std::nullopt; }) !=
               vev::LoopbackServer::Served::closed) {
        }
    });
    // Gives the thread time to enter its wait, so that close has to interrupt it from outside.
    QThread::msleep(50);
    server.close();
    serving.join();  // would hang for a minute if the wait were not ended
}

TEST(OpenUrlInBrowser, OnlyWebAddressesReachAnOpener)
{
    BrowserStubs stubs;
    stubs.install("xdg-open");
    // Besides other schemes, the list holds a text that a launcher could take for an option, and
    // web addresses with a space or a line break inside.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "-xyz", "https://a.example/ b", "ftp://h/x",
                                "https://a.example/\nb", ""})
        vev::OneDriveEngine::_open_url_in_browser(QString::fromUtf8(refused));
    vev::OneDriveEngine::_open_url_in_browser(QStringLiteral("https://microsoft.com/devicelogin?x=1&y=2"));
    // The scheme is matched without regard to case, yet the address must reach the opener
    // unchanged, capitals included.
    vev::OneDriveEngine::_open_url_in_browser(QStringLiteral("HTTP://127.0.0.1:1/"));
    // Openers run detached, so the two may record in either order.
    EXPECT_THAT(stubs.wait_lines(2), ::testing::UnorderedElementsAre("xdg-open https://microsoft.com/devicelogin?x=1&y=2",
                                                                     "xdg-open HTTP://127.0.0.1:1/"));
}

TEST(OpenUrlInBrowser, FallsBackWhenTheSystemOpenerIsMissing)
{
    BrowserStubs stubs;
    stubs.install("sensible-browser");
    // The stub directory comes first on PATH, so keeping the first entry hides any real opener.
    // The stub still starts because its script names /bin/sh by full path.
    qputenv("PATH", qgetenv("PATH").split(':').first());  // only the stubs: no xdg-open anywhere
    vev::OneDriveEngine::_open_url_in_browser(QStringLiteral("https://login.example/authorize?state=s"));
    EXPECT_THAT(stubs.wait_lines(1), ElementsAre("sensible-browser https://login.example/authorize?state=s"));
}

}  // namespace
}  // namespace vev_test
