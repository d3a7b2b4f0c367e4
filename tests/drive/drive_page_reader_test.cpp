// The streamed page reader against the whole-page parse it replaces: a tree of the page, each element
// read by parse_drive_item, then the page's own rules. Every page here must come out the same way,
// items, next link, unreadable pages and the text of the first shape error alike.
#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/drive/drive_item_parser.h"
#include "cloud_engine/drive/drive_page_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vev {
namespace {

using Json = nlohmann::ordered_json;

struct Outcome {
    bool readable = false;
    std::vector<CloudItem> items;
    QString next_link;
    std::optional<std::string> error;
};

const Json* present(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

Outcome whole_page(const std::string& body, const QString& parent)
{
    Outcome out;
    try {
        Json page = Json::object();
        if (!body.empty()) {
            std::optional<Json> parsed = parse_json_strict(body);
            if (!parsed)
                return out;
            page = std::move(*parsed);
        }
        out.readable = true;
        if (!page.is_object())
            throw DriveItemError("Geçersiz liste yanıtı");
        if (const Json* values = present(page, "value")) {
            if (!values->is_array())
                throw DriveItemError("Geçersiz sayfa alanı: value");
            for (const Json& element : *values)
                out.items.push_back(parse_drive_item(element, parent));
        }
        if (const Json* link = present(page, "@odata.nextLink")) {
            if (!link->is_string())
                throw DriveItemError("Geçersiz sayfa alanı: @odata.nextLink");
            out.next_link = QString::fromStdString(link->get<std::string>());
        }
    } catch (const DriveItemError& e) {
        out.items.clear();
        out.error = e.what();
    }
    return out;
}

Outcome streamed(const std::string& body, const QString& parent)
{
    Outcome out;
    try {
        const DrivePage page = read_drive_page(body, parent, out.items);
        out.readable = page.readable;
        out.next_link = page.next_link;
    } catch (const DriveItemError& e) {
        out.readable = true;
        out.error = e.what();
    }
    return out;
}

void expect_same(const std::string& body, const QString& parent = QStringLiteral("/Klasör"))
{
    SCOPED_TRACE(body.size() > 400 ? body.substr(0, 400) + "…" : body);
    const Outcome want = whole_page(body, parent);
    const Outcome got = streamed(body, parent);
    EXPECT_EQ(got.readable, want.readable);
    EXPECT_EQ(got.error, want.error);
    EXPECT_EQ(got.next_link, want.next_link);
    ASSERT_EQ(got.items.size(), want.items.size());
    for (std::size_t i = 0; i < want.items.size(); ++i)
        EXPECT_EQ(got.items[i], want.items[i]) << "item " << i;
}

std::string page_of(const std::string& item) { return R"({"value": [)" + item + "]}"; }

const char* const kFullItem = R"({
    "@microsoft.graph.downloadUrl": "https://dl.example/x?tempauth=abc",
    "createdBy": {"user": {"displayName": "Ayşe"}},
    "id": "D4648F06C91D9D3D!54927",
    "lastModifiedDateTime": "2024-05-01T12:34:56.123+03:00",
    "name": "Tatil Fotoğrafı.JPG",
    "parentReference": {"path": "/drive/root:/Resimler", "driveId": "x"},
    "size": 2457600,
    "webUrl": "https://onedrive.example/redir?resid=D4648F06C91D9D3D!54927",
    "file": {"mimeType": "image/jpeg", "hashes": {"sha1Hash": "AB", "quickXorHash": "q"}},
    "image": {"height": 3000, "width": 4000},
    "photo": {"takenDateTime": "2024-04-30T07:00:00Z", "cameraMake": "X"},
    "video": {"duration": 61000.7, "bitrate": 5},
    "thumbnails": [{"id": "0",
                    "large": {"height": 600, "url": "https://t/large", "width": 800},
                    "medium": {"height": 132, "url": "https://t/medium", "width": 176},
                    "small": {"height": 72, "url": "https://t/small", "width": 96}},
                   {"id": "1", "large": {"url": "https://t/other"}}]
})";

TEST(DrivePageReader, ItemShapesReadAsTheWholePageParseReadsThem)
{
    const std::vector<std::string> items = {
        kFullItem,
        R"({})",
        R"({"id": null, "name": null, "size": null, "file": null, "thumbnails": null, "image": null})",
        R"({"name": "a", "folder": {"childCount": 3, "view": {"sortBy": "name"}}})",
        R"({"name": "a", "folder": null})",
        R"({"name": "a", "folder": true})",
        R"({"name": "a", "folder": [1, 2]})",
        R"({"name": "a", "folder": {"view": {}}})",
        R"({"name": "x.mp4", "video": {"duration": 1500, "width": 1920, "height": 1080}})",
        R"({"name": "x.mp4", "image": false, "video": {"width": 2}, "photo": {"width": 3}})",
        R"({"name": "x", "image": 0, "photo": {"width": 3, "height": 4}})",
        R"({"name": "x", "image": "", "video": [], "photo": {}})",
        R"({"name": "x", "image": {"unrelated": 1}, "photo": {"width": 3}})",
        R"({"name": "x", "image": {}, "video": {}, "photo": {"foo": {"bar": [1]}}})",
        R"({"name": "x", "thumbnails": []})",
        R"({"name": "x", "thumbnails": [null, {"large": {"url": "l"}}]})",
        R"({"name": "x", "thumbnails": [{}]})",
        R"({"name": "x", "thumbnails": [{"medium": {}, "small": {"url": "s"}}]})",
        R"({"name": "x", "thumbnails": [{"medium": {"height": 1}, "small": {"url": "s"}}]})",
        R"({"name": "x", "thumbnails": [{"medium": "", "small": false, "large": 0}]})",
        R"({"name": "x", "thumbnails": [{"medium": {"url": null}, "large": {"url": ""}}]})",
        R"({"name": "x", "thumbnails": {"medium": {"url": "m"}}})",
        R"({"name": "x", "thumbnails": "none"})",
        R"({"size": 9223372036854775807, "name": "big"})",
        R"({"size": -9223372036854775808, "name": "small"})",
        R"({"size": 12.9, "name": "f"})",
        R"({"size": -12.9, "name": "f"})",
        R"({"size": 1e3, "name": "f"})",
        R"({"size": -9.223372036854775808e18, "name": "f"})",
        R"({"name": "x", "lastModifiedDateTime": "2024-05-01T12:34:56"})",
        R"({"name": "x", "lastModifiedDateTime": "not a time"})",
        R"({"name": "\u0130stanbul \ud83d\ude00.txt", "id": "\"quoted\\"})",
        // Duplicate members: the last one counts.
        R"({"name": "first", "name": "second", "size": "text", "size": 5})",
        R"({"name": "a", "folder": {"childCount": 2}, "folder": 7})",
        R"({"name": "a", "image": {"width": 1}, "image": false, "video": {"width": 2, "width": 3}})",
        R"({"name": "a", "thumbnails": [{"small": {"url": "a"}}], "thumbnails": []})",
    };
    for (const std::string& item : items)
        expect_same(page_of(item));
    std::string all;
    for (const std::string& item : items)
        all += (all.empty() ? "" : ",") + item;
    expect_same(page_of(all));
}

TEST(DrivePageReader, WrongKindsFailWithTheFirstErrorOfTheWholePage)
{
    const std::vector<std::string> pages = {
        page_of(R"({"id": 5})"),
        page_of(R"({"name": ["a"]})"),
        page_of(R"({"size": "12"})"),
        page_of(R"({"size": true})"),
        page_of(R"({"size": 9223372036854775808})"),
        page_of(R"({"size": 9.3e18})"),
        page_of(R"({"size": {"value": 1}})"),
        page_of(R"({"folder": {"childCount": "3"}})"),
        page_of(R"({"file": "x"})"),
        page_of(R"({"file": {"mimeType": 3}})"),
        page_of(R"({"lastModifiedDateTime": 20240501})"),
        page_of(R"({"webUrl": {}})"),
        page_of(R"({"@microsoft.graph.downloadUrl": false})"),
        page_of(R"({"thumbnails": [5]})"),
        page_of(R"({"thumbnails": [[{"medium": {"url": "m"}}]]})"),
        page_of(R"({"thumbnails": [{"medium": "m"}]})"),
        page_of(R"({"thumbnails": [{"small": [1]}]})"),
        page_of(R"({"thumbnails": [{"large": {"url": {"x": 1}}}]})"),
        page_of(R"({"image": "wide"})"),
        page_of(R"({"image": [1]})"),
        page_of(R"({"image": {"width": "4000"}})"),
        page_of(R"({"image": false, "video": 1})"),
        page_of(R"({"video": {"duration": "long"}})"),
        page_of(R"({"photo": {"height": []}})"),
        page_of(R"({"image": {"width": 1}, "video": true})"),
        // Several errors: the first item's, in the order an item is read.
        page_of(R"({"name": "ok"}, {"size": "x", "id": 1}, {"id": 2})"),
        page_of(R"(5, {"id": 2})"),
        page_of(R"(null)"),
        page_of(R"([])"),
        page_of(R"("item")"),
        // Page members.
        R"({"value": {}})",
        R"({"value": "x"})",
        R"({"value": 0})",
        R"({"value": [{"id": 1}], "@odata.nextLink": 5})",
        R"({"@odata.nextLink": 5, "value": [{"name": "a"}]})",
        R"({"@odata.nextLink": {"href": "h"}, "value": []})",
        R"([{"name": "a"}])",
        R"("page")",
        R"(42)",
        R"(null)",
        // A later "value" replaces the earlier one, errors and all.
        R"({"value": [{"id": 1}], "value": [{"name": "b"}]})",
        R"({"value": [{"name": "a"}], "value": "x"})",
        R"({"value": "x", "value": null})",
        R"({"@odata.nextLink": 5, "@odata.nextLink": "https://g/next"})",
        R"({"@odata.nextLink": "https://g/next", "@odata.nextLink": null})",
    };
    for (const std::string& page : pages)
        expect_same(page);
}

TEST(DrivePageReader, TextThatIsNotJsonIsUnreadableWhateverCameBefore)
{
    std::string deep_ok = R"({"value": [{"name": "a", "extra": )";
    std::string deep_bad = deep_ok;
    // The page object, the value array and the item take three levels.
    for (int i = 0; i < MAX_JSON_DEPTH - 3; ++i)
        deep_ok += "[";
    for (int i = 0; i < MAX_JSON_DEPTH - 3; ++i)
        deep_ok += "]";
    for (int i = 0; i < MAX_JSON_DEPTH - 2; ++i)
        deep_bad += "[";
    for (int i = 0; i < MAX_JSON_DEPTH - 2; ++i)
        deep_bad += "]";
    deep_ok += "}]}";
    deep_bad += "}]}";

    const std::vector<std::string> pages = {
        "",
        " ",
        "\xEF\xBB\xBF{\"value\": []}",
        R"({"value": [{"id": 5}], )",
        R"({"value": [{"size": "x"}]} trailing)",
        R"({"value": [{"name": "a"}]}{})",
        R"({"value": [{"name": "a",}]})",
        R"({"value": [{"name": 'a'}]})",
        R"({"value": [{"name": "a"} /* note */]})",
        R"({"value": [{"name": "tab	inside"}]})",
        R"({"value": [{"name": "\ud800"}]})",
        R"({"value": [{"size": 01}]})",
        R"({"value": [{"size": NaN}]})",
        "[1, 2",
        deep_ok,
        deep_bad,
    };
    for (const std::string& page : pages)
        expect_same(page);
    EXPECT_TRUE(whole_page(deep_ok, "/").readable);
    EXPECT_FALSE(whole_page(deep_bad, "/").readable);
}

TEST(DrivePageReader, ManyItemsAndTheNextLink)
{
    std::string page = R"({"@odata.context": "https://g/$metadata#items", "value": [)";
    for (int i = 0; i < 500; ++i) {
        if (i)
            page += ",";
        page += R"({"id": "ID)" + std::to_string(i) + R"(", "name": "dosya_)" + std::to_string(i) +
                (i % 7 == 0 ? R"(", "folder": {"childCount": )" + std::to_string(i) + "}"
                            : R"(.jpg", "size": )" + std::to_string(i * 1537) +
                                  R"(, "file": {"mimeType": "image/jpeg"}, "image": {"width": 4, "height": 3})") +
                R"(, "lastModifiedDateTime": "2024-01-02T03:04:05Z", "thumbnails": [{"medium": {"url": "https://t/)" +
                std::to_string(i) + R"("}}]})";
    }
    page += R"(], "@odata.nextLink": "https://graph.example/v1.0/next?$skiptoken=abc"})";
    expect_same(page);
    std::vector<CloudItem> items;
    EXPECT_EQ(read_drive_page(page, "/", items).next_link, "https://graph.example/v1.0/next?$skiptoken=abc");
    EXPECT_EQ(items.size(), 500u);
}

TEST(DrivePageReader, EarlierPagesStayAndAFailedPageAddsNothing)
{
    std::vector<CloudItem> items;
    ASSERT_TRUE(read_drive_page(page_of(R"({"name": "a"}, {"name": "b"})"), "/", items).readable);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(read_drive_page(R"({"value": [{"name": "c"}, {"name": "d"})", "/", items).readable);
    EXPECT_EQ(items.size(), 2u);
    EXPECT_THROW(read_drive_page(page_of(R"({"name": "c"}, {"id": 3})"), "/", items), DriveItemError);
    EXPECT_EQ(items.size(), 2u);
    EXPECT_THROW(read_drive_page(R"({"value": [{"name": "c"}], "@odata.nextLink": 1})", "/", items), DriveItemError);
    EXPECT_EQ(items.size(), 2u);
    ASSERT_TRUE(read_drive_page(page_of(R"({"name": "c"})"), "/", items).readable);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].path, "/c");
}

// The link read ahead of a page is only a guess, but whenever it is not empty it is the link the page
// itself gives: the listing may ask for it before the page is read.
TEST(DrivePageReader, TheLinkReadAheadIsThePagesOwnOrNone)
{
    const struct {
        const char* what;
        std::string page;
        QString guess;
    } cases[] = {
        {"link after the items", R"({"value": [{"name": "a"}], "@odata.nextLink": "https://g/v1.0/n?$skiptoken=1"})",
         QStringLiteral("https://g/v1.0/n?$skiptoken=1")},
        {"link before the items", R"({"@odata.nextLink": "https://g/n", "value": [{"name": "a"}]})",
         QStringLiteral("https://g/n")},
        {"escapes decoded", R"({"@odata.nextLink": "https:\/\/g\/n\u00e7"})", QStringLiteral("https://g/nç")},
        {"the last of two", R"({"@odata.nextLink": "https://a/1", "value": [], "@odata.nextLink": "https://a/2"})",
         QStringLiteral("https://a/2")},
        {"null after a text", R"({"@odata.nextLink": "https://a/1", "@odata.nextLink": null})", QString()},
        {"nested link is not the page's", R"({"value": [{"@odata.nextLink": "https://a/x"}]})", QString()},
        {"no link", R"({"value": [{"name": "a"}]})", QString()},
        {"link of the wrong kind", R"({"@odata.nextLink": 7})", QString()},
        {"not an object", R"([{"@odata.nextLink": "https://a/1"}])", QString()},
        {"cut short", R"({"@odata.nextLink": "https://a/1", "value": [)", QString()},
        {"ill-formed UTF-8", "{\"@odata.nextLink\": \"https://a/1\", \"value\": [\"\xff\"]}", QString()},
        {"byte-order mark", "\xEF\xBB\xBF{\"@odata.nextLink\": \"https://a/1\"}", QString()},
        {"empty", "", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString guess = peek_next_link(c.page);
        EXPECT_EQ(guess, c.guess);
        if (guess.isEmpty())
            continue;
        std::vector<CloudItem> items;
        EXPECT_EQ(read_drive_page(c.page, "/", items).next_link, guess);
    }
}

}  // namespace
}  // namespace vev
