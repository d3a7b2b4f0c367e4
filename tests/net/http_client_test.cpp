/*
 * Sends requests with HttpClient::perform to a fake server on this machine and checks both ends:
 * the HttpResult the caller gets and the log of what reached the server. The fixture sets up a
 * small drive, an /echo route and a /blob route before the server starts, and each test changes
 * only the request fields it is about. Throughout, ok() means that a full HTTP answer came,
 * whatever its status, so 404, 429 and 502 pass it. Failures without such an answer are told apart
 * by error.kind.
 */
#include "cloud_engine/net/http_client.h"

#include "tests/fakes/fake_graph_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vev {
namespace {

using fake::FakeFault;
using fake::FakeGraphServer;
using fake::FakeRequest;
using fake::FakeResponse;
using fake::FaultRule;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kBearer = "Bearer fake-access-token";

// Bytes that look random but are the same for the same size and seed, so lost, repeated or swapped
// parts show up in a comparison. Unsigned arithmetic wraps, which the generator relies on. With
// seed 7 and a 32-bit unsigned, x becomes 3429651764 and the first byte is 0x6C.
std::string pattern(std::size_t size, unsigned seed = 7) {
    std::string out(size, '\0');
    unsigned x = seed;
    for (auto& c : out) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short cycle, so the byte is taken from
        // bit 16 upwards.
        c = static_cast<char>(x >> 16);
    }
    return out;
}

std::string read_file(const QString& path) {
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

// Keeps the order of the request's header list, which the order checks below depend on.
std::vector<std::string> header_names(const FakeRequest& r) {
    std::vector<std::string> names;
    for (const auto& [name, value] : r.headers) names.push_back(name);
    return names;
}

// Each test gets its own server, folder and log, so a log index counts from the first request of
// that test, or from its last clear_log().
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.with_drive([](fake::FakeDriveTree& d) {
            d.add_file("/Belgeler/rapor.txt", "merhaba dünya");
            return 0;
        });
        // Echoes nothing but records everything: the log is what the tests check.
        server.add_route("", "/echo", true, [](const FakeRequest& r) {
            return FakeResponse::text(200, "echo:" + r.method);
        });
        // The handler reads the fixture's blob when a request comes in, so the body served and the
        // expected bytes are the same object.
        server.add_route("GET", "/blob", false, [this](const FakeRequest&) { return FakeResponse::text(200, blob, "application/octet-stream"); });
        server.start();
        ASSERT_TRUE(dir.isValid());
    }

    std::string url(const std::string& path) const { return server.origin() + path; }

    // All fields but the URL keep their defaults, so a test shows just what differs from a plain
    // request.
    HttpRequest get(const std::string& path) const {
        HttpRequest r;
        r.url = url(path);
        return r;
    }

    FakeGraphServer server;
    QTemporaryDir dir;
    // 3145745 bytes. The extra 17 make the size no multiple of the piece sizes tested below, so a
    // short last piece has to be handled too.
    std::string blob = pattern(3 * 1024 * 1024 + 17);
};

TEST_F(HttpClientTest, ReusesOneConnectionPerThread) {
    HttpRequest r = get("/v1.0/me/drive");
    r.headers = {{"Authorization", kBearer}};
    const HttpResult first = HttpClient::perform(r);
    const HttpResult second = HttpClient::perform(r);
    ASSERT_TRUE(first.ok()) << first.error.text;
    ASSERT_TRUE(second.ok()) << second.error.text;
    EXPECT_EQ(first.response.status, 200);
    EXPECT_EQ(second.response.status, 200);
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    // Both calls come from this one thread, and the same connection id means the second did not
    // open a new connection.
    EXPECT_EQ(log[0].connection_id, log[1].connection_id);
}

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyAsGiven) {
    struct Case {
        const char* method;
        std::optional<std::string> body;
        bool has_length;
    };
    // The last body starts with a zero byte, so its length of 10 is given: three single bytes, a
    // space and the six letters of binary. Without it the string would end up empty. The flag says
    // whether Content-Length is expected.
    const Case cases[] = {
        {"PROPFIND", std::string("<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"/>"), true},
        {"MKCOL", std::nullopt, false},
        {"PATCH", std::string("{\"name\": \"yeni ad\"}"), true},
        {"DELETE", std::nullopt, false},
        {"POST", std::nullopt, true},  // a POST without body still says so
        {"PUT", std::string("\0\x01\xff binary", 10), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Leaves exactly one logged request per case, the one read as log[0].
        server.clear_log();
        HttpRequest r = get("/echo/item?x=1");
        r.method = c.method;
        r.body = c.body;
        // The names are deliberately not in alphabetical order, so a client that sorts them fails
        // the order checks. The empty value has to arrive as a header that is present but empty.
        r.headers = {{"X-Zed", "last-alpha-first"}, {"Content-Type", "application/json"}, {"X-Alpha", "ğ ü"}, {"X-Empty", ""}};
        const HttpResult res = HttpClient::perform(r);
        ASSERT_TRUE(res.ok()) << res.error.text;
        EXPECT_EQ(res.response.body, std::string("echo:") + c.method);
        const auto log = server.requests();
        ASSERT_EQ(log.size(), 1u);
        const FakeRequest& got = log[0];
        EXPECT_EQ(got.method, c.method);
        EXPECT_EQ(got.target, "/echo/item?x=1");
        EXPECT_EQ(got.body, c.body.value_or(""));
        EXPECT_EQ(got.header("Content-Length").has_value(), c.has_length);
        if (c.has_length) {
            // For the POST without a body this expects "0", not a missing header.
            EXPECT_EQ(got.header("Content-Length"), std::to_string(c.body.value_or("").size()));
        }
        EXPECT_EQ(got.header("X-Alpha"), "ğ ü");
        EXPECT_EQ(got.header("X-Empty"), "");
        // The caller set none of these three, so the client must not add them by itself.
        EXPECT_FALSE(got.header("Expect").has_value());
        EXPECT_FALSE(got.header("User-Agent").has_value());
        EXPECT_FALSE(got.header("Transfer-Encoding").has_value());
        const auto names = header_names(got);
        // A name that was not sent gives the position after the last one, which would pass as the
        // later of a pair. X-Empty is therefore checked for presence above.
        const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
        EXPECT_LT(at("X-Zed"), at("Content-Type"));
        EXPECT_LT(at("Content-Type"), at("X-Alpha"));
        EXPECT_LT(at("X-Alpha"), at("X-Empty"));
    }
}

TEST_F(HttpClientTest, AddsNoContentTypeAndAUserAgentOnlyWhenAsked) {
    HttpRequest post = get("/echo");
    post.method = "POST";
    post.body = "a=1";
    ASSERT_TRUE(HttpClient::perform(post).ok());
    EXPECT_FALSE(server.requests().at(0).header("Content-Type").has_value());

    HttpRequest r = get("/echo");
    r.user_agent = "VevZozod/1.1.0";
    ASSERT_TRUE(HttpClient::perform(r).ok());
    // The log is not cleared between the two requests, so the second one is at index 1.
    EXPECT_EQ(server.requests().at(1).header("User-Agent"), "VevZozod/1.1.0");
}

TEST_F(HttpClientTest, RefusesControlCharactersInHeadersBeforeSending) {
    struct Case {
        std::string name;
        std::string value;
    };
    // The value with a zero byte needs its length of 3, or it would be cut to "a". The last four
    // cases have a bad name with a harmless value: a space, a colon, nothing at all, and a line
    // break.
    const Case cases[] = {
        {"X-Test", "a\r\nX-Injected: 1"},
        {"X-Test", "a\nb"},
        {"X-Test", std::string("a\0b", 3)},
        {"X-Test", "del\x7f"},
        {"X Test", "ok"},
        {"X-Test:", "ok"},
        {"", "ok"},
        {"Bad\r\nName", "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.value);
        HttpRequest r = get("/echo");
        r.headers = {{c.name, c.value}};
        const HttpResult res = HttpClient::perform(r);
        EXPECT_FALSE(res.ok());
        EXPECT_EQ(res.error.kind, HttpErrorKind::invalid_request);
    }
    // The user agent and the method also end up in the request head, so line breaks there have to
    // be refused as well.
    HttpRequest agent = get("/echo");
    agent.user_agent = "x\r\nHost: evil";
    EXPECT_EQ(HttpClient::perform(agent).error.kind, HttpErrorKind::invalid_request);
    HttpRequest method = get("/echo");
    method.method = "GET /x HTTP/1.1\r\n";
    EXPECT_EQ(HttpClient::perform(method).error.kind, HttpErrorKind::invalid_request);
    // Counts over all the requests above, so it has to stay before the tab request, which is sent.
    EXPECT_EQ(server.request_count(), 0u);

    // A tab is the one control character that HTTP allows inside a header value.
    HttpRequest tab = get("/echo");
    tab.headers = {{"X-Tab", "a\tb"}};
    EXPECT_TRUE(HttpClient::perform(tab).ok());
}

TEST_F(HttpClientTest, StreamsAnUploadFromAFileRegion) {
    const std::string content = pattern(2 * 1024 * 1024 + 5, 11);
    const QString path = dir.filePath("kaynak dosya.bin");
    {
        // The inner block closes the file, which writes out its buffer before the client opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(content.data(), static_cast<qint64>(content.size())), static_cast<qint64>(content.size()));
    }
    HttpRequest r = get("/echo/upload");
    r.method = "PUT";
    r.headers = {{"Content-Range", "bytes 1000-1201999/2097157"}};
    // An offset of 1000 and a length of 1201000 end at byte 1201999, which matches the
    // Content-Range header. The file has 2 * 1048576 + 5 = 2097157 bytes, so data remains on both
    // sides of the region and a wrong offset or length would show.
    r.body_file = FileRegion{path, 1000, 1201000};
    const HttpResult res = HttpClient::perform(r);
    ASSERT_TRUE(res.ok()) << res.error.text;
    const FakeRequest got = server.requests().at(0);
    EXPECT_EQ(got.body_size, 1201000u);
    // Compared inside EXPECT_TRUE, so a mismatch does not print more than a megabyte of binary
    // data.
    EXPECT_TRUE(got.body == content.substr(1000, 1201000));
    EXPECT_EQ(got.header("Content-Length"), "1201000");
    EXPECT_FALSE(got.header("Expect").has_value());  // no 100-continue round trip per chunk

    // A file that is shorter than the region fails instead of sending less.
    server.clear_log();
    // Only 10 bytes are left after this offset while 100 are asked for.
    r.body_file = FileRegion{path, content.size() - 10, 100};
    const HttpResult short_file = HttpClient::perform(r);
    EXPECT_FALSE(short_file.ok());
    EXPECT_EQ(short_file.error.kind, HttpErrorKind::local_io);

    // A file that does not exist gives the same kind as one that is too short.
    r.body_file = FileRegion{dir.filePath("yok.bin"), 0, 1};
    EXPECT_EQ(HttpClient::perform(r).error.kind, HttpErrorKind::local_io);
}

TEST_F(HttpClientTest, StreamsADownloadToAFileOrASink) {
    const QString target = dir.filePath(".indirilen.part");
    HttpRequest r = get("/blob");
    r.response_file = target;
    r.max_body_bytes = 1024;  // the cap is for memory answers only
    const HttpResult res = HttpClient::perform(r);
    ASSERT_TRUE(res.ok()) << res.error.text;
    EXPECT_EQ(res.response.status, 200);
    // The bytes went to the file, so the body stays empty and streamed_bytes is what tells the
    // caller the size.
    EXPECT_TRUE(res.response.body.empty());
    EXPECT_EQ(res.response.streamed_bytes, blob.size());
    EXPECT_TRUE(read_file(target) == blob);

    std::string collected;
    HttpRequest s = get("/blob");
    // Returning true asks for more data; the next test returns false to stop.
    s.body_sink = [&](const char* data, std::size_t size) {
        collected.append(data, size);
        return true;
    };
    ASSERT_TRUE(HttpClient::perform(s).ok());
    EXPECT_TRUE(collected == blob);

    // An error answer is kept in memory for its text, and the file is not created.
    const QString missing = dir.filePath(".yok.part");
    HttpRequest e = get("/v1.0/me/drive/items/none/content");
    e.headers = {{"Authorization", kBearer}};
    e.response_file = missing;
    const HttpResult err = HttpClient::perform(e);
    // The transfer itself worked, so the caller has to look at the status to see that there is no
    // file.
    ASSERT_TRUE(err.ok()) << err.error.text;
    EXPECT_EQ(err.response.status, 404);
    EXPECT_THAT(err.response.body, HasSubstr("itemNotFound"));
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(HttpClientTest, StopsWhenTheSinkTheHookOrTheCapSaysSo) {
    HttpRequest sink = get("/blob");
    sink.body_sink = [](const char*, std::size_t) { return false; };
    EXPECT_EQ(HttpClient::perform(sink).error.kind, HttpErrorKind::aborted);

    HttpRequest hook = get("/blob");
    // Goes on while nothing has arrived and stops at the first call that reports downloaded bytes,
    // so the abort falls inside the transfer.
    hook.progress = [](const HttpProgress& p) { return p.download_now == 0; };
    EXPECT_EQ(HttpClient::perform(hook).error.kind, HttpErrorKind::aborted);

    HttpRequest cap = get("/blob");
    // The blob is far larger than 4096 bytes. The kind differs from aborted, so a caller can tell
    // the limit from its own stop.
    cap.max_body_bytes = 4096;
    EXPECT_EQ(HttpClient::perform(cap).error.kind, HttpErrorKind::too_large);

    // The thread's handle still works after stopped transfers.
    const HttpResult after = HttpClient::perform(get("/blob"));
    ASSERT_TRUE(after.ok()) << after.error.text;
    // Also shows that the default limit lets an answer of 3145745 bytes through in memory.
    EXPECT_EQ(after.response.body.size(), blob.size());
}

TEST_F(HttpClientTest, StreamedAnswersArriveInPiecesOfTheAskedSize) {
    struct Case {
        std::size_t asked;
        std::size_t largest_allowed;
    };
    // With 0 no size is asked for, and pieces may then be as large as 512 KiB. These are upper
    // limits: smaller pieces are fine as long as together they give the whole blob.
    const Case cases[] = {{16 * 1024, 16 * 1024}, {64 * 1024, 64 * 1024}, {0, 512 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        std::string collected;
        std::size_t largest = 0;
        HttpRequest s = get("/blob");
        s.stream_piece_bytes = c.asked;
        s.body_sink = [&](const char* data, std::size_t size) {
            collected.append(data, size);
            largest = std::max(largest, size);
            return true;
        };
        const HttpResult r = HttpClient::perform(s);
        ASSERT_TRUE(r.ok()) << r.error.text;
        EXPECT_TRUE(collected == blob);
        EXPECT_LE(largest, c.largest_allowed);
    }
}

TEST_F(HttpClientTest, ReportsStatusReasonAndHeadersOfFaultAnswers) {
    server.add_fault(FaultRule{"", "/echo/throttled", false, 1, -1, FakeFault::throttled(7)});
    server.add_fault(FaultRule{"", "/echo/html", false, 1, -1, FakeFault::raw(502, "<html><body>Bad Gateway</body></html>", "text/html")});
    HttpRequest r = get("/echo/throttled");
    const HttpResult t = HttpClient::perform(r);
    ASSERT_TRUE(t.ok()) << t.error.text;
    EXPECT_EQ(t.response.status, 429);
    EXPECT_EQ(t.response.reason, "Too Many Requests");
    // The names are looked up in other letter cases on purpose, since header names do not depend
    // on case.
    EXPECT_EQ(t.response.headers.value("retry-after"), "7");
    EXPECT_EQ(t.response.headers.value("CONTENT-TYPE"), "application/json");
    EXPECT_THAT(t.response.body, HasSubstr("activityLimitReached"));

    const HttpResult h = HttpClient::perform(get("/echo/html"));
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h.response.status, 502);
    EXPECT_EQ(h.response.body, "<html><body>Bad Gateway</body></html>");
}

TEST_F(HttpClientTest, DroppedAndShortAnswersAreNetworkFailures) {
    server.add_fault(FaultRule{"", "/echo/drop", false, 1, -1, FakeFault::dropped()});
    server.add_fault(FaultRule{"", "/blob", false, 1, -1, FakeFault::cut_short()});
    const HttpResult dropped = HttpClient::perform(get("/echo/drop"));
    EXPECT_EQ(dropped.error.kind, HttpErrorKind::network);
    // The answer began but ended before its full length, which has to count as a failure and not
    // as a shorter body.
    const HttpResult cut = HttpClient::perform(get("/blob"));
    EXPECT_EQ(cut.error.kind, HttpErrorKind::network);

    HttpRequest to_file = get("/blob");
    to_file.response_file = dir.filePath(".kisa.part");
    const HttpResult cut_file = HttpClient::perform(to_file);
    EXPECT_EQ(cut_file.error.kind, HttpErrorKind::network);
    // With a failed download to a file, the count covers just what arrived, so it stays below the
    // size of the blob.
    EXPECT_LT(cut_file.response.streamed_bytes, blob.size());
}

TEST_F(HttpClientTest, TimesOutWhileTheServerStalls) {
    server.add_fault(FaultRule{"", "/echo/slow", false, 1, -1, FakeFault::delayed(4000)});
    // The query holds a made-up token, so the last check can show that the error text leaves the
    // query out.
    HttpRequest r = get("/echo/slow?access_token=SECRET-QUERY");
    // The server's delay has to be longer than this limit, or the request would simply succeed.
    r.timeout_sec = 1;
    const HttpResult res = HttpClient::perform(r);
    EXPECT_FALSE(res.ok());
    EXPECT_EQ(res.error.kind, HttpErrorKind::timeout);
    EXPECT_TRUE(res.error.is_timeout());
    EXPECT_THAT(res.error.text, Not(HasSubstr("SECRET-QUERY")));
}

TEST_F(HttpClientTest, RefusedConnectionIsReportedWithoutQueryOrCredentials) {
    // Starting and stopping a second server yields an address where nothing listens any more, so
    // the connection is refused at once.
    FakeGraphServer closed;
    closed.start();
    const std::string origin = closed.origin();
    closed.stop();
    HttpRequest r;
    r.url = "http://kullanici:GIZLI-PAROLA@" + origin.substr(7) + "/v1.0/me?access_token=SECRET-QUERY&$top=5";
    r.timeout_sec = 2;
    const HttpResult res = HttpClient::perform(r);
    EXPECT_FALSE(res.ok());
    EXPECT_EQ(res.error.kind, HttpErrorKind::connect);
    EXPECT_FALSE(res.error.is_timeout());
    EXPECT_THAT(res.error.text, Not(HasSubstr("SECRET-QUERY")));
    EXPECT_THAT(res.error.text, Not(HasSubstr("GIZLI-PAROLA")));
    EXPECT_THAT(res.error.text, Not(HasSubstr("kullanici")));
    // Leaving out the private parts must not leave the message empty.
    EXPECT_FALSE(res.error.text.empty());
}

TEST_F(HttpClientTest, RedirectsAreLeftAloneUnlessAskedAndDropTheBearerOnTheWay) {
    // The path differs from the stored one in letter case, and the drive's lookup still has to
    // find the file.
    const std::string id = server.with_drive([](fake::FakeDriveTree& d) { return d.find_by_path("/belgeler/RAPOR.txt")->id; });
    HttpRequest r = get("/v1.0/me/drive/items/" + id + "/content");
    r.headers = {{"Authorization", kBearer}};
    const HttpResult plain = HttpClient::perform(r);
    ASSERT_TRUE(plain.ok()) << plain.error.text;
    EXPECT_EQ(plain.response.status, 302);
    // Without follow_redirects the caller gets the 302 itself and can read the target, which is on
    // the server's second origin.
    EXPECT_EQ(plain.response.headers.value("Location"), server.second_origin() + "/download/" + id);

    server.clear_log();
    r.follow_redirects = true;
    const HttpResult followed = HttpClient::perform(r);
    ASSERT_TRUE(followed.ok()) << followed.error.text;
    EXPECT_EQ(followed.response.status, 200);
    EXPECT_EQ(followed.response.body, "merhaba dünya");
    // The headers are those of the last answer, so the Location of the redirect in between is
    // gone.
    EXPECT_EQ(followed.response.headers.value("Location"), std::nullopt);
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].listener, 1);
    // The second origin is another host and port pair, so the token meant for the first must not
    // travel there.
    EXPECT_FALSE(log[1].header("Authorization").has_value());

    // Only http(s) is allowed, also as a redirect target.
    server.add_route("GET", "/to-file", false, [](const FakeRequest&) { return FakeResponse::redirect("file:///etc/passwd"); });
    HttpRequest f = get("/to-file");
    f.follow_redirects = true;
    EXPECT_FALSE(HttpClient::perform(f).ok());
    HttpRequest ftp;
    ftp.url = "ftp://127.0.0.1/x";
    // Given directly, another scheme is reported as an invalid request. For the redirect above,
    // the test asks only that it fails.
    EXPECT_EQ(HttpClient::perform(ftp).error.kind, HttpErrorKind::invalid_request);
}

}  // namespace
}  // namespace vev
