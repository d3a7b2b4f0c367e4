/*
 * Drives the browser sign-in from both ends. The engine call runs on a second thread and listens
 * on a loopback port, a stub in place of xdg-open records the authorize address, and the test
 * thread plays the browser. login_url() is the meeting point: once it returns an address, the
 * server is listening and requests may be sent. After that a test sends its redirect, reads the
 * page and takes the caller's result from running. The failure pages share one table, and separate
 * tests cover refused methods, the time limit, a busy port and the redirect setting.
 */
#include "tests/signin/signin_test_support_p.h"

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/signin/pkce.h"

#include <gmock/gmock.h>

#include <future>
#include <regex>

namespace vev_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using vev::fake::FakeTokenAnswer;

// Expected both when no request arrives and when the requests that arrive are all refused, because
// neither ends the wait early.
const char kTimeoutText[] = "Tarayıcı üzerinden giriş süresi doldu veya iptal edildi.";

// Sends one request and hands back its own answer. A redirect must come back as a 302 and not be
// followed here, since follow_authorize() checks that status and reads the Location header itself.
vev::HttpResult get(const std::string& url, const std::string& method = "GET")
{
    vev::HttpRequest r;
    r.method = method;
    r.url = url;
    r.timeout_sec = 10;
    return vev::HttpClient::perform(r);
}

// Gives the tests a stubbed browser, a loopback port and helpers for the browser's side. The
// members are public because the lambdas in kRedirectCases live outside the class and work on the
// fixture through a reference.
class BrowserSignin : public SigninTest {
public:
    void SetUp() override
    {
        SigninTest::SetUp();
        browser.install("xdg-open");
        port = free_port();
        // The engine takes its listening port from the redirect address, so this setting decides
        // where the server will be found.
        use_redirect("http://127.0.0.1:" + std::to_string(port) + "/");
    }
    void TearDown() override
    {
        // valid() is false if no call was started or its result was already taken. Otherwise the
        // thread still uses the engine, as after a failed ASSERT, and has to finish before the
        // fixture is torn down.
        if (running.valid())
            running.wait();
    }
    void use_redirect(const std::string& uri)
    {
        // Changes a copy of the current settings and saves it whole, so the other settings keep
        // their values.
        Json s = *engine->settings();
        s["redirect_uri"] = uri;
        engine->save_settings(s);
    }
    void start(int timeout_sec = 30)
    {
        // std::launch::async is needed for a real second thread. A deferred call would not run
        // before get(), and login_url() would wait for a browser that nobody has opened.
        running = std::async(std::launch::async, [this, timeout_sec] { return engine->authenticate_interactive_browser(timeout_sec); });
    }
    // The authorize address that the engine handed to the browser.
    std::string login_url()
    {
        // The recorded lines are not used up, so calling this again gives the same address. If no
        // line came, the result is an empty text and the caller's own checks fail.
        const auto lines = browser.wait_lines(1);
        if (lines.empty())
            return {};
        return lines[0].substr(std::string("xdg-open ").size());
    }
    std::string loopback() const { return "http://127.0.0.1:" + std::to_string(port); }
    // Plays the browser: the fake's authorize page redirects, the redirect is followed by hand.
    vev::HttpResult follow_authorize()
    {
        const vev::HttpResult authorize = get(login_url());
        // EXPECT is used because gtest's ASSERT macros work only in functions returning void. A
        // missing header then falls through to a request for an empty address.
        EXPECT_EQ(authorize.response.status, 302);
        const auto location = authorize.response.headers.value("Location");
        EXPECT_TRUE(location.has_value());
        return get(location.value_or(""));
    }
    // Splits the authorize address into pairs in the order sent, or gives an empty list if it
    // cannot be parsed.
    vev::QueryPairs authorize_query()
    {
        const auto parts = vev::parse_url(login_url());
        return parts ? vev::parse_query(parts->query) : vev::QueryPairs{};
    }

    BrowserStubs browser;
    int port = 0;
    // Holds the engine call in progress. Its result can be taken once, and get() leaves the future
    // invalid, which TearDown() relies on.
    std::future<vev::MessageResult> running;
};

TEST_F(BrowserSignin, EndToEndWithStateAndPkce)
{
    start();
    login_url();  // the server listens before the browser is sent
    // A favicon fetch, an unrelated request and an idle pre-connected socket come first.
    EXPECT_EQ(get(loopback() + "/favicon.ico?code=zzz").response.status, 204);
    // Neither request counts as the answer: the favicon path is ignored even with a code in its
    // query, and here the code is empty. Both get 204 and the sign-in goes on waiting.
    EXPECT_EQ(get(loopback() + "/?foo=1&code=").response.status, 204);
    // This connection never sends a byte and stays open while the redirect is served. A server
    // that waited for one client to finish before taking the next would get stuck on it.
    const int idle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    const vev::HttpResult page = follow_authorize();
    ::close(idle);
    EXPECT_EQ(page.response.status, 200);
    EXPECT_THAT(page.response.body, HasSubstr("✓ Vev Zozod — Microsoft OneDrive Bağlantısı Başarıyla Kuruldu"));
    EXPECT_THAT(page.response.body, HasSubstr("#99D5C9"));
    EXPECT_THAT(page.response.body, HasSubstr("127.0.0.1:" + std::to_string(port) + "</code>"));
    EXPECT_EQ(page.response.headers.value("Content-Type").value_or(""), "text/html; charset=utf-8");
    EXPECT_FALSE(page.response.headers.value("Content-Length").has_value());

    const auto result = running.get();
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value(), QStringLiteral("Microsoft OneDrive hesabına başarıyla bağlanıldı!"));
    EXPECT_EQ(stored()["access_token"], "fake-access-token");
    // The stored set records the client id used for the sign-in. This path uses the loopback
    // client, while the pasted native address stores NATIVE_CLIENT_ID.
    EXPECT_EQ(stored()["auth_client_id"], vev::DEFAULT_CLIENT_ID);

    const vev::QueryPairs q = authorize_query();
    std::vector<std::string> names;
    for (const auto& p : q)
        names.push_back(p.first);
    // Comparing whole lists checks the order of the fields and rules out extra ones.
    EXPECT_EQ(names, (std::vector<std::string>{"client_id", "response_type", "redirect_uri", "response_mode", "scope",
                                               "state", "prompt", "code_challenge", "code_challenge_method"}));
    const std::string state = vev::query_value(q, "state").value_or("");
    // Sixteen bytes written as lower-case hex make 32 digits. A missing state becomes an empty
    // text and fails the match.
    EXPECT_TRUE(std::regex_match(state, std::regex("[0-9a-f]{32}"))) << state;
    EXPECT_EQ(vev::query_value(q, "redirect_uri"), loopback() + "/");
    EXPECT_EQ(vev::query_value(q, "code_challenge_method"), "S256");

    const auto forms = token_forms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(names_of(forms[0]),
              (std::vector<std::string>{"client_id", "scope", "code", "redirect_uri", "grant_type", "code_verifier"}));
    // OAuth wants the token request to repeat the redirect address of the authorize request
    // exactly, down to the final slash.
    EXPECT_EQ(vev::fake::field(forms[0], "redirect_uri"), loopback() + "/");
    EXPECT_EQ(vev::fake::field(forms[0], "code"), "fake-auth-code");
    // The fallbacks differ on purpose of the check: an S256 challenge is 43 characters long and
    // can never equal "-", so two missing fields do not pass as a match.
    EXPECT_EQ(vev::pkce_s256_challenge(vev::fake::field(forms[0], "code_verifier").value_or("")),
              vev::query_value(q, "code_challenge").value_or("-"));

    // The port is free again once the call has returned.
    const int fd = listen_on(port);
    EXPECT_GE(fd, 0);
    ::close(fd);
}

// One refused or forged redirect: how the test's browser reaches the loopback server, what the caller
// is told and which page the browser shows.
struct RedirectCase {
    const char* name;
    // Runs on the test thread while the engine waits, and returns the page that the loopback
    // server sent back.
    std::function<vev::HttpResult(BrowserSignin&)> act;
    std::string expected;  // prefix of the caller's message
    std::string title;     // on the page
    // 0 if the redirect is turned down before its code is used, 1 if the code went to the token
    // endpoint.
    int token_requests;
    bool held_in_memory = false;  // a failed file write leaves the new set in memory (token store rule)
};

// Contains the five characters that HTML escaping must replace: <, >, &, and both kinds of quote.
const std::string kHostile = "<script>alert('x')</script> & \"quotes\"";

std::string state_of(BrowserSignin& t);

class BrowserRedirects : public BrowserSignin, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(BrowserRedirects, FailurePageAndMessage)
{
    const RedirectCase& c = GetParam();
    start();
    const vev::HttpResult page = c.act(*this);
    const auto result = running.get();
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), StartsWith(c.expected));
    // False in the rows where no token set was obtained. When just the file write fails, the call
    // still reports an error, yet the engine holds the new set and counts as signed in.
    EXPECT_EQ(engine->is_authenticated(), c.held_in_memory);
    EXPECT_EQ(count("authorization_code"), c.token_requests);
    // Failures are shown as ordinary pages with status 200; the title and the colour checked below
    // tell them from the success page.
    EXPECT_EQ(page.response.status, 200);
    EXPECT_THAT(page.response.body, HasSubstr(c.title));
    EXPECT_THAT(page.response.body, HasSubstr("#E5989B"));
    EXPECT_THAT(page.response.body, Not(HasSubstr("<script>")));  // echoed text is escaped
}

// One message is joined with kHostile at start-up, so the table has to stay below that string:
// globals in one file are initialised in the order they are defined.
const RedirectCase kRedirectCases[] = {
    {"UserRefusedConsent",
     [](BrowserSignin& t) {
         // The fake's authorize page still answers with a redirect, so follow_authorize() works
         // unchanged and the error travels in the address.
         identity_server().with_identity([](vev::fake::FakeIdentity& id) { id.authorize_error = "access_denied"; });
         return t.follow_authorize();
     },
     "Microsoft OAuth Hatası: The user has denied access to the scope requested by the client application.",
     "Microsoft OAuth Girişi İptal Edildi veya Hata Oluştu", 0},
    {"ErrorWinsOverCodeAndNeedsNoDescription",
     [](BrowserSignin& t) { return get(t.loopback() + "/?error=access_denied&code=fake-auth-code&state=" + state_of(t)); },
     "Microsoft OAuth Hatası: access_denied", "Microsoft OAuth Girişi İptal Edildi veya Hata Oluştu", 0},
    {"WrongState",
     [](BrowserSignin& t) {
         // Called for its wait alone: once the browser has been sent off, the server is known to
         // listen. The forged state has the right length and alphabet, so only its value is wrong.
         t.login_url();
         return get(t.loopback() + "/?code=fake-auth-code&state=0123456789abcdef0123456789abcdef");
     },
     "Microsoft OAuth Hatası: Güvenlik doğrulaması (state) eşleşmedi; yanıt bu oturuma ait değil.",
     "Microsoft OAuth Girişi İptal Edildi veya Hata Oluştu", 0},
    {"NoState",
     [](BrowserSignin& t) {
         // The path /callback is taken as an answer just like /, so it is the missing state that
         // ends this sign-in.
         t.login_url();
         return get(t.loopback() + "/callback?code=fake-auth-code");
     },
     "Microsoft OAuth Hatası: Güvenlik doğrulaması (state) eşleşmedi; yanıt bu oturuma ait değil.",
     "Microsoft OAuth Girişi İptal Edildi veya Hata Oluştu", 0},
    {"HostileDescription",
     [](BrowserSignin& t) {
         // The bytes FF and FE never occur in valid UTF-8. They are added behind the encoded text
         // so that the undecodable part follows the prefix the table compares.
         const vev::HttpResult page = get(t.loopback() + "/?error=x&error_description=" + vev::quote_plus(kHostile) +
                                          "%FF%FE&state=" + state_of(t));
         EXPECT_THAT(page.response.body, HasSubstr("&lt;script&gt;alert(&#x27;x&#x27;)&lt;/script&gt; &amp; &quot;quotes&quot;"));
         return page;
     },
     "Microsoft OAuth Hatası: " + kHostile, "Microsoft OAuth Girişi İptal Edildi veya Hata Oluştu", 0},
    {"CodeThatTheTokenEndpointRefuses",
     [](BrowserSignin& t) {
         // Scripted before the redirect is followed, because the code is redeemed while the
         // browser still waits for its page, and that page already shows the refusal.
         identity_server().with_identity([](vev::fake::FakeIdentity& id) {
             id.script("authorization_code",
                       vev::fake::FakeTokenAnswer::oauth_error("invalid_grant", "AADSTS70000: The code has expired."));
         });
         const vev::HttpResult page = t.follow_authorize();
         EXPECT_THAT(page.response.body, HasSubstr("'Cihaz Kodu (microsoft.com/device)' yöntemini deneyin.<br><br>Detay: "));
         EXPECT_THAT(page.response.body, HasSubstr("AADSTS70000"));
         // The refusal's help address and its query never reach the page.
         EXPECT_THAT(page.response.body, Not(HasSubstr("FAKE-TRACE-SECRET")));
         EXPECT_THAT(page.response.body, Not(HasSubstr("error_uri")));
         return page;
     },
     "Microsoft OAuth Hatası: ", "⚠ Microsoft Token Alınamadı", 1},
    {"TokenSaveFails",
     [](BrowserSignin& t) {
         // The code is redeemed first and the save fails afterwards, which is why this row counts
         // one token request.
         QDir().mkpath(vev::TOKEN_FILE());  // a folder where the token file belongs
         return t.follow_authorize();
     },
     "Microsoft OAuth Hatası: Token kaydedilemedi: ", "Microsoft OAuth Girişi İptal Edildi veya Hata Oluştu", 1, true},
};

// The row's name becomes part of the test name, so gtest accepts only letters, digits and
// underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(Loopback, BrowserRedirects, ::testing::ValuesIn(kRedirectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads the state from the authorize address, so a hand-written redirect can pass the state check
// and fail for the reason its row is about.
std::string state_of(BrowserSignin& t)
{
    t.login_url();
    return vev::query_value(t.authorize_query(), "state").value_or("");
}

TEST_F(BrowserSignin, OtherMethodsAreRefusedAndChangeNothing)
{
    // The limit is short because the test has to sit it out: the refused requests carry a code,
    // but must neither end the wait nor cause a token request.
    start(3);
    login_url();
    EXPECT_EQ(get(loopback() + "/?code=fake-auth-code", "POST").response.status, 501);
    EXPECT_EQ(get(loopback() + "/?code=fake-auth-code", "HEAD").response.status, 501);
    EXPECT_EQ(running.get().error(), QString::fromUtf8(kTimeoutText));
    EXPECT_EQ(count("authorization_code"), 0);
}

TEST_F(BrowserSignin, NobodyComesBack)
{
    start(1);
    const auto result = running.get();
    EXPECT_EQ(result.error(), QString::fromUtf8(kTimeoutText));
    EXPECT_EQ(browser.wait_lines(1).size(), 1u);
    const int fd = listen_on(port);  // the port is free again
    EXPECT_GE(fd, 0);
    ::close(fd);
}

TEST_F(BrowserSignin, BusyPortFailsBeforeTheBrowserOpens)
{
    const int holder = listen_on(port);
    ASSERT_GE(holder, 0);
    // Called on the test thread, since the engine should fail on opening the port and return
    // without waiting for anyone.
    const auto result = engine->authenticate_interactive_browser(30);
    ::close(holder);
    EXPECT_FALSE(result.ok());
    const std::string text = result.error().toStdString();
    EXPECT_THAT(text, StartsWith("Yerel doğrulama portu (" + std::to_string(port) + ") açılamadı: "));
    EXPECT_THAT(text, ::testing::EndsWith(". Lütfen 'Cihaz Kodu ile Bağlan' seçeneğini kullanın."));
    EXPECT_TRUE(browser.lines().empty());
}

TEST_F(BrowserSignin, PortComesFromTheRedirectSetting)
{
    // localhost with the port: bound on 127.0.0.1, the address text sent as written.
    use_redirect("  http://localhost:" + std::to_string(port) + "/  ");
    start();
    const vev::HttpResult page = follow_authorize();
    EXPECT_EQ(page.response.status, 200);
    ASSERT_TRUE(running.get().ok());
    EXPECT_EQ(vev::query_value(authorize_query(), "redirect_uri"), "http://localhost:" + std::to_string(port) + "/");
    EXPECT_EQ(vev::fake::field(token_forms().at(0), "redirect_uri"), "http://localhost:" + std::to_string(port) + "/");

    // A word, a number above 65535 and a negative one. The setting can be saved, and the sign-in
    // then throws instead of returning a failed result.
    for (const char* bad : {"http://localhost:port/", "http://localhost:99999/", "http://localhost:-1/"}) {
        SCOPED_TRACE(bad);
        use_redirect(bad);
        EXPECT_THROW(engine->authenticate_interactive_browser(1), vev::InvalidValueError);
    }
}

}  // namespace
}  // namespace vev_test
