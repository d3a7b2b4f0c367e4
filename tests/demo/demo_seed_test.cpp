// The demo drive: what a demo run relies on seeing, checked on the tree and through the fake as
// the engine's own parser reads it.
#include "tests/fakes/fake_demo_seed.h"
#include "tests/fakes/fake_graph_server.h"

#include "cloud_engine/drive/drive_item_parser.h"
#include "cloud_engine/drive/file_category.h"
#include "cloud_engine/net/http_client.h"
#include "cloud_engine/net/url_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace vev::fake {
namespace {

using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::IsSupersetOf;
using ::testing::StartsWith;

// A plain prefix for the tree tests, which compare the thumbnail addresses as text and fetch none
// of them.
constexpr const char* kThumbOrigin = "http://127.0.0.1:9";

QString q(const std::string& s) { return QString::fromStdString(s); }

// Walks the tree with an explicit stack instead of recursion, so the result is in no order a test
// should rely on. The pointers refer to the tree's items, so the tree must outlive the list.
std::vector<const FakeItem*> all_files(const FakeDriveTree& tree)
{
    std::vector<const FakeItem*> out;
    std::vector<std::string> pending{tree.root_id()};
    while (!pending.empty()) {
        const std::string id = pending.back();
        pending.pop_back();
        for (const FakeItem* child : tree.children(id)) {
            if (child->is_folder)
                pending.push_back(child->id);
            else
                out.push_back(child);
        }
    }
    return out;
}

// Folders get a trailing slash, so one list shows both name and kind. A path that does not exist
// gives an empty list, just as an empty folder does.
std::vector<std::string> child_names(const FakeDriveTree& tree, std::string_view path)
{
    std::vector<std::string> names;
    const FakeItem* folder = tree.find_by_path(path);
    if (!folder)
        return names;
    for (const FakeItem* child : tree.children(folder->id))
        names.push_back(child->name + (child->is_folder ? "/" : ""));
    return names;
}

class DemoSeedTree : public ::testing::Test {
protected:
    void SetUp() override { seed_demo_drive(tree, kThumbOrigin); }
    FakeDriveTree tree;
};

TEST_F(DemoSeedTree, RootShowsTurkishFoldersAndAFewFiles)
{
    EXPECT_THAT(child_names(tree, "/"),
                IsSupersetOf({"Belgeler/", "Fotoğraflar/", "Videolar/", "Müzik/", "Boş Klasör/", "Beni oku.txt"}))
        << tree;
    // An empty list alone would also fit a missing folder; the expectation above, which names "Boş
    // Klasör/", is what proves that it exists.
    EXPECT_TRUE(child_names(tree, "/Boş Klasör").empty());
}

TEST_F(DemoSeedTree, BigFolderHoldsTwelveHundredDistinctItems)
{
    const FakeItem* big = tree.find_by_path(kDemoBigFolder);
    // Fatal, because the next line reads through the pointer.
    ASSERT_NE(big, nullptr) << tree;
    const auto children = tree.children(big->id);
    ASSERT_EQ(children.size(), static_cast<std::size_t>(kDemoBigFolderItems));
    // Names are compared without case, so "A.pdf" and "a.pdf" would count as one and make the set
    // smaller than the list.
    std::set<QString> folded;
    for (const FakeItem* c : children)
        folded.insert(q(c->name).toCaseFolded());
    EXPECT_EQ(folded.size(), children.size()) << "a name repeats (the tree replaced a file)";
}

// Every photo and video carries the facet the gallery reads and a full thumbnail set on the given
// origin; no other file pretends to be media.
TEST_F(DemoSeedTree, MediaCarryFacetsAndThumbnailsOnTheGivenOrigin)
{
    int photos = 0;
    int videos = 0;
    for (const FakeItem* f : all_files(tree)) {
        SCOPED_TRACE(tree.path_of(f->id));
        // The engine's own classifier decides what counts as media, so the seed is measured by the
        // same rule the program uses on a file name.
        const QString category = classify_file_category(q(f->name));
        const bool photo = category == QStringLiteral("Fotoğraf");
        const bool video = category == QStringLiteral("Video");
        if (!photo && !video) {
            // Covers the other direction: a document with a thumbnail or a media facet fails as
            // well.
            EXPECT_TRUE(f->thumbnail_set.is_null());
            EXPECT_FALSE(f->facets.contains("image") || f->facets.contains("video"));
            continue;
        }
        // Adds 0 or 1, since a bool converts to an int.
        photos += photo;
        videos += video;
        const char* facet = photo ? "image" : "video";
        // Fatal, since the const lookups that follow need the key to be present.
        ASSERT_TRUE(f->facets.contains(facet));
        EXPECT_GT(f->facets[facet].value("width", 0), 0);
        EXPECT_GT(f->facets[facet].value("height", 0), 0);
        if (video) {
            EXPECT_GT(f->facets["video"].value("duration", 0), 0);
        }
        EXPECT_THAT(f->mime_type, StartsWith(photo ? "image/" : "video/"));
        ASSERT_TRUE(f->thumbnail_set.is_object());
        for (const char* size : {"small", "medium", "large"}) {
            ASSERT_TRUE(f->thumbnail_set.contains(size)) << size;
            // A missing "url" becomes an empty string, which fails the two matches below with a
            // readable message instead of throwing.
            const std::string url = f->thumbnail_set[size].value("url", "");
            EXPECT_THAT(url, StartsWith(std::string(kThumbOrigin) + "/thumb/"));
            // The address ends in the item's id and the size, so a thumbnail set copied from
            // another item is noticed.
            EXPECT_THAT(url, EndsWith("/" + f->id + "-" + size));
        }
    }
    // Both ends are included: 45 and 60 pass, 44 and 61 do not.
    EXPECT_GE(photos + videos, 45);
    EXPECT_LE(photos + videos, 60);
    EXPECT_GE(videos, 8);
}

TEST_F(DemoSeedTree, DocumentsSpanEmptyToTensOfMebibytes)
{
    std::set<int> magnitudes;  // 0: empty, 1: under 1 KiB, 2: KiB, 3: MiB, 4: >= 10 MiB
    for (const FakeItem* f : all_files(tree)) {
        if (classify_file_category(q(f->name)) != QStringLiteral("Belge") &&
            classify_file_category(q(f->name)) != QStringLiteral("Arşiv"))
            continue;
        const std::uint64_t s = f->size;
        // The first matching limit wins, so the borders belong to the upper class: 1023 gives 1,
        // 1024 gives 2, 1048576 gives 3 and 10485760 gives 4.
        magnitudes.insert(s == 0 ? 0 : s < 1024 ? 1 : s < 1048576 ? 2 : s < 10485760 ? 3 : 4);
    }
    // Equality of the sets demands at least one file in each class; how many there are does not
    // matter.
    EXPECT_EQ(magnitudes, (std::set<int>{0, 1, 2, 3, 4}));
}

// Through the real fake: listings show the facets and thumbnails where Graph puts them, the engine's
// parser reads them, and the big folder pages to its end.
class DemoSeedServed : public ::testing::Test {
protected:
    // The server starts before seeding because the thumbnail addresses are built from its own
    // second origin. The 0 returned by the lambda is a filler that is not used.
    void SetUp() override
    {
        server.start();
        server.add_valid_token("demo-token");
        const std::string origin = server.second_origin();
        server.with_drive([&](FakeDriveTree& d) {
            seed_demo_drive(d, origin);
            return 0;
        });
    }

    // Follows the listing from page to page and joins the items. The caller gets the number of
    // pages read in `pages`, which is reset here. A failed request marks the test as failed and
    // returns what was collected so far.
    std::vector<nlohmann::ordered_json> list_all(const std::string& path, int& pages)
    {
        std::vector<nlohmann::ordered_json> items;
        // The demo paths hold spaces, Turkish letters and a long dash, so the path is encoded
        // before it goes into the address.
        std::string next = server.graph_base() + "/me/drive/root:" + percent_encode(path, "/") +
                           ":/children?$top=500&$expand=thumbnails";
        pages = 0;
        // The limit of 10 ends the loop if a next link ever pointed back to an earlier page; at
        // 500 items a page it leaves room for 5000.
        while (!next.empty() && pages < 10) {
            HttpRequest r;
            r.url = next;
            r.headers = {{"Authorization", "Bearer demo-token"}};
            const HttpResult res = HttpClient::perform(r);
            // A fatal assertion cannot be used in a function that returns a value, so the status
            // is checked once for the report and once more to leave the loop.
            EXPECT_EQ(res.response.status, 200) << res.response.body;
            if (res.response.status != 200)
                break;
            const auto page = nlohmann::ordered_json::parse(res.response.body);
            for (const auto& item : page["value"])
                items.push_back(item);
            // The link is a complete address and is requested as it stands. The last page has
            // none, and the empty default ends the loop.
            next = page.value("@odata.nextLink", "");
            ++pages;
        }
        return items;
    }

    FakeGraphServer server;
};

TEST_F(DemoSeedServed, ParserReadsMediaFieldsFromTheListing)
{
    int pages = 0;
    const auto items = list_all("/Fotoğraflar/Tatil 2023 – Kapadokya", pages);
    // Without this an empty listing would skip the per-item checks.
    ASSERT_FALSE(items.empty());
    bool saw_video = false;
    for (const auto& json : items) {
        const CloudItem item = parse_drive_item(json, QStringLiteral("/Fotoğraflar/Tatil 2023 – Kapadokya"));
        SCOPED_TRACE(item.name.toStdString());
        EXPECT_GT(item.width, 0);
        EXPECT_GT(item.height, 0);
        // The addresses the engine picked are ones the fake serves, without a bearer token.
        const std::pair<QString, std::string> thumbs[] = {{item.thumb_small_url, "-medium"}, {item.thumb_large_url, "-large"}};
        for (const auto& [url, tag] : thumbs) {
            HttpRequest r;
            r.url = url.toStdString();
            const HttpResult res = HttpClient::perform(r);
            EXPECT_EQ(res.response.status, 200) << r.url;
            // The fake starts the picture's body with the id and the size tag, which proves that
            // the address leads to this very item and not just to some picture.
            EXPECT_THAT(res.response.body, StartsWith(item.id.toStdString() + tag)) << r.url;
            EXPECT_GT(res.response.body.size(), 1000u) << r.url;
        }
        if (item.category == QStringLiteral("Video")) {
            // Recorded so that the duration check cannot be skipped unnoticed in a folder without
            // videos.
            saw_video = true;
            EXPECT_GT(item.duration_ms, 0);
        }
    }
    EXPECT_TRUE(saw_video);
}

TEST_F(DemoSeedServed, BigFolderPagesToTheEnd)
{
    int pages = 0;
    const auto items = list_all(std::string(kDemoBigFolder), pages);
    EXPECT_EQ(items.size(), static_cast<std::size_t>(kDemoBigFolderItems));
    // 1200 items at 500 a page come as 500, 500 and 200.
    EXPECT_EQ(pages, 3);
    std::vector<std::string> names;
    for (const auto& item : items)
        names.push_back(item.value("name", ""));
    // A name from the far end of the numbering shows that the last page was really read.
    EXPECT_THAT(names, Contains("Tarama 1200.pdf"));
}

}  // namespace
}  // namespace vev::fake
