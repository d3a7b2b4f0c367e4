/*
 * Checks how the engine keeps its tokens in memory, in the token file and in the secret store.
 * Tests write the file or call _save_tokens, compare the places, and often build a second engine
 * on the same store to see what a restart would read. The refresh token goes to the store and
 * stays out of the file unless the store refuses it. A save is validated first, then changes
 * memory, then the file, so the kind of failure decides what still holds the old set. A snapshot's
 * generation ties a save to the sign-in it started from.
 */
#include <gtest/gtest.h>

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/engine_setup/engine_test_support_p.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Json = nlohmann::ordered_json;
using vev_test::read_bytes;
using vev_test::write_bytes;

// Seconds since the epoch as a fraction, the same unit and clock as expires_at, so the two can be
// compared directly.
double now_s()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> keys_of(const Json& j)
{
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items())
        keys.push_back(k);
    return keys;
}

const QString kKey = QString::fromLatin1(vev::REFRESH_TOKEN_SECRET_KEY);

class Tokens : public ::testing::Test {
protected:
    void SetUp() override { vev_test::clear_engine_files(); }
    // Without an argument the engine gets the fixture's store, so two engines in one test share
    // their secrets as two runs of the program would.
    std::unique_ptr<vev::OneDriveEngine> engine(std::shared_ptr<vev::SecretStore> s = nullptr)
    {
        return std::make_unique<vev::OneDriveEngine>(s ? s : store);
    }
    // Parses the file again on each call, so it shows what is on disk and not what an engine
    // remembers.
    Json file() const { return vev::read_json_state_file(vev::TOKEN_FILE()).value; }

    std::shared_ptr<vev_test::MemoryStore> store = std::make_shared<vev_test::MemoryStore>();
};

TEST_F(Tokens, UnusableFilesMeanSignedOutAndStayPut)
{
    const QByteArray bodies[] = {"", "[]", "\"text\"", "5", "null", "{\"access_token\": ",
                                 "\xEF\xBB\xBF{\"access_token\": \"a\"}", "{\"access_token\": \"\xff\"}",
                                 QByteArray(300000, '{'), "{\"access_token\": 5, \"refresh_token\": [1]}"};
    EXPECT_FALSE(engine()->is_authenticated());  // no file at all
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.left(40).toStdString());
        write_bytes(vev::TOKEN_FILE(), body);
        store->values[kKey] = "rt-in-store";  // a store entry never revives a broken file
        auto e = engine();
        EXPECT_FALSE(e->is_authenticated());
        // This body is the one that parses as an object, so its members are loaded, and the
        // store's entry does not replace the list. Neither value is a string, so neither counts as
        // a token.
        if (body.startsWith("{\"access_token\": 5"))
            EXPECT_EQ((*e->tokens())["refresh_token"], Json::array({1}));
        else
            EXPECT_EQ(*e->tokens(), Json::object());
        EXPECT_EQ(read_bytes(vev::TOKEN_FILE()), body);
    }
}

TEST_F(Tokens, ExpiresInForms)
{
    // 600.9 has to be cut to 600: uncut, expires_at would land 0.9 seconds past the range checked
    // below. true is refused although C++ would convert it to 1, and "600s" is refused rather than
    // read up to the letter.
    const struct {
        const char* name;
        Json expires_in;
        bool ok;
    } cases[] = {
        {"number", 600, true},      {"fraction cut", 600.9, true}, {"digits", "600", true},
        {"text", "soon", false},    {"null", nullptr, false},      {"boolean", true, false},
        {"empty text", "", false},  {"digits and letters", "600s", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vev_test::clear_engine_files();
        auto e = engine();
        e->_save_tokens(Json{{"access_token", "previous"}});
        const QByteArray file_before = read_bytes(vev::TOKEN_FILE());

        const double before = now_s();
        if (!c.ok) {
            EXPECT_THROW(e->_save_tokens(Json{{"access_token", "new"}, {"expires_in", c.expires_in}}),
                         vev::InvalidValueError);
            // expires_in is checked before anything changes, so the earlier set is intact in
            // memory and on disk.
            EXPECT_EQ((*e->tokens())["access_token"], "previous");
            EXPECT_EQ(read_bytes(vev::TOKEN_FILE()), file_before);
            continue;
        }
        e->_save_tokens(Json{{"access_token", "new"}, {"expires_in", c.expires_in}});
        const double after = now_s();
        const Json& at = (*e->tokens())["expires_at"];
        ASSERT_TRUE(at.is_number_float());
        // expires_at is the time of the save plus expires_in less 60 seconds, here 600 - 60 = 540.
        // The clock readings before and after bracket the save, and 0.001 allows for rounding.
        EXPECT_GE(at.get<double>(), before + 540 - 0.001);
        EXPECT_LE(at.get<double>(), after + 540 + 0.001);
        EXPECT_EQ(file()["expires_at"], at);
        EXPECT_EQ(file()["expires_in"], c.expires_in);  // the answer is kept as received
    }
}

TEST_F(Tokens, ExpiresAtKeptOrLeftOut)
{
    auto e = engine();
    // With a usable expires_at in the set, expires_in is not evaluated, so "garbage" does not
    // cause a refusal.
    e->_save_tokens(Json{{"access_token", "a"}, {"expires_in", "garbage"}, {"expires_at", 12.5}});
    EXPECT_EQ((*e->tokens())["expires_at"], 12.5);
    e->_save_tokens(Json{{"access_token", "a"}});
    // A save replaces the whole set and does not merge as the settings do: the 12.5 from the save
    // before is gone, and without expires_in no new value is worked out.
    EXPECT_FALSE(e->tokens()->contains("expires_at"));
    EXPECT_FALSE(file().contains("expires_at"));
}

TEST_F(Tokens, FileKeepsAnswerOrderAndIsOwnerOnly)
{
    const Json answer = Json{{"scope", "Files.ReadWrite"}, {"expires_in", 3600}, {"access_token", "AT"},
                             {"refresh_token", "RT"}, {"auth_client_id", vev::NATIVE_CLIENT_ID}};
    // expires_at is appended last in both cases. refresh_token leaves the file once the store has
    // taken it; when the store refuses, it keeps its place in the answer's order, since dropping
    // it would lose it at the next start.
    const struct {
        const char* name;
        bool refuse;
        std::vector<std::string> keys;
    } cases[] = {
        {"store holds the refresh token", false,
         {"scope", "expires_in", "access_token", "auth_client_id", "expires_at"}},
        {"store refuses it: the file keeps it", true,
         {"scope", "expires_in", "access_token", "refresh_token", "auth_client_id", "expires_at"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vev_test::clear_engine_files();
        store->values.clear();
        store->refuse_writes = c.refuse;
        engine()->_save_tokens(answer);
        const QByteArray bytes = read_bytes(vev::TOKEN_FILE());
        EXPECT_FALSE(bytes.endsWith('\n'));
        EXPECT_TRUE(bytes.startsWith("{\n  \"scope\": \"Files.ReadWrite\",\n"));
        EXPECT_EQ(keys_of(file()), c.keys);
        // The access token is in the file in both cases, so the owner-only mode is needed even
        // when the store holds the refresh token.
        EXPECT_EQ(vev_test::mode_of(vev::TOKEN_FILE()), 0600u);
        EXPECT_EQ(store->values.count(kKey), c.refuse ? 0u : 1u);

        // Whatever held it, the next start reads the same set back, refresh token last when it came from the store.
        store->refuse_writes = false;
        // The new engine uses the same store: in the first case "RT" comes back from there, in the
        // second from the file.
        auto again = engine();
        EXPECT_TRUE(again->is_authenticated());
        EXPECT_EQ((*again->tokens())["refresh_token"], "RT");
        EXPECT_EQ((*again->tokens())["access_token"], "AT");
    }
}

TEST_F(Tokens, FileRefreshTokenUsedWhenStoreIsEmpty)
{
    write_bytes(vev::TOKEN_FILE(), R"({"refresh_token": "from-file"})");
    auto e = engine();
    // The store is empty, and a refresh token without any access token is enough to count as
    // signed in.
    EXPECT_TRUE(e->is_authenticated());
    EXPECT_EQ((*e->tokens())["refresh_token"], "from-file");
}

TEST_F(Tokens, SignedInTest)
{
    // One token that is a non-empty string is enough, whichever of the two it is; other keys such
    // as scope do not count.
    const struct {
        Json set;
        bool signed_in;
    } cases[] = {
        {Json{{"access_token", ""}, {"refresh_token", "r"}}, true},
        {Json{{"access_token", "a"}}, true},
        {Json{{"access_token", "a"}, {"expires_at", 1.0}}, true},  // expired still counts
        {Json{{"access_token", ""}, {"refresh_token", ""}}, false},
        {Json{{"scope", "x"}}, false},
        {Json::object(), false},
    };
    // One engine takes the sets in turn, and each replaces the last, so the "r" of the first row
    // must not keep the later rows signed in.
    auto e = engine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set.dump());
        e->_save_tokens(c.set);
        EXPECT_EQ(e->is_authenticated(), c.signed_in);
    }
}

TEST_F(Tokens, LogoutForgetsEverything)
{
    auto e = engine();
    e->logout();  // nothing to forget: no failure
    EXPECT_FALSE(e->is_authenticated());

    e->_save_tokens(Json{{"access_token", "a"}, {"refresh_token", "r"}});
    ASSERT_EQ(store->values.count(kKey), 1u);
    e->logout();
    EXPECT_FALSE(e->is_authenticated());
    EXPECT_EQ(*e->tokens(), Json::object());
    EXPECT_FALSE(QFile::exists(vev::TOKEN_FILE()));
    EXPECT_EQ(store->values.count(kKey), 0u);
    // A second engine on the same store shows that neither the file nor the store leaves anything
    // for the next start.
    EXPECT_FALSE(engine()->is_authenticated());

    // A token file that cannot be deleted: signed out for this run anyway.
    ASSERT_TRUE(QDir().mkpath(vev::TOKEN_FILE() + "/stuck"));
    // The folder at the token path is not empty, so removing it as a file fails; logout has to
    // return normally all the same.
    e->logout();
    EXPECT_FALSE(e->is_authenticated());
}

TEST_F(Tokens, FailedWritesAndBadSets)
{
    auto e = engine();
    e->_save_tokens(Json{{"access_token", "old"}});
    const QByteArray old_file = read_bytes(vev::TOKEN_FILE());

    EXPECT_THROW(e->_save_tokens(Json::array()), vev::InvalidValueError);
    // 0xC3 opens a two-byte UTF-8 sequence and the second byte is missing, so the set could not be
    // written as JSON. It is refused while memory still holds "old".
    EXPECT_THROW(e->_save_tokens(Json{{"access_token", std::string("\xc3")}}), vev::InvalidValueError);
    EXPECT_EQ((*e->tokens())["access_token"], "old");

    {
        // Eight bytes cannot hold the token text. Unlike the refusals above, this failure comes
        // after memory has changed, so engine and file differ until a later save succeeds.
        vev_test::FileSizeLimit limit(8);
        EXPECT_THROW(e->_save_tokens(Json{{"access_token", "new"}}), vev::StateFileError);
    }
    EXPECT_EQ((*e->tokens())["access_token"], "new");  // this run goes on with the new set
    EXPECT_EQ(read_bytes(vev::TOKEN_FILE()), old_file);
}

// A set that would make every later request fail is refused before memory, store or file change.
TEST_F(Tokens, UnusableSetsAreNeverSaved)
{
    // Tokens must be strings without blanks, tabs or line breaks. In the third row a good
    // expires_in does not make up for a bad expires_at, which is checked whenever it is present.
    const struct {
        const char* name;
        Json set;
    } cases[] = {
        {"expires_at no number", Json{{"access_token", "a"}, {"expires_at", "yarın"}}},
        {"expires_at a list", Json{{"access_token", "a"}, {"expires_at", Json::array({1})}}},
        {"expires_at beside a good expires_in", Json{{"access_token", "a"}, {"expires_in", 60}, {"expires_at", "x"}}},
        {"access token with a line break", Json{{"access_token", "a\r\nX-Evil: 1"}, {"expires_in", 60}}},
        {"access token with a blank", Json{{"access_token", "a b"}}},
        {"access token a number", Json{{"access_token", 12345}}},
        {"refresh token with a tab", Json{{"access_token", "a"}, {"refresh_token", "r\tt"}}},
        {"refresh token an object", Json{{"access_token", "a"}, {"refresh_token", Json::object()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vev_test::clear_engine_files();
        store->values.clear();
        auto e = engine();
        // A complete good set goes in first, so that memory, file and store each hold an old value
        // that would show a partial change.
        e->_save_tokens(Json{{"access_token", "previous"}, {"refresh_token", "rt"}});
        const QByteArray file_before = read_bytes(vev::TOKEN_FILE());

        EXPECT_THROW(e->_save_tokens(c.set), vev::InvalidValueError);

        EXPECT_EQ((*e->tokens())["access_token"], "previous");
        EXPECT_EQ(read_bytes(vev::TOKEN_FILE()), file_before);
        EXPECT_EQ(store->values[kKey], "rt");
    }
}

TEST_F(Tokens, RefreshStartedBeforeLogoutOrNewSignInWritesNothing)
{
    auto e = engine();
    e->_save_tokens(Json{{"access_token", "a1"}, {"refresh_token", "r1"}});

    // The generation is taken before the logout, as by a refresh whose answer arrives after it.
    const auto seen = e->token_snapshot();
    e->logout();
    // Logout moved the generation on, so the save returns false instead of throwing and leaves
    // memory, file and store signed out.
    EXPECT_FALSE(e->_save_tokens(Json{{"access_token", "a2"}, {"refresh_token", "r2"}}, seen.generation));
    EXPECT_FALSE(e->is_authenticated());
    EXPECT_FALSE(QFile::exists(vev::TOKEN_FILE()));
    EXPECT_EQ(store->values.count(kKey), 0u);

    const auto before_sign_in = e->token_snapshot();
    // A save without a generation is unconditional, like a new sign-in, and it moves the
    // generation on too. The stale answer that follows cannot replace the other account's token.
    e->_save_tokens(Json{{"access_token", "other-account"}});
    EXPECT_FALSE(e->_save_tokens(Json{{"access_token", "stale"}}, before_sign_in.generation));
    EXPECT_EQ((*e->tokens())["access_token"], "other-account");

    // Nothing happens between this snapshot and the save, so the generations match and the
    // refreshed token is written.
    const auto current = e->token_snapshot();
    EXPECT_TRUE(e->_save_tokens(Json{{"access_token", "refreshed"}}, current.generation));
    EXPECT_EQ(file()["access_token"], "refreshed");
}

TEST_F(Tokens, ConcurrentSavesAndReadersSeeWholeSets)
{
    auto e = engine();
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done) {
                // Both tokens are read from one snapshot. In a whole set they differ only in the
                // first letter: "a101" and "r101" both leave "101". Two separate calls to tokens()
                // could straddle a save and count a false mismatch.
                const auto set = e->tokens();
                // The set is empty before the first save and after a logout, so the key has to be
                // checked before its value is read.
                if (set->contains("access_token") &&
                    (*set)["access_token"].get<std::string>().substr(1) !=
                        (*set)["refresh_token"].get<std::string>().substr(1))
                    ++mixed;
                (void)e->is_authenticated();
            }
        });
    std::vector<std::thread> savers;
    for (int t = 0; t < 4; ++t)
        savers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // With four threads of 25 rounds the numbers run 0-24, 100-124, 200-224 and
                // 300-324. None repeats, so tokens from two different saves would show as a
                // mismatch.
                const std::string n = std::to_string(t * 100 + i);
                e->_save_tokens(Json{{"access_token", "a" + n}, {"refresh_token", "r" + n}});
                // Thread 0 logs out at rounds 0, 5, 10, 15 and 20, so clearing also races with the
                // saves and the readers.
                if (t == 0 && i % 5 == 0)
                    e->logout();
            }
        });
    for (auto& s : savers)
        s.join();
    // The flag is raised only after the savers have finished, so reading goes on through the last
    // save. Joining the readers before it is set would wait forever.
    done = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(mixed.load(), 0);

    // The file and the store describe the set in memory: the later save won everywhere.
    auto reloaded = engine();
    // The reloaded set joins the access token from the file with the refresh token from the store.
    // If those came from different saves, their numbers would not both match memory.
    EXPECT_EQ(*reloaded->tokens(), *e->tokens());
}

}  // namespace
