// Folder downloads: depth first, one progress call per direct child, history in post-order, and the
// first failing child ending the whole folder.
#include "tests/download/download_test_support_p.h"

#include <gmock/gmock.h>

namespace {

using vev_test::ProgressLog;
using vev_test::str;

class FolderDownload : public vev_test::DownloadOnFake {
protected:
    // One "name size status" line per history record in written order, so a whole walk can be
    // compared as a single string. Direction and detail are left out.
    std::string record_lines() const
    {
        std::string out;
        for (const auto& r : records_written())
            out += str(r.filename + " " + r.size_str + " " + r.status) + "\n";
        return out;
    }
};

TEST_F(FolderDownload, EmptyFolderGivesAnEmptyLocalFolder)
{
    server->with_drive([](vev::fake::FakeDriveTree& d) { return d.add_folder("/Boş"); });
    // The item comes from the engine's own listing, so its id and path are those a real page would
    // pass on.
    const vev::CloudItem folder = listed("/", "Boş");
    ProgressLog progress;

    const vev::MessageResult r = engine->download_item(folder, dest, progress.cb());

    ASSERT_TRUE(r.ok()) << str(r.error());
    EXPECT_EQ(str(r.value()), "'Boş' klasörü tüm içeriğiyle " + str(dest) + "/Boş konumuna indirildi.");
    EXPECT_EQ(tree_of(dest), QStringList{QStringLiteral("Boş/")});
    // With no children there is no per-child call, and just the closing call at 100 is left.
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, QString>>{{100, "Klasör indirildi: Boş"}}));
    const auto records = records_written();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].direction, "↓ İndirme");
    // A folder's record holds the word "Klasör" in the size column, where a file's record holds
    // its byte count.
    EXPECT_EQ(records[0].size_str, "Klasör");
    EXPECT_EQ(records[0].status, "Başarılı");
    EXPECT_EQ(records[0].detail, dest + "/Boş");
}

TEST_F(FolderDownload, NestedTreeIsCopiedDepthFirstWithRecordsInPostOrder)
{
    // z.txt is added before a.txt, and both before the sub-folder, so the order expected below
    // cannot come from the order of creation.
    server->with_drive([](vev::fake::FakeDriveTree& d) {
        d.add_file("/Üst/z.txt", "zzz");
        d.add_file("/Üst/a.txt", "aaa");
        d.add_file("/Üst/Alt/b.txt", "bbb");
        d.add_file("/Üst/Alt/Derin/c.txt", "ccc");
        return 0;
    });
    const vev::CloudItem top = listed("/", "Üst");
    // Three direct children give 0/3, 1/3 and 2/3, reported as 0, 33 and 66 with the child's name,
    // then 100 under the folder's own name. Derin and the files inside Alt add no calls.
    ProgressLog progress;

    const vev::MessageResult r = engine->download_item(top, dest, progress.cb());

    ASSERT_TRUE(r.ok()) << str(r.error());
    EXPECT_EQ(tree_of(dest), (QStringList{"Üst/", "Üst/Alt/", "Üst/Alt/Derin/", "Üst/Alt/Derin/c.txt", "Üst/Alt/b.txt",
                                          "Üst/a.txt", "Üst/z.txt"}));
    EXPECT_EQ(file_bytes(dest + "/Üst/Alt/Derin/c.txt"), "ccc");
    // Only the top folder's own children are reported, folders first.
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, QString>>{{0, "Klasör indiriliyor: Alt"},
                                                                    {33, "Klasör indiriliyor: a.txt"},
                                                                    {66, "Klasör indiriliyor: z.txt"},
                                                                    {100, "Klasör indirildi: Üst"}}));
    // A folder's record follows those of everything inside it. Derin comes before b.txt because
    // sub-folders are walked before files at each level, and Üst is last because it is complete
    // only then.
    EXPECT_EQ(record_lines(), "c.txt 3 B Başarılı\n"
                              "Derin Klasör Başarılı\n"
                              "b.txt 3 B Başarılı\n"
                              "Alt Klasör Başarılı\n"
                              "a.txt 3 B Başarılı\n"
                              "z.txt 3 B Başarılı\n"
                              "Üst Klasör Başarılı\n");
}

// With 100 children the index of a call equals its exact percentage, so a value that differs from
// its index shows the floating-point rounding. Integer arithmetic would give 29 at index 29 and
// fail this test.
TEST_F(FolderDownload, PercentIsTheQuotientTimes100Truncated)
{
    server->with_drive([](vev::fake::FakeDriveTree& d) {
        for (int i = 0; i < 100; ++i) {
            char name[32];
            // Three padded digits make the order by name equal the order by number, so the call at
            // index 29 belongs to f029. Unpadded, f10 would sort before f2.
            std::snprintf(name, sizeof name, "/Yüz/f%03d.txt", i);
            d.add_file(name, "x");
        }
        return 0;
    });
    ProgressLog progress;
    ASSERT_TRUE(engine->download_item(listed("/", "Yüz"), dest, progress.cb()).ok());
    // One call for each of the 100 children and the closing one, which sits at index 100.
    ASSERT_EQ(progress.calls.size(), 101u);
    // 29/100*100 is 28.999..., so these three lag one behind their index.
    EXPECT_EQ(progress.calls[29].first, 28);
    EXPECT_EQ(progress.calls[57].first, 56);
    EXPECT_EQ(progress.calls[58].first, 57);
    // 30/100*100 comes out as exactly 30, so not every index lags.
    EXPECT_EQ(progress.calls[30].first, 30);
    EXPECT_EQ(progress.calls[29].second, "Klasör indiriliyor: f029.txt");
    EXPECT_EQ(progress.calls[100], (std::pair<int, QString>{100, "Klasör indirildi: Yüz"}));
}

TEST_F(FolderDownload, FailingSecondChildEndsTheFolderAndARetryCompletesIt)
{
    // with_drive hands back what the function returns, here the id of 2.txt, which the fault rule
    // needs for its path.
    const std::string id2 = server->with_drive([](vev::fake::FakeDriveTree& d) {
        d.add_file("/Klasör/1.txt", "bir");
        const std::string id = d.add_file("/Klasör/2.txt", "iki");
        d.add_file("/Klasör/3.txt", "üç");
        return id;
    });
    vev::fake::FaultRule rule;
    rule.path = "/download/" + id2;
    // Listener 1 serves file contents and listener 0 the listings, so the folder can still be
    // listed while this one download is refused.
    rule.listener = 1;
    rule.fault = vev::fake::FakeFault::http(403);
    server->add_fault(rule);
    const vev::CloudItem folder = listed("/", "Klasör");

    vev::MessageResult r = engine->download_item(folder, dest);

    ASSERT_FALSE(r.ok());
    // The error names the child that failed, not the folder that was asked for.
    EXPECT_EQ(str(r.error()), "İndirme hatası (2.txt): HTTP Hatası (403)");
    // The finished first file stays in place. tree_of also shows hidden entries, so a partial file
    // left over from 2.txt would appear here.
    EXPECT_EQ(tree_of(dest), (QStringList{"Klasör/", "Klasör/1.txt"}));
    std::vector<std::string> fetched;
    for (const auto& req : second_port_requests())
        fetched.push_back(req.path);
    EXPECT_EQ(fetched.size(), 2u);  // the third child is never asked for
    // The failed file gets a record of its own, but the folder gets none, since its record is
    // written only after all children succeed.
    EXPECT_EQ(record_lines(), "1.txt 3 B Başarılı\n2.txt 3 B Hata\n");

    server->clear_faults();
    // The same item and destination are used again. The local folder and 1.txt already exist, and
    // the retry must finish inside them rather than fail or make a second folder.
    r = engine->download_item(folder, dest);
    ASSERT_TRUE(r.ok()) << str(r.error());
    EXPECT_EQ(tree_of(dest), (QStringList{"Klasör/", "Klasör/1.txt", "Klasör/2.txt", "Klasör/3.txt"}));
    EXPECT_EQ(file_bytes(dest + "/Klasör/3.txt"), "üç");
}

TEST_F(FolderDownload, ListingFailureIsPassedOnUnchanged)
{
    server->with_drive([](vev::fake::FakeDriveTree& d) { return d.add_file("/Klasör/1.txt", "bir"); });
    const vev::CloudItem folder = listed("/", "Klasör");
    // The item was listed while signed in, so the first thing to fail is the listing of its
    // children inside download_item.
    engine->logout();
    ProgressLog progress;
    const vev::MessageResult r = engine->download_item(folder, dest, progress.cb());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(str(r.error()),
              "Oturum açılmamış. Lütfen 'Hesap & Bağlantı' sekmesinden Microsoft OneDrive hesabınızı bağlayın.");
    // tree_of gives an empty list for a missing folder as well as for an empty one. In both cases
    // no local "Klasör" is left behind by a listing that failed.
    EXPECT_TRUE(tree_of(dest).isEmpty());
    EXPECT_TRUE(progress.calls.empty());
    EXPECT_TRUE(records_written().empty());
}

// A server whose folder lists itself (or an ancestor) would have the walk recurse without end: the
// entry that closes the loop fails, and nothing past it is asked for.
TEST_F(FolderDownload, AFolderThatHoldsItselfFailsInsteadOfRecursing)
{
    // Has the same id as the folder item built by hand below, so meeting it during the walk means
    // the walk is back at its start.
    const vev_test::Json self{{"id", "LOOP!1"}, {"name", "Döngü"}, {"folder", {{"childCount", 2}}}};
    // Stands after the looping entry and points to the second port, so a request there would show
    // that the walk went on past the loop.
    const vev_test::Json file{{"id", "LOOP!2"}, {"name", "a.txt"}, {"size", 0},
                              {"@microsoft.graph.downloadUrl", server->second_origin() + "/dl/exact/yok"}};
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "lists itself" : "lists its parent");
        // Both rounds share one server. Routes of the first round would answer in the second, and
        // its log entries would add to the folder count.
        server->clear_routes();
        server->clear_log();
        const vev_test::Json inner{{"id", "LOOP!3"}, {"name", "İç"}, {"folder", {{"childCount", 1}}}};
        // The first matching route answers: the inner folder's before its parent's.
        if (!direct)
            server->add_route("GET", "/v1.0/me/drive/root:/D%C3%B6ng%C3%BC/%C4%B0%C3%A7:", true, [=](const vev::fake::FakeRequest&) {
                return vev::fake::FakeResponse::json(200, vev_test::Json{{"value", vev_test::Json::array({self, file})}});
            });
        server->add_route("GET", "/v1.0/me/drive/root:/D%C3%B6ng%C3%BC", true, [=](const vev::fake::FakeRequest&) {
            return vev::fake::FakeResponse::json(200, vev_test::Json{{"value", vev_test::Json::array({direct ? self : inner})}});
        });
        // Built by hand, with the path the routes above answer for, so no listing is needed first
        // and the log holds only the requests of the download itself.
        vev::CloudItem folder;
        folder.id = QStringLiteral("LOOP!1");
        folder.name = QStringLiteral("Döngü");
        folder.path = QStringLiteral("/Döngü");
        folder.is_folder = true;

        const vev::MessageResult r = engine->download_item(folder, dest + (direct ? "/a" : "/b"));

        ASSERT_FALSE(r.ok());
        EXPECT_EQ(str(r.error()), "'Döngü' klasörü kendi içinde yer alıyor (döngü); indirilmedi.");
        // When the folder lists itself, only its own listing is asked for. When it lists its
        // parent, İç is listed as well, which makes two. The looping entry is refused before a
        // request for its children.
        EXPECT_EQ(listed_folders().size(), direct ? 1u : 2u);
        EXPECT_TRUE(second_port_requests().empty());
        // Neither the folder nor the inner one gets a history record, as with any folder that does
        // not complete.
        EXPECT_TRUE(records_written().empty());
    }
}

}  // namespace
