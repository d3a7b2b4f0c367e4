// The access-token check and refresh under the engine's lock: when it refreshes, with which client
// id and scope, what the new set holds, what a refused refresh leaves, and threads that race it.
#include "tests/graph/graph_test_support_p.h"

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/core/engine_error.h"

#include <gmock/gmock.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

using vev::fake::FakeFault;
using vev::fake::FakeTokenAnswer;
using vev::fake::FaultRule;
using vev::fake::field;
using vev_test::Json;
using vev_test::now_s;

// Tests of _ensure_valid_access_token. A test stores a token set, makes the call, then compares
// the returned token, the stored set and the number of posts to the token endpoint. The fake's
// normal refresh yields "fake-access-token", and stored tokens have other names, so the returned
// text alone tells whether a refresh took place. The later tests hold the endpoint's answer back
// to let other threads or a sign-out get in between.
class Refresh : public vev_test::EngineOnFake {
protected:
    // An expired set whose refresh token the fake accepts.
    Json expired_set() const
    {
        // The field old_only is there to show that a refresh replaces the set and does not merge
        // into it.
        return Json{{"token_type", "Bearer"},
                    {"access_token", "old-access"},
                    {"refresh_token", "fake-refresh-token"},
                    {"old_only", "gone after a refresh"},
                    {"expires_at", now_s() - 100}};
    }
    vev::fake::Fields last_token_form() const
    {
        // The lambda returns by value, so the form is copied out before the identity is released.
        // At least one token request must have been recorded, since back() needs a non-empty list.
        return server->with_identity([](vev::fake::FakeIdentity& id) { return id.token_forms.back(); });
    }
};

TEST_F(Refresh, EmptyStoreYieldsNothingWithoutARequest)
{
    // An engine without a token set gives nullopt, not an empty string, so callers can tell that
    // nobody is signed in.
    EXPECT_EQ(engine->_ensure_valid_access_token(), std::nullopt);
    EXPECT_EQ(server->request_count(), 0u);
}

TEST_F(Refresh, ExpiresAtForms)
{
    const double now = now_s();
    // An absent expires_at and a zero, as number or text, mean that no expiry is known, and the
    // stored token is used. A negative number is just a time in the past. Text is read as a number
    // with surrounding spaces, a plus sign or an exponent allowed: "1.5e9" is a moment in 2017 and
    // so expired.
    const struct {
        const char* name;
        std::optional<Json> expires_at;  // nullopt: absent
        bool refreshes;
    } cases[] = {
        {"absent", std::nullopt, false},
        {"zero", 0, false},
        {"zero as text", "0", false},
        {"future", now + 3600, false},
        {"future as numeric text", " " + vev_test::whole_text(now + 3600) + " ", false},
        {"future with plus sign", "+" + vev_test::whole_text(now + 3600), false},
        {"far past", 1.0, true},
        {"negative", -5, true},
        {"past as numeric text", vev_test::whole_text(now - 10), true},
        {"past as text with exponent", "1.5e9", true},
        {"equal to now", now, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine is kept across the cases; sign_in replaces its set in memory, so clearing the
        // files and the log is enough to separate them.
        vev_test::clear_engine_files();
        server->clear_log();
        Json set{{"access_token", "stored-access"}, {"refresh_token", "fake-refresh-token"}};
        if (c.expires_at)
            set["expires_at"] = *c.expires_at;
        sign_in(set);

        const auto token = engine->_ensure_valid_access_token();
        // For "equal to now" the clock was read before the loop, so by this call the expiry has
        // been reached and a refresh is due.
        EXPECT_EQ(token, c.refreshes ? "fake-access-token" : "stored-access");
        EXPECT_EQ(token_posts(), c.refreshes ? 1u : 0u);
    }
}

TEST_F(Refresh, UnreadableExpiresAtFailsAndReleasesTheLock)
{
    // The whole text must be a decimal number, so "12abc" and "0x10" are refused. An explicit null
    // is an error as well, unlike an absent field, which means no known expiry.
    const Json bad_values[] = {"soon", "", "12abc", "0x10", nullptr, true, Json::array({1})};
    for (const auto& bad : bad_values) {
        SCOPED_TRACE(bad.dump());
        // No save stores such a set any more; a file written by hand still can hold one.
        const Json set{{"access_token", "stored-access"}, {"refresh_token", "fake-refresh-token"}, {"expires_at", bad}};
        // Writing the file directly goes around _save_tokens. The new engine on the next line is
        // needed because the old one could still answer from its set in memory.
        vev_test::write_bytes(vev::TOKEN_FILE(), QByteArray::fromStdString(set.dump()));
        engine = std::make_unique<vev::OneDriveEngine>(store);
        EXPECT_THROW(engine->_ensure_valid_access_token(), vev::InvalidValueError);
        // A second call would hang on a lock left held.
        EXPECT_THROW(engine->_ensure_valid_access_token(), vev::InvalidValueError);
    }
    // The log is not cleared between the cases, so this zero covers all of them: the value is
    // rejected before a request goes out.
    EXPECT_EQ(token_posts(), 0u);
}

TEST_F(Refresh, WithoutRefreshTokenTheStoredTokenComesBackUnasked)
{
    // Expiry 10.0 is ten seconds into 1970, long past, but without a refresh token nothing can be
    // renewed. The expired token is handed back and the server is left to refuse it.
    sign_in(Json{{"access_token", "expired-access"}, {"expires_at", 10.0}});
    EXPECT_EQ(engine->_ensure_valid_access_token(), "expired-access");
    // An empty refresh token counts as none. With no access token either, there is nothing to
    // return.
    sign_in(Json{{"refresh_token", ""}, {"expires_at", 10.0}});
    EXPECT_EQ(engine->_ensure_valid_access_token(), std::nullopt);
    EXPECT_EQ(server->request_count(), 0u);
}

TEST_F(Refresh, RefreshTokenWithoutAccessTokenRefreshesAtOnce)
{
    // There is no expires_at here, which would otherwise mean that the token is usable; the
    // missing access token alone forces the refresh.
    sign_in(Json{{"refresh_token", "fake-refresh-token"}});
    EXPECT_EQ(engine->_ensure_valid_access_token(), "fake-access-token");
    EXPECT_EQ(token_posts(), 1u);
}

TEST_F(Refresh, ClientIdAndScopeOfTheRefresh)
{
    const std::string default_id = vev::DEFAULT_CLIENT_ID;
    // The client id is the set's auth_client_id if not empty, else the client_id setting with
    // blanks trimmed, else the default. " setting-app\t" becomes "setting-app", while "   " trims
    // to nothing and the number 42 is ignored, so both end at the default. The scope follows the
    // chosen id: DEFAULT_SCOPES for the default id, NATIVE_SCOPES for another one.
    const struct {
        const char* name;
        std::optional<std::string> auth_client_id;
        std::optional<Json> setting;  // nullopt: the default setting
        std::string client_id;
        std::string scope;
    } cases[] = {
        {"custom id the tokens were issued to", "custom-app", "setting-app", "custom-app", vev::NATIVE_SCOPES},
        {"issued to the default id", default_id, "setting-app", default_id, vev::DEFAULT_SCOPES},
        {"empty auth_client_id falls to the setting", "", " setting-app\t", "setting-app", vev::NATIVE_SCOPES},
        {"blank setting", std::nullopt, "   ", default_id, vev::DEFAULT_SCOPES},
        {"setting not text", std::nullopt, 42, default_id, vev::DEFAULT_SCOPES},
        {"default setting", std::nullopt, std::nullopt, default_id, vev::DEFAULT_SCOPES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vev_test::clear_engine_files();
        // A new engine on cleared files keeps a client_id saved by one case from deciding the id
        // in a later case that saves none.
        engine = std::make_unique<vev::OneDriveEngine>(store);
        if (c.setting)
            engine->save_settings(Json{{"client_id", *c.setting}});
        Json set = expired_set();
        if (c.auth_client_id)
            set["auth_client_id"] = *c.auth_client_id;
        sign_in(set);

        ASSERT_EQ(engine->_ensure_valid_access_token(), "fake-access-token");
        const auto form = last_token_form();
        // Asserted before the indexing below. Four pairs exactly also means that no further field,
        // such as a client secret, is sent.
        ASSERT_EQ(form.size(), 4u);
        EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"client_id", c.client_id}));
        EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"grant_type", "refresh_token"}));
        EXPECT_EQ(form[2], (std::pair<std::string, std::string>{"refresh_token", "fake-refresh-token"}));
        EXPECT_EQ(form[3], (std::pair<std::string, std::string>{"scope", c.scope}));
        // The id that was used is stored with the new tokens. As auth_client_id goes before the
        // setting, a later change of the setting does not make the next refresh use an id the
        // tokens were not issued to.
        EXPECT_EQ(stored()["auth_client_id"], c.client_id);
    }
}

TEST_F(Refresh, AcceptedAnswerBecomesTheWholeStore)
{
    // An answer may leave out the refresh token or send it empty. Storing that as it stands would
    // make the next refresh impossible, so the old one is carried over.
    const struct {
        const char* name;
        std::optional<std::string> answer_refresh_token;  // nullopt: the answer brings none
        std::string kept_refresh_token;
    } cases[] = {
        {"answer without refresh token keeps the old one", std::nullopt, "fake-refresh-token"},
        {"answer with a new refresh token replaces it", "rotated-refresh", "rotated-refresh"},
        {"answer with an empty refresh token keeps the old one", "", "fake-refresh-token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vev_test::clear_engine_files();
        // The credential store belongs to the fixture and not to the engine files, so a refresh
        // token from the previous case would survive clear_engine_files.
        store->values.clear();
        sign_in(expired_set());
        server->with_identity([&](vev::fake::FakeIdentity& id) {
            auto answer = FakeTokenAnswer::success("new-access", "", 1800);
            // With nullopt the body is left alone, which differs from the case that sets an empty
            // string.
            if (c.answer_refresh_token)
                answer.body["refresh_token"] = *c.answer_refresh_token;
            id.script("refresh_token", answer);
        });

        const double before = now_s();
        ASSERT_EQ(engine->_ensure_valid_access_token(), "new-access");
        const double after = now_s();

        const Json set = stored();
        std::vector<std::string> keys;
        for (const auto& [k, v] : set.items())
            keys.push_back(k);
        // Json keeps insertion order and ElementsAre checks the order and the full list: the
        // answer's fields first, then the ones the engine adds. The absence of old_only shows that
        // nothing but the refresh token was carried over.
        EXPECT_THAT(keys, ::testing::ElementsAre("token_type", "scope", "expires_in", "ext_expires_in", "access_token",
                                                 "refresh_token", "auth_client_id", "expires_at"));
        EXPECT_EQ(set["refresh_token"], c.kept_refresh_token);
        EXPECT_EQ(set["auth_client_id"], vev::DEFAULT_CLIENT_ID);
        // The stored expiry is 60 seconds early: a lifetime of 1800 gives 1740 seconds from the
        // refresh, so a token is renewed before it runs out. The engine reads the clock somewhere
        // between before and after, so the two bounds need no extra tolerance.
        EXPECT_GE(set["expires_at"].get<double>(), before + 1800 - 60);
        EXPECT_LE(set["expires_at"].get<double>(), after + 1800 - 60);
        // Written out too: the refresh token in the credential store, the rest in the file.
        const Json file = vev::read_json_state_file(vev::TOKEN_FILE()).value;
        EXPECT_EQ(file["access_token"], "new-access");
        EXPECT_EQ(store->values[QString::fromLatin1(vev::REFRESH_TOKEN_SECRET_KEY)], c.kept_refresh_token);

        // The next call finds it valid and asks nobody.
        server->clear_log();
        EXPECT_EQ(engine->_ensure_valid_access_token(), "new-access");
        EXPECT_EQ(token_posts(), 0u);
    }
}

TEST_F(Refresh, RefusedOrUnusableAnswerLeavesStoreAndFileUntouched)
{
    // A 200 status is not enough to accept an answer: it must be an object with a non-empty
    // access_token, and its values must be usable later. A line break in the token would split the
    // header it is sent in.
    const struct {
        const char* name;
        FakeFault answer;
    } cases[] = {
        {"invalid_grant 400", FakeFault::raw(400, R"({"error": "invalid_grant", "error_description": "AADSTS70000"})",
                                             "application/json")},
        {"array", FakeFault::raw(200, R"([{"access_token": "in-an-array"}])", "application/json")},
        {"object without access_token", FakeFault::raw(200, R"({"token_type": "Bearer"})", "application/json")},
        {"empty access_token", FakeFault::raw(200, R"({"access_token": ""})", "application/json")},
        // Saved, these would fail every later call; they are dropped like a refusal.
        {"unreadable expires_at", FakeFault::raw(200, R"({"access_token": "new", "expires_at": "yakında"})", "application/json")},
        {"access_token with a line break", FakeFault::raw(200, R"({"access_token": "new\r\nX-Evil: 1"})", "application/json")},
        {"empty success body", FakeFault::raw(200, "", "application/json")},
        {"not JSON", FakeFault::raw(200, "<html></html>", "text/html")},
        {"server error", FakeFault::http(500)},
        {"dropped connection", FakeFault::dropped()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vev_test::clear_engine_files();
        server->clear_faults();
        server->clear_log();
        sign_in(expired_set());
        const Json before = stored();
        // The file is compared byte by byte, which also catches a rewrite that holds the same
        // values in another form.
        const QByteArray file_before = vev_test::read_bytes(vev::TOKEN_FILE());
        FaultRule rule;
        rule.path = vev_test::kTokenPath;
        rule.fault = c.answer;
        server->add_fault(rule);

        // The failure does not reach the caller as an exception or as nullopt; it gets the expired
        // token back and the account stays signed in.
        EXPECT_EQ(engine->_ensure_valid_access_token(), "old-access");
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(vev_test::read_bytes(vev::TOKEN_FILE()), file_before);
        // No back-off: the next call asks again.
        const std::size_t after_first = token_posts();
        // A lower bound, since one call may send its request more than once, for example after a
        // dropped connection. What matters is that the second call adds to the count. The fault
        // rule has to still apply then, or the fake would issue a new token.
        EXPECT_GE(after_first, 1u);
        EXPECT_EQ(engine->_ensure_valid_access_token(), "old-access");
        EXPECT_GT(token_posts(), after_first);
    }
}

TEST_F(Refresh, SixteenThreadsShareOneRefresh)
{
    sign_in(expired_set());
    delay_token_endpoint(300);  // keeps the refresh open while the others arrive

    constexpr int kThreads = 16;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // moves; no lock is needed.
    std::vector<std::optional<std::string>> got(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            ++ready;
            // Holds the threads until all sixteen are running, so that their calls overlap and do
            // not come one after another.
            while (ready < kThreads)
                std::this_thread::yield();
            got[i] = engine->_ensure_valid_access_token();
        });
    }
    for (auto& t : threads)
        t.join();
    for (const auto& token : got)
        EXPECT_EQ(token, "fake-access-token");
    // The threads that waited for the lock must look at the set again once they hold it. If they
    // acted on the expiry seen before waiting, there would be up to sixteen posts.
    EXPECT_EQ(token_posts(), 1u);
}

TEST_F(Refresh, SignOutDuringARefreshDoesNotBringTheAccountBack)
{
    sign_in(expired_set());
    delay_token_endpoint(500);
    // Starts with a value so that the nullopt expected below can come only from the call itself.
    std::optional<std::string> got = "untouched";
    std::thread refresher([&] { got = engine->_ensure_valid_access_token(); });
    // Once the fake has logged the request, the refresh has already read the old set and is
    // waiting for its answer. Signing out sooner could leave it an empty store and miss the race.
    wait_for_requests(vev_test::kTokenPath, 1);
    engine->logout();
    refresher.join();

    // The late answer is discarded: saving it would sign the account in again, and returning its
    // token would let the caller go on using it.
    EXPECT_EQ(got, std::nullopt);
    EXPECT_EQ(stored(), Json::object());
    EXPECT_FALSE(engine->is_authenticated());
    EXPECT_FALSE(QFile::exists(vev::TOKEN_FILE()));
    EXPECT_TRUE(store->values.empty());
    // And it stays signed out: a restarted engine reads nothing back.
    EXPECT_FALSE(vev::OneDriveEngine(store).is_authenticated());
}

TEST_F(Refresh, NewSignInDuringARefreshKeepsTheNewAccount)
{
    sign_in(expired_set());
    delay_token_endpoint(500);
    std::optional<std::string> got;
    std::thread refresher([&] { got = engine->_ensure_valid_access_token(); });
    // Without this wait the sign-in could come first; the refresher would then find a valid set,
    // and the test would pass without a race.
    wait_for_requests(vev_test::kTokenPath, 1);
    sign_in(Json{{"access_token", "second-account"}, {"refresh_token", "second-refresh"}, {"expires_in", 3600}});
    refresher.join();

    // The caller of the overtaken refresh gets the new account's token, neither the old one nor
    // the "fake-access-token" that arrives late. Memory and file are checked separately, as the
    // late answer could overwrite either.
    EXPECT_EQ(got, "second-account");
    EXPECT_EQ(stored()["access_token"], "second-account");
    EXPECT_EQ(stored()["refresh_token"], "second-refresh");
    EXPECT_EQ(vev::read_json_state_file(vev::TOKEN_FILE()).value["access_token"], "second-account");
}

TEST_F(Refresh, UnwritableTokenFileFailsTheCallButKeepsTheNewToken)
{
    sign_in(expired_set());
    {
        // The limit is set after sign_in, whose own save must succeed, and the block ends it
        // before the second call.
        vev_test::FileSizeLimit tiny(8);
        // The save error is passed on, unlike a refused refresh, which quietly returns the old
        // token.
        EXPECT_THROW(engine->_ensure_valid_access_token(), vev::StateFileError);
    }
    EXPECT_EQ(token_posts(), 1u);
    // The set in memory was replaced before the write: no second refresh.
    EXPECT_EQ(engine->_ensure_valid_access_token(), "fake-access-token");
    EXPECT_EQ(token_posts(), 1u);
}

}  // namespace
