// Uploading folder trees: order, dot entries, progress of the top level only, records after the
// entries, folders reused on a repeated run, a failing entry, and a link loop.
#include "tests/upload/upload_test_support_p.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vev::fake::FakeFault;
using vev::fake::FaultRule;
using vev_test::Progress;
using vev_test::summary;

// Both helpers read state after an upload: record_lines the saved history, folders_named the
// fake's drive tree.
class FolderUpload : public vev_test::UploadOnFake {
protected:
    // One line per record, as "name size status detail", in the order history() gives them. The
    // expectations below show that order is newest first, so the record written last stands at
    // index 0. The direction is left out and has to be checked on its own.
    std::vector<std::string> record_lines() const
    {
        std::vector<std::string> out;
        for (const auto& r : history())
            out.push_back(r.filename.toStdString() + " " + r.size_str.toStdString() + " " + r.status.toStdString() + " "
                          + r.detail.toStdString());
        return out;
    }

    std::size_t folders_named(const std::string& parent_path, const std::string& prefix) const
    {
        // A missing parent counts as 0, so an expectation of 1 fails with a plain number instead
        // of reading through a null pointer. The name is matched at its start only, so a second
        // folder stored beside the first under a longer name, such as "Proje 1", would be counted
        // too.
        return server->with_drive([&](vev::fake::FakeDriveTree& d) {
            std::size_t n = 0;
            const auto* parent = d.find_by_path(parent_path);
            if (!parent)
                return n;
            for (const auto* child : d.children(parent->id))
                if (child->is_folder && child->name.rfind(prefix, 0) == 0)
                    ++n;
            return n;
        });
    }
};

// The history keeps a folder's record behind those of its contents, and a dot entry leaves no
// trace in progress, records, drive or requests.
TEST_F(FolderUpload, WorksEntriesInNameOrderSkippingDotEntriesAndRecordsTheFolderLast)
{
    text_file(QStringLiteral("Proje/.git/config"), "gizli");
    text_file(QStringLiteral("Proje/B/x.txt"), "xx");
    text_file(QStringLiteral("Proje/a"), "a");
    text_file(QStringLiteral("Proje/c.txt"), "ccc");

    const vev::MessageResult result = engine->upload_path(local(QStringLiteral("Proje")), QStringLiteral("/"), recorder());

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value(), QStringLiteral("'Proje' klasörü OneDrive '/Proje' konumuna yüklendi."));
    // The sorted names are .git, a, B, c.txt. The skipped .git still holds position 0 of 4, so a
    // reports 1/4 = 25, B 50 and c.txt 75. Each call comes before its entry is sent, and 100
    // follows once the folder is done. x.txt inside B reports nothing.
    EXPECT_EQ(progress, (Progress{{25, QStringLiteral("Klasör yükleniyor: a")},
                                  {50, QStringLiteral("Klasör yükleniyor: B")},
                                  {75, QStringLiteral("Klasör yükleniyor: c.txt")},
                                  {100, QStringLiteral("Klasör yüklendi: Proje")}}));
    // Read from the bottom up this is the order of work: a, then x.txt before its folder B, then
    // c.txt, and Proje at the end.
    EXPECT_THAT(record_lines(), ElementsAre("Proje Klasör Başarılı /Proje", "c.txt 3 B Başarılı /Proje/c.txt",
                                            "B Klasör Başarılı /Proje/B", "x.txt 2 B Başarılı /Proje/B/x.txt",
                                            "a 1 B Başarılı /Proje/a"));
    EXPECT_EQ(history().at(0).direction, QStringLiteral("↑ Yükleme"));
    EXPECT_NE(remote_item("/Proje/B/x.txt"), nullptr) << server->dump_drive();
    EXPECT_EQ(remote_item("/Proje/.git"), nullptr) << server->dump_drive();
    // An absent remote item alone could also mean a request that failed. The log shows that none
    // naming .git was sent.
    for (const auto& r : server->requests())
        EXPECT_EQ(r.path.find(".git"), std::string::npos) << r.target;
}

TEST_F(FolderUpload, AnEmptyFolderIsMadeAndRecorded)
{
    ASSERT_TRUE(QDir().mkpath(local(QStringLiteral("Boş"))));
    server->with_drive([](vev::fake::FakeDriveTree& d) { return d.add_folder("/Belgeler"); });

    // The target ends in a slash here; the expected path /Belgeler/Boş shows that it is not
    // doubled.
    const vev::MessageResult result = engine->upload_path(local(QStringLiteral("Boş")), QStringLiteral("/Belgeler/"), recorder());

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    // With no entries there is no share to compute, so the closing 100 is the one call.
    EXPECT_EQ(progress, (Progress{{100, QStringLiteral("Klasör yüklendi: Boş")}}));
    const auto* folder = remote_item("/Belgeler/Boş");
    ASSERT_NE(folder, nullptr) << server->dump_drive();
    EXPECT_TRUE(folder->is_folder);
    EXPECT_THAT(record_lines(), ElementsAre("Boş Klasör Başarılı /Belgeler/Boş"));
}

TEST_F(FolderUpload, ARepeatedUploadReusesItsFolders)
{
    server->with_drive([](vev::fake::FakeDriveTree& d) { return d.add_folder("/Yedek"); });
    text_file(QStringLiteral("Proje/Alt/x.txt"), "x");
    const QString tree = local(QStringLiteral("Proje"));

    ASSERT_TRUE(engine->upload_path(tree, QStringLiteral("/Yedek")).ok());
    // Drops the requests of the first run, which did create folders, so the counts below belong to
    // the second run alone.
    server->clear_log();
    ASSERT_TRUE(engine->upload_path(tree, QStringLiteral("/Yedek")).ok());

    EXPECT_EQ(folders_named("/Yedek", "Proje"), 1u) << server->dump_drive();
    EXPECT_EQ(folders_named("/Yedek/Proje", "Alt"), 1u) << server->dump_drive();
    EXPECT_TRUE(graph_requests("POST").empty()) << "an existing folder was created again";
    // One look-up for Proje and one for Alt. The target /Yedek is not looked up, and x.txt goes
    // out as a PUT.
    EXPECT_EQ(graph_requests("GET").size(), 2u);
}

TEST_F(FolderUpload, AFolderThatIsMissingIsCreatedWithConflictFail)
{
    text_file(QStringLiteral("Yeni Klasör/x.txt"), "x");

    ASSERT_TRUE(engine->upload_path(local(QStringLiteral("Yeni Klasör")), QStringLiteral("/")).ok());

    const auto posts = graph_requests("POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/v1.0/me/drive/root/children");
    EXPECT_EQ(posts[0].body, R"({"name": "Yeni Klas\u00f6r", "folder": {}, "@microsoft.graph.conflictBehavior": "fail"})");
    EXPECT_EQ(folders_named("/", "Yeni"), 1u) << server->dump_drive();
}

// A folder look-up that fails for another reason than 404 makes no folder (it may well exist), and a
// create that fails goes unnoticed: either way the entries are sent all the same.
TEST_F(FolderUpload, AFailedLookUpOrCreateStillSendsTheEntries)
{
    // The posts field is the number of create attempts expected: 0 when the look-up fails, since
    // nothing proves the folder missing, and 1 when the create itself fails, so it is not tried
    // again.
    const struct {
        const char* what;
        std::string method;
        std::string path;
        int status;
        std::size_t posts;
    } cases[] = {
        {"look-up answers 503", "GET", "/v1.0/me/drive/root:/K", 503, 0},
        {"look-up answers 401", "GET", "/v1.0/me/drive/root:/K", 401, 0},
        {"create answers 500", "POST", "/v1.0/me/drive/root/children", 500, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->clear_faults();
        // The server outlives each case. A folder K or a fault left from the case before would
        // change what the look-up answers.
        server->with_drive([](vev::fake::FakeDriveTree& d) { d = vev::fake::FakeDriveTree(); });
        text_file(QStringLiteral("K/1.txt"), "1");
        text_file(QStringLiteral("K/2.txt"), "22");
        FaultRule rule;
        rule.method = c.method;
        rule.path = c.path;
        // The path is matched as a prefix, but the method must fit too, so the fault on root:/K
        // for GET leaves the PUTs below K alone. One use is enough to hit the first look-up or
        // create.
        rule.prefix = true;
        rule.times = 1;
        rule.fault = FakeFault::http(c.status);
        server->add_fault(rule);
        server->clear_log();

        (void)engine->upload_path(local(QStringLiteral("K")), QStringLiteral("/"));

        EXPECT_EQ(graph_requests("POST").size(), c.posts);
        const auto puts = graph_requests("PUT");
        // The count must stop the test before the two reads by index, which would run past the end
        // of a shorter list.
        ASSERT_EQ(puts.size(), 2u);
        EXPECT_EQ(puts[0].path, "/v1.0/me/drive/root:/K/1.txt:/content");
        EXPECT_EQ(puts[1].path, "/v1.0/me/drive/root:/K/2.txt:/content");
    }
}

// The error returned is that of the entry, not a text about the folder, and the same text stands
// in the entry's record.
TEST_F(FolderUpload, AFailingEntryStopsTheFolderWithItsOwnPair)
{
    text_file(QStringLiteral("K/1.txt"), "1");
    text_file(QStringLiteral("K/2.txt"), "22");
    text_file(QStringLiteral("K/3.txt"), "333");
    FaultRule rule;
    rule.method = "PUT";
    rule.path = "/v1.0/me/drive/root:/K/2.txt:/content";
    rule.fault = FakeFault::http(500);
    server->add_fault(rule);

    const vev::MessageResult result = engine->upload_path(local(QStringLiteral("K")), QStringLiteral("/"), recorder());

    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), StartsWith("Graph API Hatası (500): "));
    const auto lines = record_lines();
    // Two records and no third: 3.txt is not reached, and the folder K gets no record when it does
    // not finish.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "2.txt 2 B Hata " + result.error().toStdString());
    EXPECT_EQ(lines[1], "1.txt 1 B Başarılı /K/1.txt");
    EXPECT_EQ(remote_item("/K/3.txt"), nullptr) << "the entry after the failure was sent";
    // 2.txt is at position 1 of 3, so 33.3 is cut to 33. It was reported before the PUT failed,
    // and no 100 follows.
    EXPECT_EQ(progress.back(), std::make_pair(33, QStringLiteral("Klasör yükleniyor: 2.txt")));
}

// The order of work is a.txt, alt/b.txt, alt/geri, z.txt. The link points back to Kok, a folder
// already being uploaded, so the run ends there and z.txt is not sent.
TEST_F(FolderUpload, ALinkLoopIsAFailedEntryNeverRecursed)
{
    text_file(QStringLiteral("Kok/a.txt"), "a");
    text_file(QStringLiteral("Kok/alt/b.txt"), "b");
    text_file(QStringLiteral("Kok/z.txt"), "z");
    ASSERT_TRUE(QFile::link(local(QStringLiteral("Kok")), local(QStringLiteral("Kok/alt/geri"))));

    const vev::MessageResult result = engine->upload_path(local(QStringLiteral("Kok")), QStringLiteral("/"));

    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), StartsWith("Bağlantı döngüsü, yüklenmedi: "));
    EXPECT_THAT(result.error().toStdString(), HasSubstr("Kok/alt/geri"));
    // Unlike a failed PUT, the refused link leaves no record of its own, and neither alt nor Kok
    // is recorded as done.
    EXPECT_THAT(record_lines(), ElementsAre("b.txt 1 B Başarılı /Kok/alt/b.txt", "a.txt 1 B Başarılı /Kok/a.txt"));
    EXPECT_EQ(remote_item("/Kok/alt/geri"), nullptr) << server->dump_drive();
    EXPECT_EQ(remote_item("/Kok/z.txt"), nullptr) << server->dump_drive();
}

// The counterpart of the loop: a link is refused for leading back into its own chain, not for
// being a link. The remote folder takes the link's name, bag, and not the target's, Dis.
TEST_F(FolderUpload, ALinkToAFolderElsewhereIsFollowed)
{
    text_file(QStringLiteral("Dis/d.txt"), "d");
    ASSERT_TRUE(QDir().mkpath(local(QStringLiteral("Kok"))));
    ASSERT_TRUE(QFile::link(local(QStringLiteral("Dis")), local(QStringLiteral("Kok/bag"))));

    ASSERT_TRUE(engine->upload_path(local(QStringLiteral("Kok")), QStringLiteral("/")).ok());
    EXPECT_NE(remote_item("/Kok/bag/d.txt"), nullptr) << server->dump_drive();
}

// The share is position / total * 100 in doubles, then cut. 29 / 100.0 * 100 gives
// 28.999999999999996 and so 28, 57 gives 56 in the same way, while 50 comes out exact. Integer
// arithmetic or rounding would yield 29 and 57 and change these values.
TEST_F(FolderUpload, PercentsAreTruncatedAfterDoublePrecisionArithmetic)
{
    for (int i = 0; i < 100; ++i) {
        // The leading zero makes name order equal to number order, so progress[i] belongs to file
        // i.
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        text_file(QString::fromStdString("Yuz/f" + n), QByteArray());
    }

    ASSERT_TRUE(engine->upload_path(local(QStringLiteral("Yuz")), QStringLiteral("/"), recorder()).ok());

    // One call for each of the 100 files, plus the closing 100.
    ASSERT_EQ(progress.size(), 101u);
    EXPECT_EQ(progress[29], std::make_pair(28, QStringLiteral("Klasör yükleniyor: f29")));
    EXPECT_EQ(progress[57], std::make_pair(56, QStringLiteral("Klasör yükleniyor: f57")));
    EXPECT_EQ(progress[50].first, 50);
}

// The text behind the last slash of "Son/" is empty. The remote folder must still be named Son, or
// x.txt would land elsewhere.
TEST_F(FolderUpload, ATrailingSeparatorDoesNotEmptyTheName)
{
    text_file(QStringLiteral("Son/x.txt"), "x");
    const vev::MessageResult result = engine->upload_path(local(QStringLiteral("Son/")), QStringLiteral("/"));
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_NE(remote_item("/Son/x.txt"), nullptr) << server->dump_drive();
}

}  // namespace
