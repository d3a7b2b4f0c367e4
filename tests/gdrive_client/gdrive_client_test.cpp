/*
 * Runs the Google Drive client against an in-process fake of the service and checks what it sends
 * and how it turns answers into results. The tests share one fake, which the fixture resets before
 * each of them; a test then sets the fake's answers, calls the client with a target from gdrive(),
 * and reads the recorded requests back through to(). Failures arrive in two ways: some as a result
 * holding a user-facing text, others as a thrown TargetClientError, and the tests pin down which
 * is which. The fake's address reaches the engine through an environment variable, so it must be
 * running before the engine module is initialised.
 */
#include "bridge_engine/clients/client_error.h"
#include "bridge_engine/clients/gdrive/gdrive_answers.h"
#include "bridge_engine/clients/gdrive/gdrive_client.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/strict_json.h"
#include "tests/fakes/fake_google_drive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using vev::GdriveClient;
using vev::MultiCloudTarget;
using vev::TargetClientError;
using vev::fake::FakeGoogleDrive;
using vev::fake::FakeRequest;
using vev::fake::FakeResponse;
using Json = nlohmann::ordered_json;

// One fake for the whole program: the engine reads VEV_GDRIVE_ROOT once.
FakeGoogleDrive& fake()
{
    // The lambda runs once, on the first call. The fake is not deleted, so it stays up for the
    // rest of the program whatever the order of static destruction.
    static FakeGoogleDrive* f = [] {
        auto* drive = new FakeGoogleDrive();
        // The order matters: the server is started before its origin is read, and the variable is
        // set before the engine is initialised, or the client would not be pointed at the fake.
        drive->start();
        ::setenv("VEV_GDRIVE_ROOT", drive->origin().c_str(), 1);
        vev::initialise_engine_module();
        return drive;
    }();
    return *f;
}

// The token is passed on exactly as given, blanks included, so that trimming is left to the
// client. The host is a decoy: the requests must still arrive at the fake.
MultiCloudTarget gdrive(QString token)
{
    MultiCloudTarget t;
    t.provider = QStringLiteral("google_drive");
    t.secret_or_token = std::move(token);
    t.host_or_path = QStringLiteral("ignored.example");
    return t;
}

// A file that cannot be opened yields an empty string, not an error, so a caller must check for
// emptiness before comparing.
std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// VEV_SOURCE_DIR must be set by whoever runs the tests, since a std::string cannot be built from a
// null pointer.
std::string source_file(const char* name)
{
    return std::string(std::getenv("VEV_SOURCE_DIR")) + "/tests/gdrive_client/" + name;
}

// Picks the logged requests whose path matches exactly, in log order. The query is a separate
// field, so a redirect target that differs only in its query is found as well.
std::vector<FakeRequest> to(const std::string& path)
{
    std::vector<FakeRequest> out;
    for (const FakeRequest& r : fake().requests())
        if (r.path == path)
            out.push_back(r);
    return out;
}

class GdriveClientTest : public ::testing::Test {
protected:
    // The fake outlives each test, so answers and log entries of the previous one have to go
    // first.
    void SetUp() override { fake().reset(); }
    QTemporaryDir tmp;

    // The file is closed when f goes out of scope on return, so its content is flushed before a
    // client opens the path. The path lies in tmp, which is removed together with the fixture.
    QString write_local(const QString& name, const QByteArray& content)
    {
        const QString path = QDir(tmp.path()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
};

// One answer of the service and what list() must make of it. Expected entries are compared as
// text: the folder flag is "1" or "0" and the size is in decimal digits.
struct ListingCase {
    const char* what;
    FakeResponse answer;
    bool ok;
    std::string error;  // the whole text, or its start when it ends with "…"
    std::vector<std::vector<std::string>> entries;  // name, path, folder?, size, modified, id
};

TEST_F(GdriveClientTest, ListingAnswersBecomeEntriesOrTheirTexts)
{
    // Each entry tests a different gap or oddity. A missing size becomes 0, a missing time or id
    // an empty string. A slash in a name is kept in the path. The folder type is matched with
    // case, so the capital A in the last entry makes it a file. A size may be text or a number,
    // and 12.9 is cut to 12. In times the T becomes a space and the seconds are dropped: "2024T1"
    // gives "2024 1".
    const Json files = Json::array({
        Json{{"id", "f1"}, {"name", "Belgeler"}, {"mimeType", "application/vnd.google-apps.folder"},
             {"modifiedTime", "2024-03-05T14:22:11.000Z"}},
        Json{{"id", "d1"}, {"name", "Sunum"}, {"mimeType", "application/vnd.google-apps.presentation"}},
        Json{{"id", "x1"}, {"name", "a/b.txt"}, {"mimeType", "text/plain"}, {"size", "1234"}, {"modifiedTime", "2024T1"}},
        Json{{"name", "sayı"}, {"size", 12.9}, {"mimeType", "Application/vnd.google-apps.folder"}},
    });
    // A missing files member counts as an empty folder, not as a failure. Error statuses share one
    // text that differs only in the number, whatever the body says.
    const std::vector<ListingCase> cases = {
        {"entries in the answer's order", FakeResponse::json(200, Json{{"files", files}}), true, "",
         {{"Belgeler", "/Belgeler", "1", "0", "2024-03-05 14:22", "f1"},
          {"Sunum", "/Sunum", "0", "0", "", "d1"},
          {"a/b.txt", "/a/b.txt", "0", "1234", "2024 1", "x1"},
          {"sayı", "/sayı", "0", "12", "", ""}}},
        {"no files member", FakeResponse::json(200, Json::object()), true, "", {}},
        {"an empty list", FakeResponse::json(200, Json{{"files", Json::array()}}), true, "", {}},
        {"401", FakeResponse::json(401, Json{{"error", "secret-echo"}}), false,
         "Google Drive API Hatası (401): Token süresi dolmuş veya geçersiz.", {}},
        {"500", FakeResponse::text(500, "boom"), false, "Google Drive API Hatası (500): Token süresi dolmuş veya geçersiz.", {}},
        {"not JSON", FakeResponse::text(200, "<html>"), false, "Google Drive Bağlantı Hatası: …", {}},
        {"not UTF-8", FakeResponse::text(200, "{\"files\": [{\"name\": \"\xff\"}]}"), false, "Google Drive Bağlantı Hatası: …", {}},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake().set_listing_answer(c.answer);
        const auto res = GdriveClient().list(gdrive(QStringLiteral("  tok-1 \n")));
        // The error text is only read when the call failed, as a successful result has none to
        // show.
        ASSERT_EQ(res.ok(), c.ok) << (res.ok() ? "" : res.error().toStdString());
        if (!c.ok) {
            const std::string text = res.error().toStdString();
            // The character "…" takes three bytes in UTF-8, hence the 3: they are cut off and the
            // rest must stand at the very start of the text.
            if (c.error.size() > 3 && c.error.compare(c.error.size() - 3, 3, "…") == 0)
                EXPECT_EQ(text.rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << text;
            else
                EXPECT_EQ(text, c.error);
            // The 401 answer carries this marker in its body, and a body must not leak into the
            // shown text.
            EXPECT_EQ(text.find("secret-echo"), std::string::npos);
            continue;
        }
        // Asserted, not just expected, because the loop below indexes both lists with the same i.
        ASSERT_EQ(res.value().size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const auto& item = res.value()[i];
            EXPECT_EQ(item.name.toStdString(), c.entries[i][0]);
            EXPECT_EQ(item.path.toStdString(), c.entries[i][1]);
            EXPECT_EQ(item.is_folder, c.entries[i][2] == "1");
            EXPECT_EQ(std::to_string(item.size), c.entries[i][3]);
            EXPECT_EQ(item.modified_str.toStdString(), c.entries[i][4]);
            EXPECT_EQ(item.extra_id.toStdString(), c.entries[i][5]);
        }
    }
}

TEST_F(GdriveClientTest, ListingSendsOneFixedRequestWithTheTrimmedToken)
{
    for (const char* remote : {"/", "/alt/klasör", ""}) {
        // Clearing the log in each pass makes the count of one below refer to that pass alone.
        fake().server().clear_log();
        ASSERT_TRUE(GdriveClient().list(gdrive(QStringLiteral("\t tok-1 "))).ok());
        const auto sent = to("/drive/v3/files");
        ASSERT_EQ(sent.size(), 1u) << remote;
        // The query is compared in its encoded form, so a change in escaping, field order or page
        // size fails here. Decoded, the filter reads "trashed = false".
        EXPECT_EQ(sent[0].query, "q=trashed%20%3D%20false&pageSize=100&fields=files(id,name,mimeType,size,modifiedTime)");
        EXPECT_EQ(sent[0].header("Authorization").value_or(""), "Bearer tok-1");
    }
    // A blank token sends nothing.
    fake().server().clear_log();
    // Trimming leaves nothing of the three spaces, and the client answers before it opens a
    // connection.
    const auto blank = GdriveClient().list(gdrive(QStringLiteral("   ")));
    ASSERT_FALSE(blank.ok());
    EXPECT_EQ(blank.error(), QStringLiteral("Google Drive erişim anahtarı (Bearer Token) boş."));
    EXPECT_TRUE(fake().requests().empty());
}

TEST_F(GdriveClientTest, AnswerContentThatIsNoListingIsAnError)
{
    // All of these are valid JSON of the wrong shape: no object on top, an entry that is a number,
    // a null name, a size with a letter, a time that is a number. They throw, whereas a body that
    // does not parse comes back as a failed result.
    const std::vector<Json> bad = {
        Json::array(),
        Json{{"files", Json::array({1})}},
        Json{{"files", Json::array({Json{{"name", nullptr}}})}},
        Json{{"files", Json::array({Json{{"name", "a"}, {"size", "12a"}}})}},
        Json{{"files", Json::array({Json{{"name", "a"}, {"modifiedTime", 5}}})}},
    };
    for (const Json& answer : bad) {
        SCOPED_TRACE(answer.dump());
        fake().set_listing_answer(FakeResponse::json(200, answer));
        EXPECT_THROW(GdriveClient().list(gdrive(QStringLiteral("tok"))), TargetClientError);
    }
}

TEST_F(GdriveClientTest, ARedirectToAnotherOriginCarriesNoToken)
{
    // The first listener redirects to the second one, whose own answer is set by the trailing 1 in
    // the next line. Another port is another origin, so the token has to be dropped on the way
    // while the listing still succeeds.
    fake().set_listing_answer(FakeResponse::redirect(fake().second_origin() + "/drive/v3/files?moved=1"));
    fake().set_listing_answer(FakeResponse::json(200, Json{{"files", Json::array({Json{{"name", "n"}}})}}), 1);
    const auto res = GdriveClient().list(gdrive(QStringLiteral("tok-2")));
    ASSERT_TRUE(res.ok()) << res.error().toStdString();
    ASSERT_EQ(res.value().size(), 1u);
    const auto sent = to("/drive/v3/files");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].listener, 0);
    EXPECT_EQ(sent[0].header("Authorization").value_or(""), "Bearer tok-2");
    EXPECT_EQ(sent[1].listener, 1);
    // The header must be missing altogether; an empty one would fail too.
    EXPECT_FALSE(sent[1].header("Authorization").has_value());
}

TEST_F(GdriveClientTest, UploadBodyIsByteExactAndStreamedFromTheFile)
{
    struct Case {
        const char* name;
        QByteArray content;
        const char* expected_file;
    };
    // The first name has a non-ASCII letter and quotes, which the metadata part must escape. The
    // second case shows that an empty file still gives a complete multipart body.
    const Case cases[] = {
        {"rapor ğ \"q\".txt", QByteArray("merhaba\nd\xc3\xbcnya\n"), "expected_rapor.bin"},
        {"bos", QByteArray(), "expected_empty.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().server().clear_log();
        const QString local = write_local(QString::fromUtf8(c.name), c.content);
        const auto res = GdriveClient().upload(gdrive(QStringLiteral(" tok-3 ")), local);
        ASSERT_TRUE(res.ok()) << res.error().toStdString();
        EXPECT_EQ(res.value(), QStringLiteral("'") + QString::fromUtf8(c.name) + QStringLiteral("' Google Drive'a yüklendi."));
        const auto sent = to("/upload/drive/v3/files");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].query, "uploadType=multipart");
        const std::string expected = file_bytes(source_file(c.expected_file));
        // Guards the comparison below against a reference file that could not be read.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(sent[0].body, expected);
        // Our three headers, in this order, and no chunked framing.
        std::vector<std::string> ours;
        // Names are matched without regard to case and stored in the wanted spelling, so only
        // order, values and number of occurrences count. Headers added by the HTTP library are
        // passed over.
        for (const auto& [name, value] : sent[0].headers)
            for (const char* wanted : {"Authorization", "Content-Type", "Content-Length"})
                if (vev::fake::same_header_name(name, wanted))
                    ours.push_back(std::string(wanted) + ": " + value);
        EXPECT_EQ(ours, (std::vector<std::string>{"Authorization: Bearer tok-3",
                                                   "Content-Type: multipart/related; boundary================VevCloudGDriveBoundary==",
                                                   "Content-Length: " + std::to_string(expected.size())}));
        EXPECT_FALSE(sent[0].header("Transfer-Encoding").has_value());
    }
}

TEST_F(GdriveClientTest, MediaTypeComesFromTheExtension)
{
    EXPECT_EQ(vev::gdrive_media_type(QStringLiteral("a.jpg")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(vev::gdrive_media_type(QStringLiteral("film.mp4")), QStringLiteral("video/mp4"));
    EXPECT_EQ(vev::gdrive_media_type(QStringLiteral("README")), QStringLiteral("application/octet-stream"));
    // A lookup by whole file name could recognise this one; without an extension it must get the
    // fallback type.
    EXPECT_EQ(vev::gdrive_media_type(QStringLiteral("Makefile")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(vev::gdrive_media_type(QStringLiteral("x.zzqqxx")), QStringLiteral("application/octet-stream"));
}

TEST_F(GdriveClientTest, UploadFailuresNameTheStatusNeverTheBody)
{
    const QString local = write_local(QStringLiteral("a.txt"), "abc");
    // The answer echoes the token, so a client that quoted the body would fail the check on the
    // text below.
    fake().set_upload_answer(FakeResponse::text(401, "{\"error\": \"echo tok-4\"}"));
    const auto refused = GdriveClient().upload(gdrive(QStringLiteral("tok-4")), local);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().startsWith(QStringLiteral("Google Drive yükleme hatası: HTTP 401"))) << refused.error().toStdString();
    EXPECT_FALSE(refused.error().contains(QStringLiteral("tok-4")));

    // A blank token is not refused here: the service says no.
    fake().server().clear_log();
    EXPECT_FALSE(GdriveClient().upload(gdrive(QStringLiteral("  ")), local).ok());
    const auto sent = to("/upload/drive/v3/files");
    ASSERT_EQ(sent.size(), 1u);
    // A missing header turns into "none", which does not begin with "Bearer", so the header must
    // be there even though its token is blank.
    EXPECT_EQ(sent[0].header("Authorization").value_or("none").rfind("Bearer", 0), 0u);

    // A missing local file is an error and sends nothing.
    fake().server().clear_log();
    // Unlike a refusal by the service, a file that cannot be read is thrown and not returned.
    EXPECT_THROW(GdriveClient().upload(gdrive(QStringLiteral("tok")), QDir(tmp.path()).filePath(QStringLiteral("yok"))),
                 TargetClientError);
    EXPECT_TRUE(fake().requests().empty());
}

TEST_F(GdriveClientTest, ASameOriginRedirectResendsTheBodyWithTheToken)
{
    const QString local = write_local(QStringLiteral("b.bin"), QByteArray(70000, 'z'));
    // The first request has no r=1 and is sent on with 307, a status that keeps method and body;
    // the second one carries it and succeeds. The client therefore has to read the file from its
    // start again.
    fake().set_upload_handler([](const FakeRequest& r) {
        return r.query.find("r=1") != std::string::npos
                   ? FakeResponse::json(200, Json::object())
                   : FakeResponse::redirect("/upload/drive/v3/files?uploadType=multipart&r=1", 307);
    });
    const auto res = GdriveClient().upload(gdrive(QStringLiteral("tok-5")), local);
    ASSERT_TRUE(res.ok()) << res.error().toStdString();
    const auto sent = to("/upload/drive/v3/files");
    ASSERT_EQ(sent.size(), 2u);
    for (const FakeRequest& r : sent) {
        EXPECT_EQ(r.header("Authorization").value_or(""), "Bearer tok-5");
        EXPECT_EQ(r.body_size, sent[0].body_size);
        // The multipart framing comes on top of the 70000 bytes of content, so the total must be
        // larger.
        EXPECT_GT(r.body_size, 70000u);
    }
}

TEST_F(GdriveClientTest, AGigabyteUploadKeepsMemoryFlat)
{
    const QString local = QDir(tmp.path()).filePath(QStringLiteral("big.bin"));
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(1024LL * 1024 * 1024));  // sparse: costs no disk
    }
    // The fake runs in this same process, so a body it kept would count towards the memory
    // measured here. It still counts the full length in body_size.
    fake().server().set_kept_body_limit(4096);
    // ru_maxrss is the highest value so far and does not fall, so the difference shows growth
    // beyond any earlier peak.
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const auto res = GdriveClient().upload(gdrive(QStringLiteral("tok")), local);
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    // Put back before the first assertion, as a failing one leaves the test at once.
    fake().server().set_kept_body_limit(16u * 1024u * 1024u);
    ASSERT_TRUE(res.ok()) << res.error().toStdString();
    const auto sent = to("/upload/drive/v3/files");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_GT(sent[0].body_size, 1024ull * 1024 * 1024);
    // Linux reports ru_maxrss in KiB, so dividing by 1024 gives MiB. Holding the gigabyte in
    // memory would show up as about 1024 against the 64 allowed.
    EXPECT_LE((after.ru_maxrss - before.ru_maxrss) / 1024, 64) << "MiB of peak RSS growth";
}

}  // namespace
