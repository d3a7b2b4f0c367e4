// Media listing over the fake drive: which folders are listed (named ones always, others while fewer
// than 25 items are kept), which items are kept, and the newest-first order.
#include "tests/download/download_test_support_p.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using vev::fake::FakeDriveTree;
using vev_test::str;

class MediaListing : public vev_test::DownloadOnFake {};

// Adds files such as p00.jpg to the folder. An empty folder name puts them in the root, and a
// prefix per folder keeps the names distinct.
void photos(FakeDriveTree& d, const std::string& folder, int count, const std::string& prefix = "p")
{
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.jpg", i);
        d.add_file(folder + "/" + prefix + name, "x");
    }
}

TEST_F(MediaListing, FoldersListedAndItemsKept)
{
    struct Case {
        const char* what;
        std::function<void(FakeDriveTree&)> tree;
        QString filter;
        QString folder;
        // Compared in order: the starting folder first, then its sub-folders by name.
        std::vector<std::string> want_listed;
        std::size_t want_count;
        std::vector<std::string> want_names;  // checked when not empty, in this order
    } cases[] = {
        {"empty root", [](FakeDriveTree&) {}, "all", "/", {"/"}, 0, {}},
        {"30 photos: only the named folder",
         [](FakeDriveTree& d) {
             // The root alone passes 25, so Belgeler and Müzik are left out. Camera Roll is a
             // named folder and is listed anyway, giving 30 + 1 = 31.
             photos(d, "", 30);
             photos(d, "/Belgeler", 1, "b");
             photos(d, "/Camera Roll", 1, "c");
             photos(d, "/Müzik", 1, "m");
         },
         "all", "/", {"/", "/Camera Roll"}, 31, {}},
        {"3 photos: others listed while short, the named one anyway",
         [](FakeDriveTree& d) {
             // The count is checked before each folder: 3 lets Belgeler in, 13 lets Müzik in and
             // makes 33, and Pictures is listed for its name. The result is 38, so 25 limits the
             // scan and not the number of items returned.
             photos(d, "", 3);
             photos(d, "/Belgeler", 10, "b");
             photos(d, "/Müzik", 20, "m");
             photos(d, "/Pictures", 5, "c");
         },
         "all", "/", {"/", "/Belgeler", "/Müzik", "/Pictures"}, 38, {}},
        {"24 kept: the next folder of any name is listed",
         [](FakeDriveTree& d) {
             // 24 is still below the limit, so Zeta is listed. The next row starts with 25 and
             // must not list it.
             photos(d, "", 24);
             photos(d, "/Zeta", 1, "z");
         },
         "all", "/", {"/", "/Zeta"}, 25, {}},
        {"25 kept: only named folders",
         [](FakeDriveTree& d) {
             photos(d, "", 25);
             photos(d, "/Zeta", 1, "z");
         },
         "all", "/", {"/"}, 25, {}},
        {"below the root: no sub-folder scan",
         [](FakeDriveTree& d) {
             // Camera Roll is a named folder, but sub-folders are looked at only when the listing
             // starts at the root.
             d.add_file("/Pictures/p.jpg", "x");
             d.add_file("/Pictures/Camera Roll/c.jpg", "x");
         },
         "all", "/Pictures", {"/Pictures"}, 1, {"p.jpg"}},
        {"one level down only",
         [](FakeDriveTree& d) {
             // Pictures is listed because of its name, but its own sub-folder 2023 is not, even
             // though only one item has been kept.
             d.add_file("/Pictures/top.jpg", "x");
             d.add_file("/Pictures/2023/deep.jpg", "x");
         },
         "all", "/", {"/", "/Pictures"}, 1, {"top.jpg"}},
        {"photo filter still lists Videos for its photos",
         [](FakeDriveTree& d) {
             // The 30 root photos fill the count, yet Videos is listed by name. Its zp.jpg is kept
             // and v.mp4 dropped, giving 31.
             photos(d, "", 30);
             d.add_file("/Videos/v.mp4", "x");
             d.add_file("/Videos/zp.jpg", "x");
         },
         "photo", "/", {"/", "/Videos"}, 31, {}},
        {"video filter counts videos only",
         [](FakeDriveTree& d) {
             // Only items that pass the filter count towards the 25. The 30 photos leave the count
             // at 0, so Misc is listed and its one video kept.
             photos(d, "", 30);
             d.add_file("/Misc/v1.mp4", "x");
             d.add_file("/Misc/p.jpg", "x");
         },
         "video", "/", {"/", "/Misc"}, 1, {"v1.mp4"}},
        {"a filter of another spelling is all",
         [](FakeDriveTree& d) {
             // The filter is compared with its case: "Photo" is not "photo", so both kinds are
             // kept.
             d.add_file("/a.jpg", "x");
             d.add_file("/b.mp4", "x");
         },
         "Photo", "/", {"/"}, 2, {"a.jpg", "b.mp4"}},
        {"an empty filter is all",
         [](FakeDriveTree& d) {
             d.add_file("/a.jpg", "x");
             d.add_file("/b.mp4", "x");
         },
         "", "/", {"/"}, 2, {"a.jpg", "b.mp4"}},
        {"category by lower-cased extension",
         [](FakeDriveTree& d) {
             // .JPG and .MKV count like their lower-case forms. The sound file and the document
             // belong to neither category and are dropped.
             d.add_file("/a.JPG", "x");
             d.add_file("/clip.mp3", "x");
             d.add_file("/rapor.pdf", "x");
             d.add_file("/film.MKV", "x");
         },
         "all", "/", {"/"}, 2, {"a.JPG", "film.MKV"}},
        {"names match after full lower-casing only",
         [](FakeDriveTree& d) {
             // Thirty photos leave only the named folders to be listed. "Pictures " fails for its
             // trailing space, and "RESİMLER" because İ lower-cases to i plus a combining dot.
             // "FOTOĞRAFLAR" matches.
             photos(d, "", 30);
             d.add_folder("/Pictures ");
             d.add_folder("/FOTOĞRAFLAR");
             d.add_folder("/RESİMLER");
             d.add_folder("/Camera Roll");
         },
         "all", "/", {"/", "/Camera Roll", "/FOTOĞRAFLAR"}, 30, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->with_drive([&](FakeDriveTree& d) {
            // The whole tree is replaced, so no files of an earlier row are left to change the
            // counts.
            d = FakeDriveTree();
            c.tree(d);
            return 0;
        });
        // listed_folders reads the request log, which would otherwise still hold the folders of
        // the row before.
        server->clear_log();

        const auto r = engine->list_media_items(c.filter, c.folder);

        ASSERT_TRUE(r.ok()) << str(r.error());
        EXPECT_EQ(listed_folders(), c.want_listed) << server->dump_drive();
        EXPECT_EQ(r.value().size(), c.want_count);
        for (const auto& item : r.value()) {
            EXPECT_FALSE(item.is_folder);
            EXPECT_TRUE(item.category == "Fotoğraf" || item.category == "Video") << str(item.name);
        }
        // An empty list here means that the names are not checked, not that no items are expected.
        // want_count covers that case.
        if (!c.want_names.empty()) {
            std::vector<std::string> names;
            for (const auto& item : r.value())
                names.push_back(str(item.name));
            EXPECT_EQ(names, c.want_names);
        }
    }
}

TEST_F(MediaListing, NewestFirstStableWithUndatedLast)
{
    // The files are created in an order other than the expected one, and yeni.jpg and ayni.jpg
    // share one time, to show how ties are settled.
    server->with_drive([](FakeDriveTree& d) {
        d.add_file("/eski.jpg", "x", "2020-05-01T00:00:00Z");
        d.add_file("/tarihsiz.jpg", "x", "tarih değil");
        d.add_file("/yeni.jpg", "x", "2024-03-01T10:00:00Z");
        d.add_file("/Pictures/ayni.jpg", "x", "2024-03-01T10:00:00Z");
        d.add_file("/Pictures/orta.mp4", "x", "2022-01-01T00:00:00Z");
        return 0;
    });
    // Called without arguments, it starts at the root and keeps both photos and videos, as the
    // expected names show.
    const auto r = engine->list_media_items();
    ASSERT_TRUE(r.ok()) << str(r.error());
    std::vector<std::string> names;
    for (const auto& item : r.value())
        names.push_back(str(item.name));
    // Equal times keep the gathering order: the root's own item before the sub-folder's.
    EXPECT_EQ(names, (std::vector<std::string>{"yeni.jpg", "ayni.jpg", "orta.mp4", "eski.jpg", "tarihsiz.jpg"}));
    // A date that cannot be read becomes 0.0, which sorts below the dated items.
    EXPECT_EQ(r.value().back().modified_ts, 0.0);
}

TEST_F(MediaListing, FailingSubFolderIsSkippedSilently)
{
    server->with_drive([](FakeDriveTree& d) {
        d.add_file("/kök.jpg", "x");
        d.add_file("/Belgeler/b.jpg", "x");
        d.add_file("/Pictures/p.jpg", "x");
        return 0;
    });
    vev::fake::FaultRule rule;
    rule.path = "/v1.0/me/drive/root:/Belgeler:/children";
    // Belgeler is listed because only one item has been kept so far. Its error ends neither the
    // scan nor the call, and Pictures is still asked for after it.
    rule.fault = vev::fake::FakeFault::http(500);
    server->add_fault(rule);

    const auto r = engine->list_media_items();

    ASSERT_TRUE(r.ok()) << str(r.error());
    std::vector<std::string> names;
    for (const auto& item : r.value())
        names.push_back(str(item.name));
    EXPECT_EQ(names, (std::vector<std::string>{"kök.jpg", "p.jpg"}));
    EXPECT_EQ(listed_folders(), (std::vector<std::string>{"/", "/Belgeler", "/Pictures"}));
}

TEST_F(MediaListing, FirstListingFailureIsTheResult)
{
    server->with_drive([](FakeDriveTree& d) { return d.add_file("/Pictures/p.jpg", "x"); });
    // Signed out, the call fails before a request is sent, so the log stays empty.
    engine->logout();
    server->clear_log();
    const auto r = engine->list_media_items("all", "/");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(str(r.error()),
              "Oturum açılmamış. Lütfen 'Hesap & Bağlantı' sekmesinden Microsoft OneDrive hesabınızı bağlayın.");
    EXPECT_TRUE(listed_folders().empty());

    // The second half needs a signed-in engine again, so that the failure comes from the server
    // and not from the missing account.
    sign_in(vev_test::Json{{"access_token", "fake-access-token"}, {"refresh_token", "r"}, {"expires_in", 3600}});
    server->clear_log();
    vev::fake::FaultRule rule;
    rule.path = "/v1.0/me/drive/root/children";
    rule.fault = vev::fake::FakeFault::http(503);
    server->add_fault(rule);
    const auto failed = engine->list_media_items();
    ASSERT_FALSE(failed.ok());
    EXPECT_THAT(str(failed.error()), ::testing::StartsWith("Graph API Hatası (503)"));
    // The root is asked for once. There is no second try, and Pictures is not scanned once the
    // first listing has failed.
    EXPECT_EQ(listed_folders(), std::vector<std::string>{"/"});
}

}  // namespace
