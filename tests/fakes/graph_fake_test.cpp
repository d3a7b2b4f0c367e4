// The fake's own behaviour that later tests lean on: paging, per-request faults, the token
// endpoint's scripts and the bearer check.
#include "tests/fakes/fake_graph_server.h"

#include "cloud_engine/net/http_client.h"
#include "cloud_engine/net/url_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vev::fake {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test gets its own fixture and so its own running server: drive contents, faults and request
// counts never carry over between tests.
class GraphFakeTest : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }

    HttpResult graph_get(const std::string& endpoint, const std::string& token = "fake-access-token") {
        HttpRequest r;
        // Takes either a path below the Graph base or a full address, so that a next link can be
        // followed exactly as the server gave it.
        r.url = endpoint.rfind("http", 0) == 0 ? endpoint : server.graph_base() + endpoint;
        // An empty token leaves the header out altogether, which is a different case from sending
        // a wrong one.
        if (!token.empty()) r.headers = {{"Authorization", "Bearer " + token}};
        return HttpClient::perform(r);
    }

    // Goes to the server's origin and not to the Graph base, without a bearer token, because
    // sign-in requests come before any token exists.
    HttpResult post_form(const std::string& path, const QueryPairs& form) {
        HttpRequest r;
        r.method = "POST";
        r.url = server.origin() + path;
        r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        r.body = encode_form(form);
        return HttpClient::perform(r);
    }

    // Names of every child, following @odata.nextLink; records each link.
    std::vector<std::string> list_all(const std::string& first, std::vector<std::string>& links) {
        std::vector<std::string> names;
        std::string next = first;
        while (!next.empty()) {
            const HttpResult res = graph_get(next);
            // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used
            // in a function that returns the names.
            EXPECT_TRUE(res.ok()) << res.error.text;
            EXPECT_EQ(res.response.status, 200) << res.response.body;
            const auto page = nlohmann::ordered_json::parse(res.response.body);
            for (const auto& item : page["value"]) names.push_back(item["name"].get<std::string>());
            // The last page has no link, so the default empty text ends the loop.
            next = page.value("@odata.nextLink", "");
            if (!next.empty()) links.push_back(next);
            // Stops a server that keeps handing out links from hanging the test. links is appended
            // to and not cleared, so callers pass an empty vector.
            if (links.size() > 100) break;
        }
        return names;
    }

    FakeGraphServer server;
};

TEST_F(GraphFakeTest, PagesChildrenByRootPathAndIdAlike) {
    std::string folder_id;
    server.with_drive([&](FakeDriveTree& d) {
        d.add_many_files("/Belgeler/Yıllık", 7);
        d.add_folder("/Belgeler/Yıllık/Alt");
        // Looked up in a different letter case than it was created with, so this also relies on
        // the drive ignoring case.
        folder_id = d.find_by_path("/BELGELER/yıllık")->id;
        return 0;
    });
    // Eight children at three per page make pages of 3, 3 and 2, hence the two links expected
    // below.
    server.set_page_size(3);
    // "Alt" comes last because children are listed in the order they were added, not by name.
    const std::vector<std::string> expected = {"file_0000", "file_0001", "file_0002", "file_0003",
                                               "file_0004", "file_0005", "file_0006", "Alt"};
    // The same folder by its path, by its path in another letter case and by its id. %C4%B1 is the
    // UTF-8 form of the dotless ı. All ask for 500 items, yet the server's page size of 3 must
    // win.
    const std::string paths[] = {
        "/me/drive/root:/Belgeler/Y%C4%B1ll%C4%B1k:/children?$top=500&$expand=thumbnails",
        "/me/drive/root:/belgeler/Y%C4%B1LL%C4%B1K:/children?$top=500",
        "/me/drive/items/" + folder_id + "/children?$top=500&$expand=thumbnails",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        std::vector<std::string> links;
        EXPECT_EQ(list_all(path, links), expected) << server.dump_drive();
        // ASSERT, because links[0] and links[1] are read below.
        ASSERT_EQ(links.size(), 2u);
        for (const auto& link : links) {
            // A client sends its bearer token along with the next link, so the link must stay on
            // the Graph origin.
            EXPECT_TRUE(same_origin(link, server.origin())) << link;
            EXPECT_THAT(link, StartsWith(server.graph_base() + "/"));
        }
        EXPECT_NE(links[0], links[1]);
    }
    // The root has a single child, which fits one page, so no link may appear.
    std::vector<std::string> links;
    const auto root = list_all("/me/drive/root/children", links);
    EXPECT_EQ(root, std::vector<std::string>{"Belgeler"});
    EXPECT_TRUE(links.empty());

    const HttpResult missing = graph_get("/me/drive/root:/Yok:/children");
    EXPECT_EQ(missing.response.status, 404);
    EXPECT_THAT(missing.response.body, HasSubstr("itemNotFound"));
}

// Checks one item's metadata and then fetches its content through the download address found in
// it.
TEST_F(GraphFakeTest, ItemsCarryTheFieldsTheEngineParses) {
    server.with_drive([](FakeDriveTree& d) {
        d.add_file("/Foto/tatil.jpg", "jpegbytes", "2023-07-15T10:20:30Z");
        return 0;
    });
    const HttpResult res = graph_get("/me/drive/root:/Foto/tatil.jpg");
    ASSERT_EQ(res.response.status, 200) << res.response.body;
    const auto item = nlohmann::ordered_json::parse(res.response.body);
    EXPECT_EQ(item["name"], "tatil.jpg");
    // "jpegbytes" is nine bytes long; the size comes from the content given above.
    EXPECT_EQ(item["size"], 9);
    EXPECT_EQ(item["lastModifiedDateTime"], "2023-07-15T10:20:30Z");
    // No type was given when the file was added, so the drive has to supply this one itself.
    EXPECT_EQ(item["file"]["mimeType"], "image/jpeg");
    EXPECT_EQ(item["parentReference"]["path"], "/drive/root:/Foto");
    EXPECT_THAT(item["@microsoft.graph.downloadUrl"].get<std::string>(), StartsWith(server.second_origin() + "/download/"));
    // Sent without an Authorization header: the download address on the second port must work on
    // its own.
    HttpRequest download;
    download.url = item["@microsoft.graph.downloadUrl"];
    EXPECT_EQ(HttpClient::perform(download).response.body, "jpegbytes");
}

TEST_F(GraphFakeTest, FaultsHitTheNthMatchingRequestOnly) {
    // The two numbers are the first matching request to hit and how many to hit: here the second
    // one, once.
    server.add_fault(FaultRule{"GET", "/v1.0/me/drive", false, 2, 1, FakeFault::http(500)});
    // Hits matching requests 3 and 4. The empty method matches GET, and the true flag lets the
    // path match as a prefix, so "/root/children" is covered.
    server.add_fault(FaultRule{"", "/v1.0/me/drive/root", true, 3, 2, FakeFault::throttled(3)});
    std::vector<long> drive;
    for (int i = 0; i < 3; ++i) drive.push_back(graph_get("/me/drive").response.status);
    // These three requests do not advance the second rule, as their path is shorter than its
    // prefix. Otherwise the 429s below would come earlier.
    EXPECT_EQ(drive, (std::vector<long>{200, 500, 200}));
    std::vector<long> root;
    for (int i = 0; i < 5; ++i) root.push_back(graph_get("/me/drive/root/children").response.status);
    EXPECT_EQ(root, (std::vector<long>{200, 200, 429, 429, 200}));
    server.clear_faults();
    EXPECT_EQ(graph_get("/me/drive").response.status, 200);
    // 3 + 5 + 1 requests: those answered by a fault count as well.
    EXPECT_EQ(server.request_count(), 9u);
}

TEST_F(GraphFakeTest, GraphRefusesMissingOrUnknownBearerTokens) {
    EXPECT_EQ(graph_get("/me/drive", "").response.status, 401);
    const HttpResult wrong = graph_get("/me/drive", "eski-token");
    EXPECT_EQ(wrong.response.status, 401);
    const auto body = nlohmann::ordered_json::parse(wrong.response.body);
    EXPECT_EQ(body["error"]["code"], "InvalidAuthenticationToken");
    // The new token replaces the default one instead of joining it, so graph_get's default token
    // is refused from here on.
    server.set_valid_token("yeni-token");
    EXPECT_EQ(graph_get("/me/drive").response.status, 401);
    EXPECT_EQ(graph_get("/me/drive", "yeni-token").response.status, 200);
}

TEST_F(GraphFakeTest, TokenEndpointPlaysScriptsThenDefaults) {
    const std::string grant = "urn:ietf:params:oauth:grant-type:device_code";
    // Queues two answers for this grant type. They are used up in order, and the third poll falls
    // back to the default success with the access token set here.
    server.with_identity([&](FakeIdentity& id) {
        id.access_token = "yeni-erisim";
        id.script(grant, FakeTokenAnswer::oauth_error("authorization_pending"));
        id.script(grant, FakeTokenAnswer::oauth_error("slow_down"));
        return 0;
    });
    const QueryPairs poll = {{"grant_type", grant}, {"client_id", "istemci"}, {"device_code", "fake-device-code"}};
    std::vector<std::string> errors;
    for (int i = 0; i < 3; ++i) {
        const HttpResult res = post_form("/common/oauth2/v2.0/token", poll);
        ASSERT_TRUE(res.ok());
        const auto body = nlohmann::ordered_json::parse(res.response.body);
        // Errors and the final token go into one list, so a single comparison checks both the
        // answers and their order.
        errors.push_back(res.response.status == 200 ? body["access_token"].get<std::string>() : body["error"].get<std::string>());
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"authorization_pending", "slow_down", "yeni-erisim"}));
    EXPECT_EQ(graph_get("/me/drive", "yeni-erisim").response.status, 200);  // issued tokens work

    // Nothing is scripted for this grant, so this is the default answer to an unknown refresh
    // token.
    const HttpResult bad = post_form("/common/oauth2/v2.0/token", {{"grant_type", "refresh_token"}, {"refresh_token", "x"}});
    EXPECT_EQ(bad.response.status, 400);
    EXPECT_THAT(bad.response.body, HasSubstr("invalid_grant"));
    server.with_identity([&](FakeIdentity& id) {
        // Each token request is counted under its grant type, whether it was answered with an
        // error or a token.
        EXPECT_EQ(id.count(grant), 3);
        EXPECT_EQ(id.count("refresh_token"), 1);
        EXPECT_EQ(id.token_forms.at(0), poll);  // fields decoded, in order
        return 0;
    });

    const HttpResult dc = post_form("/common/oauth2/v2.0/devicecode", {{"client_id", "istemci"}, {"scope", "a b"}});
    const auto answer = nlohmann::ordered_json::parse(dc.response.body);
    EXPECT_EQ(answer["device_code"], "fake-device-code");
    EXPECT_EQ(answer["interval"], 5);
}

// The redirect is checked as an answer and never followed, so nothing has to listen on port 53682.
TEST_F(GraphFakeTest, AuthorizeRedirectsWithCodeOrError) {
    HttpRequest r;
    // The state contains a space on purpose: it is sent as "durum+1" and must come back encoded
    // again, or the redirect address would be broken.
    r.url = server.origin() + "/common/oauth2/v2.0/authorize?client_id=c&redirect_uri=" +
            quote_plus("http://localhost:53682/") + "&state=" + quote_plus("durum 1");
    const HttpResult ok = HttpClient::perform(r);
    EXPECT_EQ(ok.response.status, 302);
    EXPECT_EQ(ok.response.headers.value("Location"), "http://localhost:53682/?code=fake-auth-code&state=durum+1");
    server.with_identity([](FakeIdentity& id) {
        id.authorize_error = "access_denied";
        return 0;
    });
    // A missing Location header becomes an empty text, which then fails the checks below with a
    // readable message.
    const auto denied = HttpClient::perform(r).response.headers.value("Location").value_or("");
    EXPECT_THAT(denied, StartsWith("http://localhost:53682/?error=access_denied&error_description="));
    EXPECT_THAT(denied, HasSubstr("&state=durum+1"));
}

// Covers both ways a connection can hold up a stop: one left idle after its answer and one still
// waiting for a delayed answer.
TEST_F(GraphFakeTest, StopsWhileConnectionsIdleOrStall) {
    // Only the second request is delayed, by 60000 ms, so the first below still gets a normal
    // answer.
    server.add_fault(FaultRule{"", "/v1.0/me/drive", false, 2, 1, FakeFault::delayed(60000)});
    EXPECT_EQ(graph_get("/me/drive").response.status, 200);  // leaves a kept-alive connection open
    // Runs on its own thread because the call blocks until the server stops or the 30 second
    // timeout passes. Its result is ignored, since the stop may cut the connection.
    std::thread stalled([this] {
        HttpRequest r;
        r.url = server.graph_base() + "/me/drive";
        r.headers = {{"Authorization", "Bearer fake-access-token"}};
        r.timeout_sec = 30;
        (void)HttpClient::perform(r);
    });
    while (server.request_count() < 2) std::this_thread::yield();
    server.stop();  // must not wait for the minute-long delay
    // Joined before the test ends, because the thread uses the fixture's server and destroying a
    // joinable std::thread ends the program.
    stalled.join();
    SUCCEED();
}

}  // namespace
}  // namespace vev::fake
