/*
 * Covers the sign-ins that work from text instead of a loopback server: a native redirect address
 * or code, pasted token JSON or a bearer key, and the token found in rclone.conf.
 * get_native_login_url() keeps a PKCE verifier, and redeeming a pasted address sends it along with
 * the code. import_raw_token_json() sorts its text into native address, JSON or bearer, and the
 * rclone import reports with the same messages. The outcome is read from the message, the forms
 * sent and the stored set, and failures are also checked for leaked secrets.
 */
#include "tests/signin/signin_test_support_p.h"

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/signin/pkce.h"

#include <gmock/gmock.h>

#include <chrono>

namespace vev_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Wall-clock seconds since the epoch with a fraction, the same scale as the stored expires_at.
double now_s()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// These texts tell the tests which way a paste was taken: redeemed as a native code, read as token
// JSON, or kept as a bearer key.
const char kNativeOk[] = "Microsoft OneDrive hesabına doğrudan resmi URL ile bağlanıldı!";
const char kJsonOk[] = "OneDrive erişim anahtarı (Token) başarıyla içe aktarıldı.";
const char kBearerOk[] = "Erişim anahtarı (Bearer Token) kaydedildi.";
// Also the answer to a paste that holds nothing but blanks.
const char kInvalid[] = "Lütfen geçerli bir JSON token veya erişim anahtarı girin.";

using NativeSignin = SigninTest;

TEST_F(NativeSignin, LoginAddressIsStableAndCarriesPkce)
{
    const QString first = engine->get_native_login_url();
    // The verifier outlives the call. With a fresh one each time, a code from the page the user
    // opened first would no longer match the challenge it was issued for.
    EXPECT_EQ(engine->get_native_login_url(), first);
    const std::string url = first.toStdString();
    EXPECT_THAT(url, StartsWith(vev::MS_AUTH_URL().toStdString() + "?client_id="));
    // The blanks between the scopes are written as +, the form style, not as %20.
    EXPECT_THAT(url, HasSubstr("scope=Files.ReadWrite+Files.ReadWrite.All+Sites.Read.All+offline_access"));
    EXPECT_THAT(url, HasSubstr("redirect_uri=http%3A%2F%2F127.0.0.1%3A"));
    const auto q = vev::parse_query(vev::parse_url(url)->query);
    EXPECT_EQ(names_of(q), (std::vector<std::string>{"client_id", "scope", "response_type", "prompt", "redirect_uri",
                                                     "code_challenge", "code_challenge_method"}));
    EXPECT_EQ(vev::query_value(q, "client_id"), vev::NATIVE_CLIENT_ID);
    EXPECT_EQ(vev::query_value(q, "redirect_uri"), vev::NATIVE_REDIRECT_URI().toStdString());

    // The pasted address is redeemed with the verifier of that challenge.
    const auto result = engine->authenticate_with_native_redirect_url(
        vev::NATIVE_REDIRECT_URI() + QStringLiteral("?code=fake-auth-code&session_state=s&code=second"));
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value(), QString::fromUtf8(kNativeOk));
    const auto form = token_forms().at(0);
    EXPECT_EQ(names_of(form), (std::vector<std::string>{"client_id", "redirect_uri", "code", "grant_type", "scope", "code_verifier"}));
    // The pasted address carries two code values, and the first one is sent.
    EXPECT_EQ(vev::fake::field(form, "code"), "fake-auth-code");
    EXPECT_EQ(vev::pkce_s256_challenge(vev::fake::field(form, "code_verifier").value_or("")),
              vev::query_value(q, "code_challenge").value_or("-"));
    EXPECT_EQ(stored()["auth_client_id"], vev::NATIVE_CLIENT_ID);
    EXPECT_EQ(stored()["access_token"], "fake-access-token");
    // A redeemed code retires the verifier.
    EXPECT_NE(engine->get_native_login_url(), first);
}

TEST_F(NativeSignin, WhatIsRedeemedAsTheCode)
{
    // The fake accepts fake-auth-code alone, so the other rows end in invalid_grant and what
    // matters is the code they sent. A pair without a query is not taken apart. In the escaped row
    // %2B becomes + and + becomes a blank, giving "a+b c". With an empty code value the whole
    // pasted text is sent.
    const struct {
        const char* name;
        QString pasted;
        std::string sent_code;
        bool ok;
    } cases[] = {
        {"bare code, blanks around", QStringLiteral("  fake-auth-code \n"), "fake-auth-code", true},
        {"pair without a query", QStringLiteral("code=fake-auth-code"), "code=fake-auth-code", false},
        {"escaped code", QStringLiteral("https://x/nativeclient?code=a%2Bb+c"), "a+b c", false},
        {"empty code value", QStringLiteral("https://x/nativeclient?code=&x=1"), "https://x/nativeclient?code=&x=1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, because exactly one request is expected from it.
        identity_server().with_identity([](vev::fake::FakeIdentity& id) { id.token_forms.clear(); });
        const auto result = engine->authenticate_with_native_redirect_url(c.pasted);
        EXPECT_EQ(result.ok(), c.ok);
        ASSERT_EQ(token_forms().size(), 1u);
        EXPECT_EQ(vev::fake::field(token_forms()[0], "code"), c.sent_code);
        if (!c.ok) {
            EXPECT_THAT(result.error().toStdString(), StartsWith("Microsoft Native Token alınamadı: "));
            EXPECT_THAT(result.error().toStdString(), HasSubstr("invalid_grant"));
        }
    }
    identity_server().with_identity([](vev::fake::FakeIdentity& id) { id.token_forms.clear(); });
    // Blank input is turned down before any request is made, as the empty list of forms below
    // confirms.
    EXPECT_EQ(engine->authenticate_with_native_redirect_url(QStringLiteral(" \t ")).error(),
              QStringLiteral("Lütfen Microsoft girişinden sonraki adres çubuğu URL'sini veya kodu yapıştırın."));
    EXPECT_EQ(engine->import_raw_token_json(QStringLiteral("  \n")).error(), QString::fromUtf8(kInvalid));
    EXPECT_TRUE(token_forms().empty());
}

// The platform's refusal reaches the user as its error and a cleaned description: no help address or
// its query, no line breaks, and not the code it echoes back.
TEST_F(NativeSignin, RefusalShowsOnlyTheErrorAndACleanedDescription)
{
    // The fake repeats an unknown code in its description, which gives the engine something to
    // mask: the expected text ends in ***.
    const auto result = engine->authenticate_with_native_redirect_url(QStringLiteral("yanlis-kod-12345"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().toStdString(),
              "Microsoft Native Token alınamadı: invalid_grant: AADSTS70000: The provided authorization code is not valid. "
              "Code: ***");
    for (const char* hidden : {"yanlis-kod-12345", "FAKE-TRACE-SECRET", "error_uri", "\r", "\n"})
        EXPECT_THAT(result.error().toStdString(), Not(HasSubstr(hidden)));
}

// A sign-in whose answer could never be used fails with a reason and leaves the account as it was.
TEST_F(NativeSignin, AnUnusableAnswerIsAFailureAndNothingIsSaved)
{
    // An access token is present in each row and still unusable: the expiry is a word, the token
    // holds a line break that would end the HTTP header it is sent in, or it is a number instead
    // of text.
    const struct {
        const char* name;
        Json answer;
    } cases[] = {
        {"expires_at no number", Json{{"access_token", "AT"}, {"expires_at", "sonra"}}},
        {"access token with a line break", Json{{"access_token", "AT\r\nX-Evil: 1"}, {"expires_in", 3600}}},
        {"access token a number", Json{{"access_token", 12345}, {"expires_in", 3600}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script("authorization_code", answer_of(200, c.answer));
        const auto result = engine->authenticate_with_native_redirect_url(QStringLiteral("fake-auth-code"));
        ASSERT_FALSE(result.ok());
        EXPECT_THAT(result.error().toStdString(), StartsWith("Microsoft Native Token alınamadı: "));
        EXPECT_FALSE(engine->is_authenticated());
        // The file must not appear at all, since checks in the later rows depend on none being
        // left behind.
        EXPECT_FALSE(QFile::exists(vev::TOKEN_FILE()));

        // The same sets pasted as token JSON.
        const auto pasted = engine->import_raw_token_json(QString::fromStdString(c.answer.dump()));
        ASSERT_FALSE(pasted.ok());
        // The same sets are refused here too, under the prefix of the paste path.
        EXPECT_THAT(pasted.error().toStdString(), StartsWith("Token ayrıştırma hatası: "));
        EXPECT_FALSE(engine->is_authenticated());
        EXPECT_FALSE(QFile::exists(vev::TOKEN_FILE()));
    }
}

TEST_F(NativeSignin, AnswerWithoutAccessTokenShowsNoSecret)
{
    // The note shows that the message quotes something of an unexpected answer, while the refresh
    // token next to it has to stay out.
    script("authorization_code", answer_of(200, Json{{"refresh_token", "RT-SECRET"}, {"note", "odd"}}));
    const auto result = engine->authenticate_with_native_redirect_url(QStringLiteral("fake-auth-code"));
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), StartsWith("Microsoft Native Token alınamadı: "));
    EXPECT_THAT(result.error().toStdString(), HasSubstr("odd"));
    EXPECT_THAT(result.error().toStdString(), Not(HasSubstr("RT-SECRET")));
    EXPECT_FALSE(engine->is_authenticated());
}

// One pasted text and what the token set holds afterwards.
struct PasteCase {
    const char* name;
    std::string pasted;
    bool ok;
    std::string message;          // exact, or prefix for parse failures
    std::string access_token;     // "" : nothing saved
    // Tells whether the stored set has a refresh token after a successful paste. If not, the one
    // saved beforehand must be gone as well.
    bool has_refresh = false;
};

class PastedToken : public SigninTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PastedToken, Outcome)
{
    const PasteCase& c = GetParam();
    // An earlier account makes both outcomes visible: a failed paste leaves "previous" in place,
    // and a successful one replaces the whole set instead of merging into it.
    engine->_save_tokens(Json{{"access_token", "previous"}, {"refresh_token", "previous-rt"}});
    // Taken before the import, so that it bounds the stored expiry from below.
    const double before = now_s();
    const auto result = engine->import_raw_token_json(QString::fromStdString(c.pasted));
    EXPECT_EQ(result.ok(), c.ok) << result.error().toStdString();
    const std::string text = (result.ok() ? result.value() : result.error()).toStdString();
    EXPECT_THAT(text, StartsWith(c.message));
    EXPECT_THAT(text, Not(HasSubstr("SECRET")));  // no token, no parser excerpt
    if (c.access_token.empty()) {
        EXPECT_EQ(stored()["access_token"], "previous");
        // Nothing was saved, so the checks on a new set do not apply.
        return;
    }
    EXPECT_EQ(stored()["access_token"], c.access_token);
    EXPECT_EQ(stored().contains("refresh_token"), c.has_refresh);
    // None of the pasted texts names the client its tokens belong to, so none is recorded, unlike
    // after a redeemed code.
    EXPECT_FALSE(stored().contains("auth_client_id"));
    if (c.message == kBearerOk) {
        // A bearer key brings neither a refresh token nor an expiry. The set is just the key and
        // an expires_at of 3500 s from the import, which the clock readings before and after
        // enclose.
        EXPECT_EQ(stored().size(), 2u);
        EXPECT_GE(stored()["expires_at"].get<double>(), before + 3500);
        EXPECT_LE(stored()["expires_at"].get<double>(), now_s() + 3500);
    }
}

// About two million opening brackets that are never closed. A parser that went one call deeper per
// bracket would run out of stack, but the import has to end in an ordinary parse error.
const std::string kHuge = "{\"a\": [" + std::string(2 * 1024 * 1024, '[');

// JSON inside the token member wins over an outer access_token, but it must begin with its brace
// at once: with a blank in front it is not recognised. A bearer key is trimmed, and blanks or
// control characters within it are refused. The literal "\x7f" is split from "def" because those
// letters are hex digits and would join the escape. The binary row states its length of 16, as its
// zero bytes would otherwise end the text early.
const PasteCase kPasteCases[] = {
    {"TokenJson", R"({"access_token": "AT-1", "refresh_token": "RT-1", "expires_in": 3600})", true, kJsonOk, "AT-1", true},
    {"NestedTokenText", R"({"type": "onedrive", "token": "{\"access_token\": \"AT-2\"}"})", true, kJsonOk, "AT-2"},
    {"InnerWinsOverOuter", R"({"access_token": "outer", "token": "{\"access_token\": \"AT-3\"}"})", true, kJsonOk, "AT-3"},
    {"BlankBeforeInnerBrace", R"({"token": " {\"access_token\": \"AT-4\"}"})", false,
     "JSON içinde 'access_token' alanı bulunamadı.", ""},
    {"NoAccessToken", R"({"refresh_token": "SECRET-RT"})", false, "JSON içinde 'access_token' alanı bulunamadı.", ""},
    {"BrokenJson", R"({"access_token": "SECRET-XYZ)", false, "Token ayrıştırma hatası: ", ""},
    {"BrokenInnerJson", R"({"token": "{\"access_token\": SECRET"})", false, "Token ayrıştırma hatası: ", ""},
    {"HugeAndDeep", kHuge, false, "Token ayrıştırma hatası: ", ""},
    {"Bearer", "  eyJ0eXAiOiJKV1Qi.payload.sig-_~  ", true, kBearerOk, "eyJ0eXAiOiJKV1Qi.payload.sig-_~"},
    {"LoopbackRedirectIsABearer", "http://localhost:53682/?code=abc&state=x", true, kBearerOk,
     "http://localhost:53682/?code=abc&state=x"},
    {"BearerWithBlank", "abc def", false, kInvalid, ""},
    {"BearerWithControl", std::string("abc\x01\x7f" "def"), false, kInvalid, ""},
    {"Binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false, kInvalid, ""},
};

INSTANTIATE_TEST_SUITE_P(Import, PastedToken, ::testing::ValuesIn(kPasteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NativeSignin, PastedNativeRedirectIsRedeemed)
{
    engine->get_native_login_url();
    const auto result =
        engine->import_raw_token_json(vev::NATIVE_REDIRECT_URI() + QStringLiteral("?code=fake-auth-code"));
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    // The native success text shows that the paste was recognised as the native redirect and
    // redeemed. A loopback address, as in kPasteCases, is kept as a bearer key.
    EXPECT_EQ(result.value(), QString::fromUtf8(kNativeOk));
    EXPECT_EQ(stored()["auth_client_id"], vev::NATIVE_CLIENT_ID);
}

// rclone.conf in the home folder, and what the import makes of it.
struct RcloneCase {
    const char* name;
    std::string content;
    bool ok;
    // Compared as a prefix, because a parse failure adds details behind it.
    std::string message;
    std::string access_token;  // "" : nothing saved
};

class RcloneImport : public SigninTest, public ::testing::WithParamInterface<RcloneCase> {
protected:
    // A function and not a constant, so the home folder is looked up when the test runs and not at
    // program start.
    static QString conf_path() { return QDir::home().filePath(QStringLiteral(".config/rclone/rclone.conf")); }
};

TEST_P(RcloneImport, Outcome)
{
    const RcloneCase& c = GetParam();
    QDir().mkpath(QFileInfo(conf_path()).path());
    // Written as raw bytes, so line endings and invalid UTF-8 reach the import exactly as the row
    // has them.
    write_bytes(conf_path(), QByteArray::fromStdString(c.content));
    const auto result = engine->import_from_rclone_config();
    // The message is streamed only on a mismatch, but error() is read here for successful results
    // as well.
    EXPECT_EQ(result.ok(), c.ok) << result.error().toStdString();
    const std::string text = (result.ok() ? result.value() : result.error()).toStdString();
    EXPECT_THAT(text, StartsWith(c.message));
    EXPECT_THAT(text, Not(HasSubstr("SECRET")));
    if (c.access_token.empty())
        EXPECT_FALSE(engine->is_authenticated());
    else
        EXPECT_EQ(stored()["access_token"], c.access_token);
}

// A complete section with extra keys around the token. Its expiry is a date text named expiry, not
// the numeric expires_at, and the import has to accept the set all the same.
const std::string kOneDrive =
    "[od]\ntype = onedrive\ntoken = {\"access_token\":\"OD-AT\",\"token_type\":\"Bearer\",\"refresh_token\":\"OD-RT\","
    "\"expiry\":\"2030-01-01T00:00:00Z\"}\ndrive_id = b!x\ndrive_type = personal\n";
// Has a perfectly usable token but the wrong type, so an import that took the first token in the
// file would store GD-AT.
const std::string kGdrive = "[gd]\ntype = drive\ntoken = {\"access_token\":\"GD-AT\",\"expiry\":\"2030\"}\n";
const char kNotFound[] = "rclone.conf içinde OneDrive token kaydı bulunamadı.";

// Replaces every \n with eol, so the same sections can be tried with CR LF or a lone CR as the
// line ending.
std::string with_line_breaks(std::string s, const std::string& eol)
{
    std::string out;
    for (char ch : s)
        out += ch == '\n' ? eol : std::string(1, ch);
    return out;
}

// A section counts by its type, which may come after the token; in that row the file also ends
// without a line break, so the last section must still be looked at. Tokens before the first
// section, and keys such as token_url or Token, are passed over. The first OneDrive section
// decides: if its JSON is broken the import fails and does not go on to the next. In the odd row
// the byte FF is dropped from the token, while the two bytes of ç stay.
const RcloneCase kRcloneCases[] = {
    {"OneDriveSection", kOneDrive, true, kJsonOk, "OD-AT"},
    {"OtherTypeBeforeOneDrive", kGdrive + "\n" + kOneDrive, true, kJsonOk, "OD-AT"},
    {"OnlyOtherTypes", kGdrive + "[s3]\ntype = s3\ntoken = {\"access_token\":\"S3\"}\n", false, kNotFound, ""},
    {"CrLf", with_line_breaks(kGdrive + kOneDrive, "\r\n"), true, kJsonOk, "OD-AT"},
    {"CrOnly", with_line_breaks(kOneDrive, "\r"), true, kJsonOk, "OD-AT"},
    {"TypeAfterToken", "[od]\n  token={\"access_token\":\"LATE-TYPE\"}\ntype=onedrive", true, kJsonOk, "LATE-TYPE"},
    {"NoTokenLine", "[od]\ntype = onedrive\ntoken_url = https://x/token\nclient_id = c\n", false, kNotFound, ""},
    {"TokenOutsideSections", "token = {\"access_token\":\"ORPHAN\"}\n[od]\ntype = onedrive\n", false, kNotFound, ""},
    {"CapitalToken", "[od]\ntype = onedrive\nToken = {\"access_token\":\"CAP\"}\n", false, kNotFound, ""},
    {"BrokenTokenJson", "[od]\ntype = onedrive\ntoken = {\"access_token\": SECRET\n[od2]\ntype = onedrive\n"
                        "token = {\"access_token\":\"NEVER\"}\n",
     false, "Token ayrıştırma hatası: ", ""},
    {"PlainTokenValueIsABearer", "[od]\ntype = onedrive\ntoken = access_token-xyz\n", true, kBearerOk, "access_token-xyz"},
    {"OddLines",
     "\xff\xfe garbage \x01\n[\n=\n[]\n" + std::string(2 * 1024 * 1024, 'x') + "\n[od]\ntype = onedrive\n"
     "token = {\"access_token\":\"OD-\xc3\xa7\xff-AT\"}\n",
     true, kJsonOk, "OD-\xc3\xa7-AT"},
    {"Empty", "", false, kNotFound, ""},
};

INSTANTIATE_TEST_SUITE_P(Import, RcloneImport, ::testing::ValuesIn(kRcloneCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NativeSignin, RcloneFileMissingOrUnreadable)
{
    const QString path = QDir::home().filePath(QStringLiteral(".config/rclone/rclone.conf"));
    // Either a file or a folder may be left at this path. The two removals cover both, and the one
    // that does not fit has no effect.
    QFile::remove(path);
    QDir(path).removeRecursively();
    EXPECT_EQ(engine->import_from_rclone_config().error(),
              QStringLiteral("Sistemde ~/.config/rclone/rclone.conf dosyası bulunamadı."));
    // A folder in place of the file exists but cannot be read as one, which leads to the second
    // message instead of the first.
    QDir().mkpath(path);
    EXPECT_THAT(engine->import_from_rclone_config().error().toStdString(), StartsWith("rclone.conf okunamadı: "));
    // Removed again, because a folder here would keep RcloneImport from writing its file if it ran
    // later.
    QDir(path).removeRecursively();
}

}  // namespace
}  // namespace vev_test
