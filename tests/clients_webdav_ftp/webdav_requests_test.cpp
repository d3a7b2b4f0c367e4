// WebDAV requests as they leave the client, and its answers to the server's replies, against the
// fake HTTP server of the tests (its log shows method, path and headers of each request).
#include "bridge_engine/clients/client_error.h"
#include "tests/clients_webdav_ftp/clients_test_support_p.h"
#include "tests/fakes/fake_graph_server.h"

#include <QDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using clients_test::q;
using vev::MultiCloudTarget;
using vev::fake::FakeFault;
using vev::fake::FakeRequest;
using vev::fake::FakeResponse;
using vev::fake::FaultRule;

const char* const kOnlySelf = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/"
                              "</D:href></D:response></D:multistatus>";

class WebdavRequests : public clients_test::BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        server.start();
        target.host_or_path = q(server.origin() + "/dav//");
    }
    void TearDown() override { server.stop(); }

    // Answers every request under /dav with `answer` (a copy per request).
    void answer_all(const std::string& method, FakeResponse answer)
    {
        server.add_route(method, "/dav", true, [answer](const FakeRequest&) { return answer; });
    }

    std::vector<FakeRequest> log() const { return server.requests(); }

    vev::fake::FakeGraphServer server;
    MultiCloudTarget target{"mc_1", "Bulut", "webdav", ""};
};

TEST_F(WebdavRequests, BaseUrlAndHeaders)
{
    MultiCloudTarget t{"i", "n", "yandex_disk", "https://elsewhere.example/dav"};
    EXPECT_EQ(bridge->_get_webdav_base_url(t), QStringLiteral("https://webdav.yandex.ru"));
    t.provider = "Yandex_Disk";
    EXPECT_EQ(bridge->_get_webdav_base_url(t), QStringLiteral("https://elsewhere.example/dav"));
    t.host_or_path = " http://h/x/// ";
    EXPECT_EQ(bridge->_get_webdav_base_url(t), QStringLiteral(" http://h/x/// "));
    t.host_or_path = "http://h/x///";
    EXPECT_EQ(bridge->_get_webdav_base_url(t), QStringLiteral("http://h/x"));

    t.username = "çağrı:x";
    t.secret_or_token = "şifre";
    const auto h = bridge->_webdav_headers(t);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].first, "Authorization");
    EXPECT_EQ(h[0].second, "Basic " + QByteArray("çağrı:x:şifre").toBase64().toStdString());

    t.username.clear();
    t.secret_or_token.clear();
    EXPECT_EQ(bridge->_webdav_headers(t)[0].second, "Basic Og==");
    const vev::TargetHeaders merged = bridge->_webdav_headers(t, {{"Depth", "1"}, {"Authorization", "Bearer x"}, {"X", "y"}});
    const vev::TargetHeaders expected{{"Authorization", "Bearer x"}, {"Depth", "1"}, {"X", "y"}};
    EXPECT_EQ(merged, expected);
}

TEST_F(WebdavRequests, ListingAddressesAndHeaders)
{
    answer_all("PROPFIND", FakeResponse::text(207, kOnlySelf, "application/xml"));
    target.username = "alice";
    target.secret_or_token = "w0nder land";
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "/dav/"},           {"/", "/dav/"},
        {"///", "/dav/"},        {"Docs/", "/dav/Docs"},
        {"/Docs//", "/dav/Docs"}, {"/a b/ç", "/dav/a%20b/%C3%A7"},
        {"/x?y#z", "/dav/x%3Fy%23z"}, {"/-._~/%/a+b", "/dav/-._~/%25/a%2Bb"},
        {"a//b", "/dav/a//b"},
    };
    for (const auto& [path, sent] : cases) {
        SCOPED_TRACE(path);
        server.clear_log();
        const vev::TargetListing listing = bridge->_webdav_list(target, QString::fromUtf8(path));
        ASSERT_TRUE(listing.ok()) << listing.error().toStdString();
        EXPECT_TRUE(listing.value().empty());
        const auto requests = log();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "PROPFIND");
        EXPECT_EQ(requests[0].path, sent);
        EXPECT_EQ(requests[0].header("Depth").value_or(""), "1");
        EXPECT_EQ(requests[0].header("Authorization").value_or(""), "Basic YWxpY2U6dzBuZGVyIGxhbmQ=");
        EXPECT_EQ(requests[0].body_size, 0u);
    }
}

TEST_F(WebdavRequests, ListingFailures)
{
    const QString hint = QStringLiteral("): Kullanıcı adı veya uygulama şifresini kontrol edin.");
    for (int status : {401, 403, 404, 301, 500}) {
        SCOPED_TRACE(status);
        server.clear_routes();
        server.clear_log();
        answer_all("PROPFIND", status == 301 ? FakeResponse::redirect(server.origin() + "/dav/elsewhere", 301)
                                             : FakeResponse::text(status, "no"));
        const vev::TargetListing listing = bridge->_webdav_list(target, QStringLiteral("/Docs"));
        ASSERT_FALSE(listing.ok());
        EXPECT_EQ(listing.error(), QStringLiteral("WebDAV HTTP Hatası (") + QString::number(status) + hint);
        EXPECT_EQ(log().size(), 1u) << "a redirect is not followed";
    }

    // Nobody listens: a connection error, and a password inside the address never shows.
    MultiCloudTarget gone{"i", "n", "webdav", "http://alice:hidden-pass@127.0.0.1:1/dav"};
    const vev::TargetListing refused = bridge->_webdav_list(gone, QStringLiteral("/"));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().startsWith(QStringLiteral("WebDAV Bağlantı Hatası: "))) << refused.error().toStdString();
    EXPECT_FALSE(refused.error().contains(QStringLiteral("hidden-pass")));
}

TEST_F(WebdavRequests, FailuresBeforeSendingAndUnreadableAnswersRaise)
{
    for (const char* base : {"", "127.0.0.1:8080/dav", "ftp://127.0.0.1/dav", "webdav.example.org"}) {
        SCOPED_TRACE(base);
        MultiCloudTarget t{"i", "n", "webdav", base};
        EXPECT_THROW(bridge->_webdav_list(t, QStringLiteral("/")), vev::TargetClientError);
        EXPECT_THROW(bridge->_webdav_upload_file(t, local("x"), QStringLiteral("/")), vev::TargetClientError);
        EXPECT_THROW(bridge->_webdav_download_file(t, QStringLiteral("/a"), local("a")), vev::TargetClientError);
    }
    EXPECT_EQ(log().size(), 0u);

    for (const char* body : {"", "not xml at all", "<D:multistatus xmlns:D=\"DAV:\"><D:response>"}) {
        SCOPED_TRACE(body);
        server.clear_routes();
        answer_all("PROPFIND", FakeResponse::text(207, body, "application/xml"));
        EXPECT_THROW(bridge->_webdav_list(target, QStringLiteral("/")), vev::TargetClientError);
    }
}

TEST_F(WebdavRequests, UploadFolderRequestAndPut)
{
    answer_all("MKCOL", FakeResponse::text(405, "exists"));
    answer_all("PUT", FakeResponse::empty(201));
    const QString file = local(QStringLiteral("Yıllık rapor.pdf"));
    clients_test::write_text(file, "0123456789");
    struct Case {
        const char* remote_dir;
        std::vector<std::string> sent;  // "METHOD path"
    };
    const std::vector<Case> cases = {
        {"/", {"PUT /dav/Y%C4%B1ll%C4%B1k%20rapor.pdf"}},
        {"", {"PUT /dav/Y%C4%B1ll%C4%B1k%20rapor.pdf"}},
        {"///", {"PUT /dav/Y%C4%B1ll%C4%B1k%20rapor.pdf"}},
        {"/Belgeler/", {"MKCOL /dav/Belgeler", "PUT /dav/Belgeler/Y%C4%B1ll%C4%B1k%20rapor.pdf"}},
        {"a/b", {"MKCOL /dav/a/b", "PUT /dav/a/b/Y%C4%B1ll%C4%B1k%20rapor.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote_dir);
        server.clear_log();
        const vev::MessageResult r = bridge->_webdav_upload_file(target, file, QString::fromUtf8(c.remote_dir));
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_EQ(r.value(), QStringLiteral("'Yıllık rapor.pdf' WebDAV/Yandex hedefine yüklendi."));
        std::vector<std::string> sent;
        for (const auto& req : log())
            sent.push_back(req.method + " " + req.path);
        EXPECT_EQ(sent, c.sent);
        const FakeRequest put = log().back();
        EXPECT_EQ(put.header("Content-Length").value_or(""), "10");
        EXPECT_EQ(put.body, "0123456789");
        EXPECT_TRUE(put.header("Authorization").has_value());
    }

    // Odd characters in a name, and an empty file.
    const QString odd = local(QStringLiteral("a#b?c%d+e~f"));
    clients_test::write_text(odd, "");
    server.clear_log();
    ASSERT_TRUE(bridge->_webdav_upload_file(target, odd, QStringLiteral("/")).ok());
    EXPECT_EQ(log().back().path, "/dav/a%23b%3Fc%25d%2Be~f");
    EXPECT_EQ(log().back().header("Content-Length").value_or(""), "0");
    EXPECT_EQ(log().back().body_size, 0u);
}

TEST_F(WebdavRequests, UploadFailures)
{
    answer_all("MKCOL", FakeResponse::empty(201));
    const QString file = local(QStringLiteral("r.txt"));
    clients_test::write_text(file, "x");
    for (int status : {401, 301, 409, 507}) {
        SCOPED_TRACE(status);
        server.clear_routes();
        answer_all("PUT", status == 301 ? FakeResponse::redirect("/dav/other", 301) : FakeResponse::text(status, "no"));
        const vev::MessageResult r = bridge->_webdav_upload_file(target, file, QStringLiteral("/"));
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().startsWith(QStringLiteral("WebDAV yükleme hatası: HTTP ") + QString::number(status)))
            << r.error().toStdString();
    }

    // A missing local file: the folder request still goes out, then the error is raised and no PUT follows.
    server.clear_log();
    EXPECT_THROW(bridge->_webdav_upload_file(target, local("missing.txt"), QStringLiteral("/Yeni")),
                 vev::TargetClientError);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].method, "MKCOL");

    // A folder request without an answer: only waited for, then the PUT goes out.
    server.clear_routes();
    answer_all("PUT", FakeResponse::empty(204));
    server.add_fault(FaultRule{"MKCOL", "/dav/Kopuk", false, 1, -1, FakeFault::dropped()});
    EXPECT_TRUE(bridge->_webdav_upload_file(target, file, QStringLiteral("Kopuk")).ok());
}

TEST_F(WebdavRequests, DownloadKeepsEarlierFileUnlessComplete)
{
    const QString dest = local(QStringLiteral("derin/klasör/a.txt"));
    const QString folder = QFileInfo(dest).path();

    // Refused: nothing is made locally.
    server.add_route("GET", "/dav/docs/missing.txt", false, [](const FakeRequest&) { return FakeResponse::text(404, "no"); });
    vev::MessageResult r = bridge->_webdav_download_file(target, QStringLiteral("//docs/missing.txt"), dest);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().startsWith(QStringLiteral("WebDAV indirme hatası: HTTP 404"))) << r.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));

    // Complete: written through a temp file, folders made.
    server.add_route("GET", "/dav/docs/a.txt", false, [](const FakeRequest&) { return FakeResponse::text(200, "yeni içerik"); });
    r = bridge->_webdav_download_file(target, QStringLiteral("//docs/a.txt"), dest);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(r.value(), QStringLiteral("'a.txt' indirildi."));
    EXPECT_EQ(clients_test::read_all(dest), QByteArray("yeni içerik"));
    EXPECT_EQ(log().back().path, "/dav/docs/a.txt");

    // Cut short, refused, or a part where the whole was asked: the earlier file stays, no temp file.
    clients_test::write_text(dest, "önceki");
    server.add_fault(FaultRule{"GET", "/dav/docs/a.txt", false, 1, 1, FakeFault::cut_short()});
    r = bridge->_webdav_download_file(target, QStringLiteral("/docs/a.txt"), dest);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error().startsWith(QStringLiteral("WebDAV indirme hatası: "))) << r.error().toStdString();
    server.add_route("GET", "/dav/docs/part", false, [](const FakeRequest&) {
        FakeResponse p = FakeResponse::text(206, "yarı");
        p.headers.emplace_back("Content-Range", "bytes 0-3/8");
        return p;
    });
    EXPECT_FALSE(bridge->_webdav_download_file(target, QStringLiteral("/docs/part"), dest).ok());
    EXPECT_FALSE(bridge->_webdav_download_file(target, QStringLiteral("/docs/missing.txt"), dest).ok());
    EXPECT_EQ(clients_test::read_all(dest), QByteArray("önceki"));
    EXPECT_EQ(clients_test::part_files(folder), 0);

    // A redirect is followed for GET; a trailing slash stays in the address.
    server.add_route("GET", "/dav/moved", false, [this](const FakeRequest&) {
        return FakeResponse::redirect(server.origin() + "/dav/docs/a.txt");
    });
    EXPECT_TRUE(bridge->_webdav_download_file(target, QStringLiteral("moved"), local("m.txt")).ok());
    EXPECT_EQ(clients_test::read_all(local("m.txt")), QByteArray("yeni içerik"));
    server.clear_log();
    bridge->_webdav_download_file(target, QStringLiteral("/docs/"), local("d"));
    EXPECT_EQ(log().back().path, "/dav/docs/");
}

TEST_F(WebdavRequests, DownloadRefusesDestinationsThatLeaveTheirFolder)
{
    answer_all("GET", FakeResponse::text(200, "x"));
    for (const char* dest : {"sub/../../kaçak.txt", "./a/../b", "a/..", "a/."}) {
        SCOPED_TRACE(dest);
        const vev::MessageResult r = bridge->_webdav_download_file(target, QStringLiteral("/x"), local(dest));
        EXPECT_FALSE(r.ok());
    }
    EXPECT_EQ(log().size(), 0u);
}

}  // namespace
