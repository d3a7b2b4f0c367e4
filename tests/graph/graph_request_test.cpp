// The authorised Graph request: address, headers, bodies, the bearer token's origin, and the four
// failure texts.
#include "tests/graph/graph_test_support_p.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using vev::fake::FakeFault;
using vev::fake::FakeRequest;
using vev::fake::FakeResponse;
using vev::fake::FaultRule;
using vev_test::Json;

// Compared in full, so any change to the wording in the engine has to be made here as well.
const std::string kNotSignedIn =
    "Oturum açılmamış. Lütfen 'Hesap & Bağlantı' sekmesinden Microsoft OneDrive hesabınızı bağlayın.";

// Starts each test signed in with a token good for an hour, so that a request needs no refresh.
// Tests about refreshing sign in again with an expiry in the past.
class GraphRequest : public vev_test::EngineOnFake {
protected:
    void SetUp() override
    {
        EngineOnFake::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before the engine is used.
        if (HasFatalFailure())
            return;
        sign_in(Json{{"access_token", "fake-access-token"}, {"refresh_token", "fake-refresh-token"}, {"expires_in", 3600}});
    }

    // Adds a rule that makes the fake answer this path with the given fault. Rules pile up until
    // clear_faults(), so a test that goes through several answers clears them before each one.
    void answer_with(const std::string& path, FakeFault fault)
    {
        FaultRule rule;
        rule.path = path;
        rule.fault = std::move(fault);
        server->add_fault(rule);
    }

    // Records what reached `path` and answers it.
    void route(const std::string& method, const std::string& path, FakeResponse answer)
    {
        // The answer is captured by value because the handler is called later, when the parameter
        // is gone.
        server->add_route(method, path, false, [answer](const FakeRequest&) { return answer; });
    }
};

TEST_F(GraphRequest, SignedOutAnswersWithoutAnyTraffic)
{
    engine->logout();
    // Cleared after the logout, so that the zero below speaks of the request alone.
    server->clear_log();
    const auto result = engine->_graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().toStdString(), kNotSignedIn);
    EXPECT_EQ(server->request_count(), 0u);
}

TEST_F(GraphRequest, PathGoesUnderGraphRootWithBearerAndAccept)
{
    const auto result = engine->_graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive"));
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_TRUE(result.value().is_object());
    const auto sent = requests_to("/v1.0/me/drive");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].header("Authorization").value_or(""), "Bearer fake-access-token");
    EXPECT_EQ(sent[0].header("Accept").value_or(""), "application/json");
    // A GET without a body has no content to describe, and Expect would add a wait for the
    // server's go-ahead.
    EXPECT_FALSE(sent[0].header("Content-Type"));
    EXPECT_FALSE(sent[0].header("Expect"));
}

TEST_F(GraphRequest, AbsoluteAddressOnGraphsOriginIsSentAsItIs)
{
    route("GET", "/v1.0/me/drive/items/abc/children", FakeResponse::json(200, Json{{"value", Json::array()}}));
    // Has the form of a link to a next page: the engine must neither put the Graph root in front
    // of it nor change the query with its dollar signs.
    const std::string link = server->graph_base() + "/me/drive/items/abc/children?$top=2&$skiptoken=4";
    const auto result = engine->_graph_request(QStringLiteral("GET"), QString::fromStdString(link));
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    const auto sent = requests_to("/v1.0/me/drive/items/abc/children");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].query, "$top=2&$skiptoken=4");
    EXPECT_EQ(sent[0].header("Authorization").value_or(""), "Bearer fake-access-token");
}

TEST_F(GraphRequest, BearerTokenNeverLeavesGraphsOrigin)
{
    // The second port plays a download or upload-session host; it must see nothing at all.
    server->add_route("", "/", true, [](const FakeRequest&) { return FakeResponse::json(200, Json::object()); }, 1);
    const std::string port = vev_test::whole_text(server->port());
    const std::string others[] = {
        server->second_origin() + "/v1.0/me/drive",
        "http://localhost:" + port + "/v1.0/me/drive",
        "https://127.0.0.1:" + port + "/v1.0/me/drive",
        "http://127.0.0.1.evil.example:" + port + "/v1.0/me/drive",
        "httpx://127.0.0.1:" + port + "/v1.0/me/drive",
        "http:/127.0.0.1/v1.0/me/drive",
    };
    for (const auto& address : others) {
        SCOPED_TRACE(address);
        server->clear_log();
        // The marker in the query shows whether the address is repeated in the error text with its
        // query.
        const auto result = engine->_graph_request(QStringLiteral("GET"), QString::fromStdString(address + "?tempauth=QUERY-SECRET"));
        ASSERT_FALSE(result.ok());
        EXPECT_THAT(result.error().toStdString(), StartsWith("Ağ Bağlantı Hatası: "));
        EXPECT_THAT(result.error().toStdString(), Not(HasSubstr("QUERY-SECRET")));
        // The address is refused before any connection, so no request may arrive at all.
        EXPECT_EQ(server->request_count(), 0u);
    }
}

TEST_F(GraphRequest, SuccessBodies)
{
    // An empty body counts as an empty object, with 204 and with 200 alike, so callers can treat
    // the value as JSON. Arrays and bare numbers are passed on as they are.
    const struct {
        const char* name;
        FakeResponse answer;
        Json value;
    } cases[] = {
        {"204 without body", FakeResponse::empty(204), Json::object()},
        {"200 without body", FakeResponse::text(200, "", "application/json"), Json::object()},
        {"array", FakeResponse::text(200, "[1, {\"a\": \"ç\"}]", "application/json"), Json::array({1, {{"a", "ç"}}})},
        {"plain number", FakeResponse::text(200, "5", "application/json"), Json(5)},
        {"201 object", FakeResponse::json(201, Json{{"id", "x"}}), Json{{"id", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the route of the previous case, which has the same method and path.
        server->clear_routes();
        route("DELETE", "/v1.0/me/drive/items/x", c.answer);
        const auto result = engine->_graph_request(QStringLiteral("DELETE"), QStringLiteral("/me/drive/items/x"));
        ASSERT_TRUE(result.ok()) << result.error().toStdString();
        EXPECT_EQ(result.value(), c.value);
    }
}

TEST_F(GraphRequest, FailureTexts)
{
    // Without a message inside, the whole body is shown behind the Graph prefix; this and the next
    // text are used both as the answer and in the expected result.
    const std::string no_message = R"({"error": {"code": "itemNotFound"}})";
    const std::string no_error = R"({"value": 1})";
    // 300 characters, some of them two bytes long: the cut counts characters, not bytes.
    std::string html = "<html><body>";
    while (html.size() < 500)
        html += "Sunucu hatası çğüşöı ";
    // Eighteen rounds of 21 characters and 28 bytes bring the text to 390 characters in 516 bytes.
    // It is thus longer than the limit of 240, and cutting at 240 bytes would give a shorter text
    // than the one expected.
    std::string html_240;
    {
        const QString all = QString::fromStdString(html);
        html_240 = all.left(240).toStdString();
    }
    // The shape of the body picks the prefix. An object gives "Graph API Hatası", unless its error
    // member is plain text; that case, arrays, HTML and empty bodies give "HTTP Hatası". Bytes
    // that do not decode are left out, which leaves two spaces in "bozuk  yanıt". A success status
    // with an unreadable body counts as a network failure, as does a broken connection.
    const struct {
        const char* name;
        FakeFault answer;
        std::string text;  // exact, or the start when `prefix_only`
        bool prefix_only = false;
    } cases[] = {
        {"Graph error with message", FakeFault::raw(404, R"({"error": {"code": "itemNotFound", "message": "Öğe bulunamadı."}})",
                                                    "application/json"),
         "Graph API Hatası (404): Öğe bulunamadı."},
        {"expired token", FakeFault::http(401), "Graph API Hatası (401): Access token has expired or is not yet valid."},
        {"error object without message", FakeFault::raw(400, no_message, "application/json"), "Graph API Hatası (400): " + no_message},
        {"object without error", FakeFault::raw(409, no_error, "application/json"), "Graph API Hatası (409): " + no_error},
        {"message not text", FakeFault::raw(400, R"({"error": {"message": 5}})", "application/json"), "Graph API Hatası (400): 5"},
        {"OAuth-style error text", FakeFault::raw(400, R"({"error": "invalid_request"})", "application/json"),
         R"(HTTP Hatası (400): {"error": "invalid_request"})"},
        {"array body", FakeFault::raw(400, "[1]", "application/json"), "HTTP Hatası (400): [1]"},
        {"HTML body", FakeFault::raw(502, html, "text/html"), "HTTP Hatası (502): " + html_240},
        {"empty body", FakeFault::raw(503, "", ""), "HTTP Hatası (503): "},
        {"throttled, no retry", FakeFault::throttled(30), "Graph API Hatası (429): The request has been throttled"},
        {"bytes that do not decode", FakeFault::raw(500, "bozuk \xff\xfe yanıt", "text/plain"), "HTTP Hatası (500): bozuk  yanıt"},
        {"redirect not followed", FakeFault::raw(302, "", ""), "HTTP Hatası (302): "},
        {"success not JSON", FakeFault::raw(200, "{not json", "application/json"), "Ağ Bağlantı Hatası: ", true},
        {"success not UTF-8", FakeFault::raw(200, "{\"a\": \"\xc3\"}", "application/json"), "Ağ Bağlantı Hatası: ", true},
        {"success with byte-order mark", FakeFault::raw(200, "\xEF\xBB\xBF{}", "application/json"), "Ağ Bağlantı Hatası: ", true},
        {"dropped connection", FakeFault::dropped(), "Ağ Bağlantı Hatası: ", true},
        {"cut short", FakeFault::cut_short(), "Ağ Bağlantı Hatası: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the rule of the previous case, so that each pass meets only its own answer.
        server->clear_faults();
        server->clear_log();
        answer_with("/v1.0/me/drive", c.answer);
        const auto result = engine->_graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive"));
        ASSERT_FALSE(result.ok());
        if (c.prefix_only) {
            EXPECT_THAT(result.error().toStdString(), StartsWith(c.text));
            // The prefix alone is not enough; some reason must follow it. Its wording is left
            // open, since it can come from a library.
            EXPECT_GT(result.error().size(), QString::fromStdString(c.text).size());
        } else {
            EXPECT_EQ(result.error().toStdString(), c.text);
        }
        // Never retried, and a refused token brings no refresh.
        EXPECT_EQ(token_posts(), 0u);
    }
}

TEST_F(GraphRequest, TimeOutIsANetworkFailure)
{
    // The answer is held back for longer than the timeout of 1 passed as the last argument below,
    // so the request must give up first.
    answer_with("/v1.0/me/drive", FakeFault::delayed(3000));
    const auto result = engine->_graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive"), std::nullopt, {}, 1);
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), StartsWith("Ağ Bağlantı Hatası: "));
}

TEST_F(GraphRequest, ShownTextsCarryNoQueryAndNoToken)
{
    answer_with("/v1.0/me/drive",
                FakeFault::raw(400,
                               R"({"error": {"message": "Bad link https://dl.example/f?tempauth=LINK-SECRET for fake-access-token"}})",
                               "application/json"));
    // The message holds a link with a secret query and the access token in use. The link stays
    // readable up to the question mark, while the query and the token must be gone.
    const auto graph = engine->_graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive"));
    ASSERT_FALSE(graph.ok());
    EXPECT_THAT(graph.error().toStdString(), StartsWith("Graph API Hatası (400): Bad link https://dl.example/f"));
    EXPECT_THAT(graph.error().toStdString(), Not(HasSubstr("LINK-SECRET")));
    EXPECT_THAT(graph.error().toStdString(), Not(HasSubstr("fake-access-token")));

    // An echoed refresh token is masked the same way, in a Graph error and in a bare body.
    for (const char* body : {R"({"error": {"message": "refresh fake-refresh-token refused"}})", "token fake-refresh-token"}) {
        // The two bodies take different ways to the text, one through the Graph message and one as
        // raw content, and both have to be masked.
        server->clear_faults();
        answer_with("/v1.0/me/drive", FakeFault::raw(400, body, "application/json"));
        const auto echoed = engine->_graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive"));
        ASSERT_FALSE(echoed.ok());
        EXPECT_THAT(echoed.error().toStdString(), HasSubstr("***"));
        EXPECT_THAT(echoed.error().toStdString(), Not(HasSubstr("fake-refresh-token")));
    }

    server->clear_faults();
    // Here no server text is involved: the failure itself must not repeat the requested address
    // with its query.
    answer_with("/v1.0/me/drive", FakeFault::dropped());
    const auto network = engine->_graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive?$select=QUERY-SECRET"));
    ASSERT_FALSE(network.ok());
    EXPECT_THAT(network.error().toStdString(), Not(HasSubstr("QUERY-SECRET")));
}

TEST_F(GraphRequest, CallersHeadersLieOverTheDefaults)
{
    route("PATCH", "/v1.0/me/drive/items/x", FakeResponse::json(200, Json{{"id", "x"}}));
    // The lower-case "accept" must replace the default Accept header, so the engine has to match
    // names without regard to case. Authorization is not given here and stays in place.
    const auto result = engine->_graph_request(QStringLiteral("PATCH"), QStringLiteral("/me/drive/items/x"),
                                               std::string(R"({"name": "yeni"})"),
                                               {{"accept", "text/plain"}, {"Content-Type", "application/json"}});
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    const auto sent = requests_to("/v1.0/me/drive/items/x");
    ASSERT_EQ(sent.size(), 1u);
    // All Accept headers are collected, because header() returns a single value and would hide a
    // default sent next to the caller's.
    std::vector<std::string> accepts;
    for (const auto& [name, value] : sent[0].headers)
        if (vev::fake::same_header_name(name, "Accept"))
            accepts.push_back(value);
    EXPECT_THAT(accepts, ::testing::ElementsAre("text/plain"));
    EXPECT_EQ(sent[0].header("Content-Type").value_or(""), "application/json");
    EXPECT_EQ(sent[0].header("Authorization").value_or(""), "Bearer fake-access-token");
    EXPECT_EQ(sent[0].body, R"({"name": "yeni"})");
}

TEST_F(GraphRequest, HeaderWithControlCharactersIsRefusedUnsent)
{
    // Written out as it is, the line break would end X-Extra and start a second Authorization
    // header, so the request must fail before anything is sent.
    const auto result = engine->_graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive"), std::nullopt,
                                               {{"X-Extra", "a\r\nAuthorization: Bearer other"}});
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), StartsWith("Ağ Bağlantı Hatası: "));
    EXPECT_EQ(server->request_count(), 0u);
}

TEST_F(GraphRequest, BodiesFromMemoryAndFromAFileArriveByteForByte)
{
    route("PUT", "/v1.0/me/drive/root:/a.bin:/content", FakeResponse::json(201, Json{{"id", "new"}}));
    // The length is given because the text has a zero byte inside, where a plain C string would
    // end. The 13 bytes are 5, the zero, 4, the two high and low bytes, and the literal's closing
    // zero.
    const std::string bytes("ikili\0veri\xff\x01", 13);
    ASSERT_TRUE(engine->_graph_request(QStringLiteral("PUT"), QStringLiteral("/me/drive/root:/a.bin:/content"), bytes,
                                       {{"Content-Type", "application/octet-stream"}}, 60)
                    .ok());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kaynak.bin"));
    std::string content;
    // The pattern repeats every 251 bytes, which fits no power-of-two buffer size, so a block that
    // is lost, doubled or swapped changes the content.
    for (int i = 0; i < 300000; ++i)
        content += static_cast<char>(i % 251);
    {
        // The inner scope closes the file, so all bytes are written before the engine reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.data(), static_cast<qint64>(content.size()));
    }
    // The region starts at 0 and covers the whole file; its length is also what Content-Length
    // must state.
    const auto from_file = engine->_graph_request(QStringLiteral("PUT"), QStringLiteral("/me/drive/root:/a.bin:/content"),
                                                  vev::FileRegion{path, 0, content.size()},
                                                  {{"Content-Type", "application/octet-stream"}}, 60);
    ASSERT_TRUE(from_file.ok()) << from_file.error().toStdString();
    EXPECT_EQ(from_file.value(), (Json{{"id", "new"}}));

    const auto sent = requests_to("/v1.0/me/drive/root:/a.bin:/content");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, bytes);
    EXPECT_EQ(sent[1].body_size, content.size());
    // Both bodies went to the same address, so the log order tells them apart: memory first, then
    // the file.
    EXPECT_EQ(sent[1].body, content);
    EXPECT_EQ(sent[1].header("Content-Length").value_or(""), "300000");
}

TEST_F(GraphRequest, ExpiredTokenIsRefreshedFirstThenSent)
{
    // expires_at is a point in time, and 5.0 is long past, so the engine has to fetch a new token
    // before it sends anything.
    sign_in(Json{{"access_token", "old-access"}, {"refresh_token", "fake-refresh-token"}, {"expires_at", 5.0}});
    ASSERT_TRUE(engine->_graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive")).ok());
    const auto sent = requests_to("/v1.0/me/drive");
    ASSERT_EQ(sent.size(), 1u);
    // The new token comes from the fake's token endpoint; "old-access" must not reach Graph.
    EXPECT_EQ(sent[0].header("Authorization").value_or(""), "Bearer fake-access-token");
    EXPECT_EQ(token_posts(), 1u);
}

TEST_F(GraphRequest, RefusedRefreshSendsTheOldTokenAndGraphRefusesIt)
{
    // The fake does not accept this refresh token. The request still goes out with the old one, so
    // the user sees Graph's own refusal.
    sign_in(Json{{"access_token", "old-access"}, {"refresh_token", "revoked-refresh"}, {"expires_at", 5.0}});
    const auto result = engine->_graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive"));
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), StartsWith("Graph API Hatası (401): "));
    const auto sent = requests_to("/v1.0/me/drive");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization").value_or(""), "Bearer old-access");
    // Only the attempt made before sending is counted: the 401 that follows must not start another
    // refresh.
    EXPECT_EQ(token_posts(), 1u);
}

TEST_F(GraphRequest, ParallelRequestsWaitForOneRefresh)
{
    sign_in(Json{{"access_token", "old-access"}, {"refresh_token", "fake-refresh-token"}, {"expires_at", 5.0}});
    // Keeps the first refresh under way long enough for the other threads to arrive and find the
    // token still expired.
    delay_token_endpoint(300);
    std::vector<std::thread> threads;
    // Counted across threads, hence atomic. The threads only count, and the checks run on the main
    // thread after the joins.
    std::atomic<int> ok{0};
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&] {
            if (engine->_graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive")).ok())
                ++ok;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok, 16);
    // Sixteen threads find the same expired token, yet only one may refresh it; the others wait
    // and then use its result, as the header check below confirms for each request.
    EXPECT_EQ(token_posts(), 1u);
    for (const auto& r : requests_to("/v1.0/me/drive"))
        EXPECT_EQ(r.header("Authorization").value_or(""), "Bearer fake-access-token");
}

}  // namespace
