/*
 * Tests the sign-in by device code: the request that starts it and the loop that polls the token
 * endpoint. Answers are queued on the fake identity server with script() and used up in order;
 * with nothing queued, the fake hands out a working token set. Time comes from a FakeClock that
 * records the waits, so a poll of many seconds finishes at once and its rhythm can be compared
 * exactly. The tests then look at the returned message, the forms that were sent and the stored
 * set.
 */
#include "tests/signin/signin_test_support_p.h"

#include "cloud_engine/config/engine_constants.h"

#include <gmock/gmock.h>

namespace vev_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vev::fake::FakeFault;
using vev::fake::FakeTokenAnswer;
using vev::fake::FaultRule;

// Serves twice: as the name under which answers are queued for this grant, and as the grant_type
// that the poll has to send.
constexpr const char* kGrant = "urn:ietf:params:oauth:grant-type:device_code";
constexpr const char* kTokenPath = "/common/oauth2/v2.0/token";

class DeviceCode : public SigninTest {
protected:
    void SetUp() override
    {
        SigninTest::SetUp();
        clock = std::make_shared<FakeClock>();
        // Must be set before the first poll, otherwise the waits would be spent in real time.
        engine->set_signin_clock(clock);
    }
    // The defaults suit tests that do not care about timing. A null client id makes the engine
    // poll as the native client.
    vev::MessageResult poll(int interval = 5, int timeout = 300, const QString& cid = QString())
    {
        return engine->poll_device_code_token(QStringLiteral("fake-device-code"), interval, timeout, cid);
    }
    std::shared_ptr<FakeClock> clock;
};

TEST_F(DeviceCode, StartPicksTheClientIdAndReportsIt)
{
    // The loopback client's id is treated as if nothing were set, even with blanks around it, and
    // the native id is used instead. Another id is trimmed and kept.
    const struct {
        const char* name;
        Json setting;  // null: removed from the settings
        std::string expected;
    } cases[] = {
        {"absent", nullptr, vev::NATIVE_CLIENT_ID},
        {"empty", "", vev::NATIVE_CLIENT_ID},
        {"blanks", "   ", vev::NATIVE_CLIENT_ID},
        {"the loopback client", std::string(" ") + vev::DEFAULT_CLIENT_ID + " ", vev::NATIVE_CLIENT_ID},
        {"a custom one, trimmed", "  my-own-client  ", "my-own-client"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json s = *engine->settings();
        if (c.setting.is_null())
            s.erase("client_id");
        else
            s["client_id"] = c.setting;
        // The settings are on disk before the new engine is built, so whatever it reads, at
        // construction or later, belongs to this row.
        clear_engine_files();
        vev::write_json_state_file(vev::SETTINGS_FILE(), s);
        vev::OneDriveEngine e(store);
        // Forms from the previous row would spoil the count of exactly one below.
        identity_server().with_identity([](vev::fake::FakeIdentity& id) { id.devicecode_forms.clear(); });

        const auto answer = e.start_device_code_flow();
        ASSERT_TRUE(answer.ok()) << answer.error().toStdString();
        EXPECT_EQ(answer.value()["_used_client_id"], c.expected);
        EXPECT_EQ(answer.value()["user_code"], "FAKE-CODE");
        EXPECT_EQ(answer.value()["device_code"], "fake-device-code");
        const auto forms = identity_server().with_identity([](vev::fake::FakeIdentity& id) { return id.devicecode_forms; });
        ASSERT_EQ(forms.size(), 1u);
        EXPECT_EQ(forms[0], (vev::fake::Fields{{"client_id", c.expected}, {"scope", vev::NATIVE_SCOPES}}));
    }
}

TEST_F(DeviceCode, StartFailureCarriesTheEndpointsText)
{
    script("devicecode", FakeTokenAnswer::oauth_error("invalid_client", "AADSTS700016: unknown app"));
    const auto answer = engine->start_device_code_flow();
    EXPECT_FALSE(answer.ok());
    EXPECT_THAT(answer.error().toStdString(), HasSubstr("AADSTS700016: unknown app"));

    // Only the error and a one-line description: the help address and its query stay out.
    script("devicecode", FakeTokenAnswer::oauth_error("invalid_client", "AADSTS700016: unknown app\r\nTrace ID: 1"));
    const auto cleaned = engine->start_device_code_flow();
    ASSERT_FALSE(cleaned.ok());
    // The error comes first, then the description, in which the CR LF pair has become a single
    // blank.
    EXPECT_EQ(cleaned.error().toStdString(), "invalid_client: AADSTS700016: unknown app Trace ID: 1");
}

TEST_F(DeviceCode, PendingThenSlowDownThenSuccess)
{
    // One answer is used per request. The pending one leaves the interval at 5, the first
    // slow_down raises it to 7 and the second to 9, and the fourth request succeeds.
    script(kGrant, FakeTokenAnswer::oauth_error("authorization_pending"));
    script(kGrant, FakeTokenAnswer::oauth_error("slow_down"));
    script(kGrant, FakeTokenAnswer::oauth_error("slow_down"));
    script(kGrant, FakeTokenAnswer::success("device-access", "device-refresh", 3600));

    const auto result = poll(5, 300, QStringLiteral("  custom-cid "));
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value(), QStringLiteral("Microsoft OneDrive resmi cihaz kodu ile bağlantı tamamlandı!"));
    // The first request goes out after the first wait; each slow_down adds 2 s for good.
    EXPECT_THAT(clock->waits, ElementsAre(5, 5, 7, 9));
    const auto forms = token_forms();
    ASSERT_EQ(forms.size(), 4u);
    EXPECT_EQ(forms[0], (vev::fake::Fields{{"grant_type", kGrant}, {"client_id", "custom-cid"}, {"device_code", "fake-device-code"}}));
    EXPECT_EQ(stored()["access_token"], "device-access");
    // The trimmed id that was polled with is also the one stored beside the tokens.
    EXPECT_EQ(stored()["auth_client_id"], "custom-cid");
    EXPECT_TRUE(engine->is_authenticated());
}

TEST_F(DeviceCode, SmallIntervalsWaitThreeSecondsAndEmptyClientIsNative)
{
    // Intervals below 3 are raised to 3, and 3 itself is the border that stays as it is.
    for (int interval : {0, 1, 2, 3}) {
        SCOPED_TRACE(interval);
        clock->waits.clear();
        identity_server().with_identity([](vev::fake::FakeIdentity& id) { id.token_forms.clear(); });
        script(kGrant, FakeTokenAnswer::oauth_error("authorization_pending"));
        // One queued pending answer and then the fake's own success make two requests, hence two
        // waits.
        ASSERT_TRUE(poll(interval, 300, QString()).ok());
        EXPECT_THAT(clock->waits, ElementsAre(3, 3));
        EXPECT_EQ(vev::fake::field(token_forms().back(), "client_id"), vev::NATIVE_CLIENT_ID);
    }
}

TEST_F(DeviceCode, RefusalsEndThePollAtOnce)
{
    // The text shown is the description if there is one, then the error, then nothing after the
    // prefix. An answer that is no JSON object leaves just the HTTP status. In the last row the
    // line break becomes a blank, the address loses its query and the device code turns into ***.
    const struct {
        const char* name;
        FakeTokenAnswer answer;
        std::string expected;
    } cases[] = {
        {"denied", FakeTokenAnswer::oauth_error("authorization_declined", "AADSTS70000: The user declined."),
         "Giriş reddedildi veya süresi doldu: AADSTS70000: The user declined."},
        {"expired", FakeTokenAnswer::oauth_error("expired_token", "AADSTS70019: Verification code expired."),
         "Giriş reddedildi veya süresi doldu: AADSTS70019: Verification code expired."},
        {"no description", answer_of(400, Json{{"error", "bad_verification_code"}}), "Giriş reddedildi veya süresi doldu: bad_verification_code"},
        {"neither member", answer_of(400, Json{{"trace_id", "x"}}), "Giriş reddedildi veya süresi doldu: "},
        {"not an object", answer_of(400, Json::array({1, 2})), "HTTP Hatası: 400"},
        {"description with line breaks, an address and the echoed device code",
         FakeTokenAnswer::oauth_error("expired_token", "AADSTS70019: Expired.\r\nSee https://login.example/help?t=SIR "
                                                       "for fake-device-code"),
         "Giriş reddedildi veya süresi doldu: AADSTS70019: Expired. See https://login.example/help for ***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock->waits.clear();
        script(kGrant, c.answer);
        script(kGrant, FakeTokenAnswer::success("never", "never"));  // must not be reached
        const auto result = poll();
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error().toStdString(), c.expected);
        // One wait means one request: the loop stopped at the refusal.
        EXPECT_EQ(clock->waits.size(), 1u);
        EXPECT_FALSE(engine->is_authenticated());
        // The success queued above was not used. Left in place, it would be the first answer of
        // the next row.
        identity_server().with_identity([](vev::fake::FakeIdentity& id) { id.scripted.clear(); });
    }
}

TEST_F(DeviceCode, BrokenAnswersAndTransport)
{
    // A 400 whose body is not JSON is reported by its status. A 200 that cannot be parsed counts
    // as a connection failure, the same as a dropped connection.
    const struct {
        const char* name;
        FakeFault fault;
        std::string prefix;
    } cases[] = {
        {"html error page", FakeFault::raw(400, "<html><body>Bad Request</body></html>", "text/html"), "HTTP Hatası: 400"},
        {"success that is not JSON", FakeFault::raw(200, "{\"access_token\": \"half", "application/json"), "Bağlantı hatası: "},
        {"success that is not UTF-8", FakeFault::raw(200, "{\"access_token\": \"\xff\"}", "application/json"), "Bağlantı hatası: "},
        {"dropped connection", FakeFault::dropped(), "Bağlantı hatası: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the rule added below as the sole fault, so a row is not answered by the one
        // before it.
        identity_server().clear_faults();
        FaultRule rule;
        rule.path = kTokenPath;
        rule.fault = c.fault;
        identity_server().add_fault(rule);
        const auto result = poll();
        EXPECT_FALSE(result.ok());
        EXPECT_THAT(result.error().toStdString(), StartsWith(c.prefix));
        EXPECT_THAT(result.error().toStdString(), ::testing::Not(HasSubstr("half")));  // no body quoted
        EXPECT_FALSE(engine->is_authenticated());
    }
}

TEST_F(DeviceCode, DeadlineIsCheckedBeforeEachWait)
{
    // With no time left at the start, the loop ends before its first wait and sends nothing.
    EXPECT_EQ(poll(5, 0).error(), QStringLiteral("Cihaz kodu doğrulama süresi doldu."));
    EXPECT_EQ(poll(5, -10).error(), QStringLiteral("Cihaz kodu doğrulama süresi doldu."));
    EXPECT_TRUE(token_forms().empty());

    // More answers than the poll can use, so it is the deadline that ends it and not the fake's
    // default success.
    for (int i = 0; i < 10; ++i)
        script(kGrant, FakeTokenAnswer::oauth_error("authorization_pending"));
    const double start = clock->now;
    // The deadline of 12 s is tested at 0, 5 and 10 s and still lies ahead; at 15 s it has passed
    // and the poll gives up.
    const auto result = poll(5, 12);
    EXPECT_EQ(result.error(), QStringLiteral("Cihaz kodu doğrulama süresi doldu."));
    // Sent at 5, 10 and 15 s: the last wait began before the deadline, so its request still went out.
    ASSERT_EQ(clock->sent_at.size(), 3u);
    // Measured from the start of this poll, so the reading of the clock before it does not matter.
    EXPECT_DOUBLE_EQ(clock->sent_at[2] - start, 15.0);
    EXPECT_EQ(token_forms().size(), 3u);
}

TEST_F(DeviceCode, SuccessWithoutAccessTokenKeepsPolling)
{
    // A 200 without an access token is neither success nor refusal. The loop treats it like a
    // pending answer and asks again.
    script(kGrant, answer_of(200, Json{{"status", "waiting"}}));
    script(kGrant, FakeTokenAnswer::success("late-access", ""));
    ASSERT_TRUE(poll().ok());
    EXPECT_EQ(clock->waits.size(), 2u);
    EXPECT_EQ(stored()["access_token"], "late-access");
}

TEST_F(DeviceCode, FailedSaveIsAConnectionFailure)
{
    QDir().mkpath(vev::TOKEN_FILE());  // a folder where the token file belongs
    // Nothing is queued, so the fake grants its default tokens and the failure comes from the
    // save. The message must not show the token that could not be written.
    const auto result = poll();
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), StartsWith("Bağlantı hatası: "));
    EXPECT_THAT(result.error().toStdString(), ::testing::Not(HasSubstr("fake-access-token")));
}

}  // namespace
}  // namespace vev_test
