// The token endpoint's form POST: body encoding and order, and how each kind of answer comes back.
#include "tests/graph/graph_test_support_p.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vev::fake::FakeFault;
using vev::fake::FakeRequest;
using vev::fake::FakeResponse;
using vev::fake::FaultRule;
using vev_test::Json;

// Tests of _post_form against the shared fake server. A test first sets up the answer, as a route
// or as a fault rule with a raw status and body, then posts a form and looks at the result:
// value() holds the parsed JSON after a success, error() holds the text after a failure. No token
// set is stored, since the call takes its URL and its pairs as arguments.
class PostForm : public vev_test::EngineOnFake {
protected:
    QString url(const std::string& path) const { return QString::fromStdString(server->origin() + path); }

    // Rules stay on the server until clear_faults, so a loop that reuses one path has to clear the
    // previous case's rule before it calls this.
    void answer_with(const std::string& path, FakeFault fault)
    {
        FaultRule rule;
        rule.path = path;
        rule.fault = std::move(fault);
        server->add_fault(rule);
    }
};

TEST_F(PostForm, SendsPairsInOrderFormEncodedWithItsContentType)
{
    server->add_route("POST", "/form", false, [](const FakeRequest&) { return FakeResponse::json(200, Json{{"ok", true}}); });
    // The names are out of alphabetical order, so a container that sorts its keys on the way to
    // the body would fail the comparison below.
    const auto result = engine->_post_form(url("/form"), {{"zeta", "iki kelime"},
                                                          {"alpha", "ç&=+/~._-"},
                                                          {"scope", "Files.Read offline_access"},
                                                          {"empty", ""}});
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value(), (Json{{"ok", true}}));

    const auto sent = requests_to("/form");
    ASSERT_EQ(sent.size(), 1u);
    // The ç is sent as its two UTF-8 bytes, %C3%A7. A space becomes +, so a real + has to become
    // %2B, and & and = are escaped because they separate pairs. The characters ~._- pass
    // unchanged, and an empty value keeps its name and equals sign.
    EXPECT_EQ(sent[0].body, "zeta=iki+kelime&alpha=%C3%A7%26%3D%2B%2F~._-&scope=Files.Read+offline_access&empty=");
    EXPECT_EQ(sent[0].header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    EXPECT_FALSE(sent[0].header("Authorization"));
}

TEST_F(PostForm, EachKindOfAnswer)
{
    const std::string long_error(5000, 'x');
    // A 2xx answer is parsed and may be any JSON, with no check for expected fields. Other
    // statuses give their body back as text, even if it is JSON. Bytes that are not UTF-8 are
    // dropped: in a FF b C3 c C3 A7 the FF and the lone C3 go, the pair C3 A7 stays, leaving
    // "abcç". A 503 without a body gives an empty error, so callers must test ok() and not the
    // text.
    const struct {
        const char* name;
        FakeFault answer;
        bool ok;
        Json value;          // when ok
        std::string error;   // exact failure text, when not empty
    } cases[] = {
        {"object", FakeFault::raw(200, R"({"access_token": "a", "n": 1})", "application/json"), true,
         Json{{"access_token", "a"}, {"n", 1}}, ""},
        {"object without the expected fields", FakeFault::raw(200, "{}", "application/json"), true, Json::object(), ""},
        {"array", FakeFault::raw(200, "[1, 2]", "application/json"), true, Json::array({1, 2}), ""},
        {"201 counts as success", FakeFault::raw(201, "{\"a\": 1}", "application/json"), true, Json{{"a", 1}}, ""},
        {"error body unparsed", FakeFault::raw(400, R"({"error": "invalid_grant"})", "application/json"), false, {},
         R"({"error": "invalid_grant"})"},
        {"error body not JSON", FakeFault::raw(500, "<html>Hata</html>", "text/html"), false, {}, "<html>Hata</html>"},
        {"error body with bytes that do not decode", FakeFault::raw(400, "a\xff" "b\xc3" "c\xc3\xa7", "text/plain"), false, {},
         "abc\xc3\xa7"},
        {"long error body whole", FakeFault::raw(400, long_error, "text/plain"), false, {}, long_error},
        {"error without body", FakeFault::raw(503, "", ""), false, {}, ""},
        {"redirect is not followed", FakeFault::raw(302, "moved", "text/plain"), false, {}, "moved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clear_faults();
        answer_with("/answer", c.answer);
        const auto result = engine->_post_form(url("/answer"), {{"a", "b"}});
        // An ASSERT, because reading value() from a failure or error() from a success would make
        // no sense; it also ends the remaining cases.
        ASSERT_EQ(result.ok(), c.ok) << result.error().toStdString();
        if (c.ok)
            EXPECT_EQ(result.value(), c.value);
        else
            EXPECT_EQ(result.error().toStdString(), c.error);
    }
}

TEST_F(PostForm, BrokenSuccessAndNetworkFailuresAreDescribedWithoutQuotingAnything)
{
    // These fail after a 200 status or below HTTP, so there is no server error text to pass on and
    // the message has to be made locally. The 100000 open brackets must end as an ordinary failure
    // and not exhaust the stack of a recursive parser.
    const struct {
        const char* name;
        FakeFault answer;
    } cases[] = {
        {"empty success body", FakeFault::raw(200, "", "application/json")},
        {"not JSON", FakeFault::raw(200, "secret-looking {not json", "application/json")},
        {"not UTF-8", FakeFault::raw(200, "{\"a\": \"\xff\"}", "application/json")},
        {"byte-order mark", FakeFault::raw(200, "\xEF\xBB\xBF{\"a\": 1}", "application/json")},
        {"nested absurdly deep", FakeFault::raw(200, std::string(100000, '['), "application/json")},
        {"dropped connection", FakeFault::dropped()},
        {"cut short", FakeFault::cut_short()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clear_faults();
        answer_with("/broken", c.answer);
        // The marker SECRET sits in both the query string and a form value, so one check covers a
        // leak of either; "not json" does the same for the answer's body.
        const auto result = engine->_post_form(url("/broken?code=SECRET-CODE"), {{"refresh_token", "RT-SECRET"}});
        ASSERT_FALSE(result.ok());
        const std::string text = result.error().toStdString();
        EXPECT_FALSE(text.empty());
        EXPECT_THAT(text, Not(HasSubstr("SECRET")));
        EXPECT_THAT(text, Not(HasSubstr("not json")));
    }
}

// Uses no route or fault: the connection itself fails. The query carries S3 to show that the URL's
// parameters stay out of the message here too.
TEST_F(PostForm, NoServerAtAllIsAFailurePair)
{
    // Port 1 on loopback: nothing listens there.
    const auto result = engine->_post_form(QStringLiteral("http://127.0.0.1:1/token?client_secret=S3"), {{"a", "b"}});
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().isEmpty());
    EXPECT_FALSE(result.error().contains(QStringLiteral("S3")));
}

}  // namespace
