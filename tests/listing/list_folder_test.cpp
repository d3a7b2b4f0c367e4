// Folder listing: the children address, answer shapes, sorting, paging over many pages, a failing
// page, next-page links that repeat or leave Graph, awkward names, and one connection for all pages.
#include "tests/listing/listing_test_support_p.h"

#include "cloud_engine/core/number_format.h"
#include "cloud_engine/drive/drive_item_parser.h"

#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <set>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;
using vev::CloudItem;
using vev::fake::FakeDriveTree;
using vev::fake::FakeFault;
using vev::fake::FakeRequest;
using vev::fake::FakeResponse;
using vev::fake::FaultRule;
using vev_test::Json;
using vev_test::str;

// Drives list_folder against the fake server and checks three things: which addresses are asked
// for, what records come out and in what order, and how a listing ends when a page goes wrong.
// Some tests fill the fake's drive and let it do the paging; others plant hand-made pages with
// add_route to get shapes and links the drive would not produce. Outcomes come in three kinds: a
// list, a failed result whose value is empty, and a DriveItemError thrown for JSON of the wrong
// shape. This query belongs to the first request; later pages use the server's link as it stands.
const char* const kChildren = "/children?$top=500&$expand=thumbnails";

// Signed-in fixture with helpers for planted pages and for reading names back. Routes and faults
// pile up on the server, so table tests clear them at the start of each row.
class ListFolder : public vev_test::SignedInOnFake {
protected:
    // Answers every GET of `path` (percent-encoded, as sent) with `page`.
    void serve_page(const std::string& path, const Json& page)
    {
        // The page is captured by value because the handler is called after this method has
        // returned.
        server->add_route("GET", path, false, [page](const FakeRequest&) { return FakeResponse::json(200, page); });
    }

    // Keeps the order of the listing, so a comparison of names checks the sorting too.
    std::vector<std::string> names(const std::vector<CloudItem>& items)
    {
        std::vector<std::string> out;
        for (const auto& item : items)
            out.push_back(str(item.name));
        return out;
    }
};

// "" and "/" both mean the root, whose address has no colon form. A trailing slash is dropped from
// the address and from the paths alike: "/Belgeler/" gives "/Belgeler/2024", not
// "/Belgeler//2024".
TEST_F(ListFolder, AsksForTheChildrenAddressAndBuildsPathsFromTheFolderAsPassed)
{
    server->with_drive([](FakeDriveTree& d) {
        d.add_file("/kök.txt", "x");
        d.add_file("/Belgeler/rapor.pdf", "pdf");
        d.add_folder("/Belgeler/2024");
        return 0;
    });
    struct Case {
        std::string remote_path;
        std::string target;
        std::vector<std::string> paths;
    } cases[] = {
        {"/", std::string("/v1.0/me/drive/root") + kChildren, {"/Belgeler", "/kök.txt"}},
        {"", std::string("/v1.0/me/drive/root") + kChildren, {"/Belgeler", "/kök.txt"}},
        {"/Belgeler", std::string("/v1.0/me/drive/root:/Belgeler:") + kChildren, {"/Belgeler/2024", "/Belgeler/rapor.pdf"}},
        {"/Belgeler/", std::string("/v1.0/me/drive/root:/Belgeler:") + kChildren, {"/Belgeler/2024", "/Belgeler/rapor.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote_path);
        // Each row counts its own requests, and exactly one is expected, as these folders fit in
        // one page.
        server->clear_log();
        const auto result = engine->list_folder(QString::fromStdString(c.remote_path));
        ASSERT_TRUE(result.ok()) << str(result.error());
        std::vector<std::string> paths;
        for (const auto& item : result.value())
            paths.push_back(str(item.path));
        EXPECT_EQ(paths, c.paths);
        const auto sent = graph_requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].target, c.target);
        EXPECT_EQ(sent[0].method, "GET");
    }
}

// One planted page with a full photo, an item with nearly nothing and a folder. It checks every
// member of the records at once, so a new member of CloudItem that the parser fills has to be
// added to the wanted records too.
TEST_F(ListFolder, DriveItemShapesBecomeRecords)
{
    const std::string path = "/v1.0/me/drive/root:/Medya:/children";
    // The image member is empty while video has the measures, so width and height must come from
    // the latter. The size 2048.9 is cut to 2048, not rounded up to 2049.
    const Json photo = Json::parse(R"({
        "id": "P!1", "name": "tatil.JPG", "size": 2048.9, "webUrl": "https://onedrive.example/p1",
        "lastModifiedDateTime": "2024-05-01T12:34:56.123Z",
        "@microsoft.graph.downloadUrl": "https://dl.example/p1?tempauth=x",
        "file": {"mimeType": "image/jpeg"},
        "image": {}, "video": {"width": 1920, "height": 1080, "duration": 5000},
        "thumbnails": [{"small": {"url": "https://t.example/s"}, "large": {"url": "https://t.example/l"}}]})");
    const Json folder = Json::parse(R"({"id": "F!2", "name": "Alt", "folder": {"childCount": 3}})");
    // Neither file nor folder is given: the item counts as a file, and an empty thumbnail list
    // leaves both picture addresses unset.
    const Json bare = Json::parse(R"({"id": "B!3", "name": "yalın", "thumbnails": []})");
    // The folder is put last to show that it is moved to the front. A null next link means there
    // are no more pages.
    serve_page(path, Json{{"value", Json::array({photo, bare, folder})}, {"@odata.nextLink", nullptr}});

    const auto result = engine->list_folder(QStringLiteral("/Medya/"));
    ASSERT_TRUE(result.ok()) << str(result.error());
    ASSERT_EQ(result.value().size(), 3u);

    CloudItem want_folder{.id = "F!2", .name = "Alt", .path = "/Medya/Alt", .is_folder = true};
    want_folder.category = QStringLiteral("Klasör");
    want_folder.child_count = 3;
    CloudItem want_photo{.id = "P!1", .name = "tatil.JPG", .path = "/Medya/tatil.JPG", .is_folder = false};
    want_photo.size = 2048;
    want_photo.modified_str = QStringLiteral("2024-05-01 12:34");
    // 2024-05-01T12:34:56.123Z in seconds since 1970, fraction kept. The text form above it stops
    // at the minute.
    want_photo.modified_ts = 1714566896.123;
    want_photo.category = QStringLiteral("Fotoğraf");
    want_photo.mime_type = QStringLiteral("image/jpeg");
    want_photo.download_url = QStringLiteral("https://dl.example/p1?tempauth=x");
    want_photo.web_url = QStringLiteral("https://onedrive.example/p1");
    want_photo.thumb_small_url = QStringLiteral("https://t.example/s");
    want_photo.thumb_large_url = QStringLiteral("https://t.example/l");
    want_photo.width = 1920;
    want_photo.height = 1080;
    want_photo.duration_ms = 5000;
    CloudItem want_bare{.id = "B!3", .name = "yalın", .path = "/Medya/yalın", .is_folder = false};

    const auto& got = result.value();
    EXPECT_EQ(got[0], want_folder);
    CloudItem photo_got = got[1];
    // The time is a double with a fraction, so it is compared within a millisecond. It is then
    // overwritten with the wanted value, so that the exact comparison of the whole record does not
    // trip over it.
    EXPECT_NEAR(photo_got.modified_ts, want_photo.modified_ts, 1e-3);
    photo_got.modified_ts = want_photo.modified_ts;
    EXPECT_EQ(photo_got, want_photo);
    EXPECT_EQ(got[2], want_bare);
}

// Draws the line between an empty folder and a broken answer. A value that is missing or null
// lists nothing; a value, element, member or next link of the wrong kind throws, even when other
// elements on the page were good.
TEST_F(ListFolder, AnswerShapes)
{
    const std::string path = "/v1.0/me/drive/root:/Kutu:/children";
    const Json one = Json{{"id", "A!1"}, {"name", "a.txt"}};
    struct Case {
        const char* what;
        Json page;
        // Not looked at when throws is set; those rows put 0.
        std::size_t records;  // when it parses
        bool throws;
    } cases[] = {
        {"no value member", Json{{"@odata.context", "x"}}, 0, false},
        {"value null", Json{{"value", nullptr}}, 0, false},
        {"empty next link", Json{{"value", Json::array({one})}, {"@odata.nextLink", ""}}, 1, false},
        {"value not a list", Json{{"value", Json::object()}}, 0, true},
        {"element not an object", Json{{"value", Json::array({one, 5})}}, 0, true},
        {"member of the wrong kind", Json{{"value", Json::array({Json{{"id", "A!2"}, {"size", "12"}}})}}, 0, true},
        {"next link not a text", Json{{"value", Json::array({one})}, {"@odata.nextLink", 7}}, 0, true},
        {"answer a list", Json::array({one}), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one address, so the page of the row before has to go first.
        server->clear_routes();
        serve_page(path, c.page);
        if (c.throws) {
            EXPECT_THROW(engine->list_folder(QStringLiteral("/Kutu")), vev::DriveItemError);
            // The call threw, so there is no result to look at.
            continue;
        }
        const auto result = engine->list_folder(QStringLiteral("/Kutu"));
        ASSERT_TRUE(result.ok()) << str(result.error());
        EXPECT_EQ(result.value().size(), c.records);
    }
}

// Lower-casing puts "arşiv" before "Resimler" and "A.txt" before "b.txt" before "Zeta". There is
// no language-aware collation: 'ç' is U+00E7, above 'z' at U+007A, so "çizim.png" comes after
// "Zeta".
TEST_F(ListFolder, FoldersFirstThenLowerCasedNamesByCodePoint)
{
    server->with_drive([](FakeDriveTree& d) {
        for (const char* name : {"b.txt", "Zeta", "A.txt", "çizim.png"})
            d.add_file(std::string("/") + name, "x");
        d.add_folder("/Resimler");
        d.add_folder("/arşiv");
        return 0;
    });
    const auto result = engine->list_folder();
    ASSERT_TRUE(result.ok()) << str(result.error());
    EXPECT_THAT(names(result.value()), ElementsAre("arşiv", "Resimler", "A.txt", "b.txt", "Zeta", "çizim.png"));
}

// 1199 files and one folder make 1200 items, which at 500 a page is 500 + 500 + 200: three
// requests, the later two with skiptoken 500 and 1000.
TEST_F(ListFolder, ThousandTwoHundredItemsOverThreePagesFollowTheLinksAsReceived)
{
    server->with_drive([](FakeDriveTree& d) {
        d.add_many_files("/Büyük", 1199, "f_");
        d.add_folder("/Büyük/Son Klasör");
        return 0;
    });
    const auto result = engine->list_folder(QStringLiteral("/Büyük"));
    ASSERT_TRUE(result.ok()) << str(result.error());

    const auto& items = result.value();
    ASSERT_EQ(items.size(), 1200u);
    // The folder was added last but leads the list: sorting works on the joined pages, not page by
    // page.
    EXPECT_EQ(str(items.front().name), "Son Klasör");
    EXPECT_EQ(str(items[1].name), "f_0000");
    EXPECT_EQ(str(items.back().name), "f_1198");
    EXPECT_EQ(str(items.back().path), "/Büyük/f_1198");

    const auto sent = graph_requests();
    ASSERT_EQ(sent.size(), 3u);
    // The first address is built from the path, with each UTF-8 byte of 'ü' encoded: %C3%BC.
    EXPECT_EQ(sent[0].target, std::string("/v1.0/me/drive/root:/B%C3%BCy%C3%BCk:") + kChildren);
    const std::string folder_id = id_of("/Büyük");
    // The fake's next-page links, byte for byte: items address, $top, $expand and $skiptoken.
    EXPECT_EQ(sent[1].target, "/v1.0/me/drive/items/" + folder_id + "/children?$top=500&$expand=thumbnails&$skiptoken=500");
    EXPECT_EQ(sent[2].target, "/v1.0/me/drive/items/" + folder_id + "/children?$top=500&$expand=thumbnails&$skiptoken=1000");
}

// 30 files at 10 a page make three pages, with the second at skiptoken=10 and the third at
// skiptoken=20. The first page arrives whole, and the test shows that its ten records are not
// handed out as a partial list.
TEST_F(ListFolder, FailureOnPageTwoDropsWhatWasRead)
{
    server->with_drive([](FakeDriveTree& d) {
        d.add_many_files("/Yarım", 30);
        return 0;
    });
    server->set_page_size(10);
    const std::string folder_id = id_of("/Yarım");
    struct Case {
        const char* what;
        FakeFault fault;
        // Answers with an error status and broken connections have different openings; the
        // throttled answer counts as an ordinary status error and ends the listing.
        std::string text_start;
    } cases[] = {
        {"server error", FakeFault::http(500), "Graph API Hatası (500): "},
        {"throttled", FakeFault::throttled(3), "Graph API Hatası (429): "},
        {"dropped", FakeFault::dropped(), "Ağ Bağlantı Hatası: "},
        {"cut short", FakeFault::cut_short(), "Ağ Bağlantı Hatası: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise the rule of the row before would still match the same address and could answer
        // in place of this one.
        server->clear_faults();
        server->clear_log();
        FaultRule rule;
        rule.method = "GET";
        // Just the next-page links use the items address. The first request goes by path, so this
        // rule leaves it alone.
        rule.path = "/v1.0/me/drive/items/" + folder_id + "/children";
        rule.fault = c.fault;  // every attempt: the client may retry a dead kept-alive connection once
        server->add_fault(rule);

        const auto result = engine->list_folder(QStringLiteral("/Yarım"));
        ASSERT_FALSE(result.ok());
        EXPECT_THAT(str(result.error()), StartsWith(c.text_start));
        // value() may be read on a failed result and has to be empty, so a caller that ignores the
        // failure does not see half a folder.
        EXPECT_TRUE(result.value().empty());
        // The first page was read, the second failed, the third was never asked for.
        const auto sent = graph_requests();
        // At least two, not exactly two, because a dropped page may be asked for once more.
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[0].path, "/v1.0/me/drive/root:/Yar%C4%B1m:/children");
        for (const auto& r : sent)
            EXPECT_EQ(r.query.find("skiptoken=20"), std::string::npos) << r.target;
    }
}

// A next link is an address chosen by the server, and the request for it would carry the user's
// token. The listing therefore follows a link only below the Graph root and only if it has not
// been asked for yet; anything else ends it with one of two fixed texts.
TEST_F(ListFolder, NextLinksThatRepeatOrLeaveGraphEndTheListing)
{
    const std::string first = "/v1.0/me/drive/root:/D%C3%B6ng%C3%BC:/children";
    const std::string graph = server->graph_base();
    // The one good link of the table; it leads to the second route planted below.
    const std::string page2 = graph + "/me/drive/items/L!1/children?$skiptoken=2";
    const std::string foreign_text =
        "Ağ Bağlantı Hatası: Sonraki sayfa adresi Microsoft Graph kökünün dışında; istek gönderilmedi.";
    const std::string repeat_text =
        "Ağ Bağlantı Hatası: Sunucu aynı sayfa bağlantısını yineledi; listeleme durduruldu.";
    const Json item1 = Json{{"id", "L!a"}, {"name", "a"}};
    const Json item2 = Json{{"id", "L!b"}, {"name", "b"}};
    struct Case {
        const char* what;
        // When this link is refused, page two is not reached and link_on_page2 does not matter;
        // those rows leave it empty.
        std::string link_on_page1;
        std::string link_on_page2;
        std::string text;
        // Pages actually fetched: 1 when the link on page one is refused, 2 when it is the one on
        // page two. The refused link itself adds nothing.
        std::size_t requests;
    } cases[] = {
        {"page two links to itself", page2, page2, repeat_text, 2},
        {"page one links back to the first address", server->origin() + "/v1.0/me/drive/root:/D%C3%B6ng%C3%BC:" + kChildren, "", repeat_text, 1},
        {"another port", server->second_origin() + "/v1.0/me/drive/items/L!1/children", "", foreign_text, 1},
        {"another host", "http://localhost:" + vev::format_integer(server->port()) + "/v1.0/x", "", foreign_text, 1},
        {"another scheme", "https://127.0.0.1:" + vev::format_integer(server->port()) + "/v1.0/x", "", foreign_text, 1},
        {"an upper-case scheme", "HTTP://127.0.0.1:" + vev::format_integer(server->port()) + "/v1.0/x", "", foreign_text, 1},
        {"a relative link", "/me/drive/items/L!1/children?$skiptoken=2", "", foreign_text, 1},
        {"page two links to a foreign host", page2, "http://evil.example/v1.0/x", foreign_text, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->clear_routes();
        server->clear_log();
        serve_page(first, Json{{"value", Json::array({item1})}, {"@odata.nextLink", c.link_on_page1}});
        // Page two stops linking after a few rounds, so a listing that follows a repeat fails instead of hanging.
        const Json page2_answer = Json{{"value", Json::array({item2})}, {"@odata.nextLink", c.link_on_page2}};
        // Shared, so that the count carries on even when the server keeps or calls a copy of the
        // handler.
        auto rounds = std::make_shared<int>(0);
        server->add_route("GET", "/v1.0/me/drive/items/L!1/children", false, [page2_answer, rounds](const FakeRequest&) {
            Json answer = page2_answer;
            // Five answers keep their link and the sixth drops it. A correct listing asks for this
            // page once at most.
            if (++*rounds > 5)
                answer.erase("@odata.nextLink");
            return FakeResponse::json(200, answer);
        });

        const auto result = engine->list_folder(QStringLiteral("/Döngü"));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(str(result.error()), c.text);
        // The error text alone would not show that the refused address was left alone; the count
        // does.
        EXPECT_EQ(graph_requests().size(), c.requests);
        // Nothing, and above all no bearer token, went anywhere but the Graph port.
        for (const auto& r : server->requests())
            EXPECT_EQ(r.listener, 0) << r.target;
    }
}

// The next page is asked for while a page is still being read: what the listing gives back is still
// what the pages say, in their order, also when the page read last turns out wrong or the page asked
// for ahead fails.
TEST_F(ListFolder, PagesAskedForAheadChangeNoOutcome)
{
    // The folder "/Önden", with 'Ö' as its two UTF-8 bytes %C3%96.
    const std::string first = "/v1.0/me/drive/root:/%C3%96nden:/children";
    const std::string graph = server->graph_base();
    const std::string page2 = graph + "/me/drive/items/O!1/children?$skiptoken=2";
    const std::string good = R"({"id": "O!a", "name": "a"})";
    // The size is a text, which the parser refuses, so a page with this record makes the listing
    // throw.
    const std::string wrong = R"({"id": "O!w", "size": "12"})";
    // Pages are kept as raw text, not as Json, because the rows depend on the order of members and
    // on the same member appearing twice, which a parsed object would not keep.
    struct Case {
        const char* what;
        std::string page1;
        int page2_status;
        std::string page2;
        // Order matters here: "a" comes from page one and "b" from page two.
        std::vector<std::string> names;  // empty: the listing fails
        bool throws;
        // Where the link stands before value, page two can be asked for before the records of page
        // one are read; a wrong record must still throw. Where the link appears twice, the last
        // one decides: null after a good link ends the list at "a", and a good link after a
        // foreign one is followed to "a", "b".
        std::string text;
    } cases[] = {
        {"two good pages", R"({"value": [)" + good + R"(], "@odata.nextLink": ")" + page2 + R"("})", 200,
         R"({"value": [{"id": "O!b", "name": "b"}]})", {"a", "b"}, false, ""},
        {"page one wrong after its link", R"({"@odata.nextLink": ")" + page2 + R"(", "value": [)" + wrong + "]}", 200,
         R"({"value": []})", {}, true, ""},
        {"page two wrong", R"({"value": [)" + good + R"(], "@odata.nextLink": ")" + page2 + R"("})", 200,
         R"({"value": [)" + wrong + "]}", {}, true, ""},
        {"page two fails", R"({"value": [)" + good + R"(], "@odata.nextLink": ")" + page2 + R"("})", 500,
         R"({"error": {"code": "x", "message": "y"}})", {}, false, "Graph API Hatası (500): "},
        {"the last of two links ends it", R"({"@odata.nextLink": ")" + page2 + R"(", "value": [)" + good +
         R"(], "@odata.nextLink": null})", 200, R"({"value": [{"id": "O!b", "name": "b"}]})", {"a"}, false, ""},
        {"the last of two links is followed", R"({"@odata.nextLink": "http://evil.example/x", "value": [)" + good +
         R"(], "@odata.nextLink": ")" + page2 + R"("})", 200, R"({"value": [{"id": "O!b", "name": "b"}]})", {"a", "b"},
         false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->clear_routes();
        server->clear_log();
        // Copies for the handlers to hold, as the routes stay on the server beyond this pass of
        // the loop.
        const std::string page1 = c.page1;
        server->add_route("GET", first, false, [page1](const FakeRequest&) {
            return FakeResponse::text(200, page1, "application/json");
        });
        const std::string body2 = c.page2;
        const int status2 = c.page2_status;
        server->add_route("GET", "/v1.0/me/drive/items/O!1/children", false, [body2, status2](const FakeRequest&) {
            return FakeResponse::text(status2, body2, "application/json");
        });
        if (c.throws) {
            EXPECT_THROW(engine->list_folder(QStringLiteral("/Önden")), vev::DriveItemError);
            // For these rows the exception is the whole outcome, so the checks of the result below
            // are skipped.
            continue;
        }
        const auto result = engine->list_folder(QStringLiteral("/Önden"));
        // An empty names list marks a failing row, not an empty folder; a row for an empty folder
        // would need a flag of its own.
        if (c.names.empty()) {
            ASSERT_FALSE(result.ok());
            EXPECT_THAT(str(result.error()), StartsWith(c.text));
            EXPECT_TRUE(result.value().empty());
        } else {
            ASSERT_TRUE(result.ok()) << str(result.error());
            EXPECT_EQ(names(result.value()), c.names);
        }
        for (const auto& r : server->requests())
            EXPECT_EQ(r.listener, 0) << r.target;
    }
}

// A server whose every page links to a fresh next page would grow the list without bound: the
// listing stops at its page limit, keeps nothing and says why.
TEST_F(ListFolder, EverNewNextLinksStopAtThePageLimit)
{
    const std::string graph = server->graph_base();
    // Counts the answers of the second route. It is shared with the handler and atomic, so it
    // stays correct if the server answers from another thread.
    auto served = std::make_shared<std::atomic<int>>(0);
    server->add_route("GET", "/v1.0/me/drive/root:/Sonsuz:/children", false, [graph, served](const FakeRequest&) {
        return FakeResponse::json(200, Json{{"value", Json::array({Json{{"id", "S!0"}, {"name", "s0"}}})},
                                            {"@odata.nextLink", graph + "/me/drive/items/S!1/children?$skiptoken=1"}});
    });
    server->add_route("GET", "/v1.0/me/drive/items/S!1/children", false, [graph, served](const FakeRequest& r) {
        // The first answer has n = 1 and links to skiptoken=2, the next to 3, and so on. No link
        // comes twice, so the check for repeated links cannot end this listing and the page limit
        // has to.
        const int n = ++*served;
        return FakeResponse::json(200, Json{{"value", Json::array({Json{{"id", "S!x"}, {"name", r.query}}})},
                                            {"@odata.nextLink", graph + "/me/drive/items/S!1/children?$skiptoken=" +
                                                                    std::to_string(n + 1)}});
    });

    const auto result = engine->list_folder(QStringLiteral("/Sonsuz"));

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(str(result.error()),
              "Ağ Bağlantı Hatası: Klasör listesi sayfa sınırını aştı; sunucu bitmeyen sayfa bağlantıları gönderiyor.");
    // One page from the first route and 4999 from the second. The link on the 5000th page is not
    // followed, and the records read so far are dropped.
    EXPECT_EQ(graph_requests().size(), 5000u);
}

// The slash between segments stays, while '?', '=', '&', ';', '#', '%' and spaces inside a segment
// are encoded; leading and trailing spaces are kept, not trimmed. The dots of ".." are encoded as
// well, so that the segment is sent as a name and not as a step upwards.
TEST_F(ListFolder, AwkwardNamesAreEncodedPerSegment)
{
    struct Case {
        std::string folder;
        std::string encoded;
    } cases[] = {
        {"/Ara #1", "/Ara%20%231"},
        {"/100% İçerik", "/100%25%20%C4%B0%C3%A7erik"},
        {"/a?b=c&d/e;f", "/a%3Fb%3Dc%26d/e%3Bf"},
        {"/İzmir/ boşluklu  ", "/%C4%B0zmir/%20bo%C5%9Fluklu%20%20"},
        {"/../gizli", "/%2E%2E/gizli"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        server->with_drive([&](FakeDriveTree& d) {
            // Replaces the whole drive, so that nothing from the row before or from the built-in
            // content is left.
            d = FakeDriveTree();
            d.add_file(c.folder + "/iç #dosya%.txt", "x");
            // A decoy: if "/../gizli" were shortened to "/gizli", the listing would return this
            // file and the name check below would fail.
            d.add_file("/gizli/sır.txt", "no");
            return 0;
        });
        server->clear_log();
        const auto result = engine->list_folder(QString::fromStdString(c.folder));
        ASSERT_TRUE(result.ok()) << str(result.error());
        const auto sent = graph_requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].target, "/v1.0/me/drive/root:" + c.encoded + ":" + kChildren);
        ASSERT_EQ(result.value().size(), 1u);
        EXPECT_EQ(str(result.value()[0].name), "iç #dosya%.txt");
        // The path is built from the folder as passed, not from its encoded form.
        EXPECT_EQ(str(result.value()[0].path), c.folder + "/iç #dosya%.txt");
    }
}

// The session is checked before an address is asked for, so a signed-out listing fails without
// touching the server, as the count of zero shows.
TEST_F(ListFolder, SignedOutSendsNothing)
{
    engine->logout();
    server->clear_log();
    const auto result = engine->list_folder();
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(str(result.error()), StartsWith("Oturum açılmamış."));
    EXPECT_EQ(server->request_count(), 0u);
}

// 10000 files at 500 a page take 20 requests. The test holds the client to one connection for all
// of them, where a new one per page would cost a handshake each time.
TEST_F(ListFolder, TenThousandItemsReuseOneConnection)
{
    server->with_drive([](FakeDriveTree& d) {
        d.add_many_files("/On Bin", 10000);
        return 0;
    });
    const auto result = engine->list_folder(QStringLiteral("/On Bin"));
    ASSERT_TRUE(result.ok()) << str(result.error());
    ASSERT_EQ(result.value().size(), 10000u);
    EXPECT_EQ(str(result.value()[9999].name), "file_9999");

    const auto sent = graph_requests();
    EXPECT_EQ(sent.size(), 20u);
    // A set keeps equal ids once, so its size is the number of different connections used.
    std::set<std::uint64_t> connections;
    for (const auto& r : sent)
        connections.insert(r.connection_id);
    EXPECT_EQ(connections.size(), 1u);
}

}  // namespace
