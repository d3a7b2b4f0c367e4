// What the watcher sends where: skipped names, target folders, links, renames and finished downloads.
#include "tests/mount/live_mount_test_support_p.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

struct RuleCase {
    const char* label;
    QString remote_subpath;
    std::vector<QString> files;    // made below the mount folder after the start
    std::vector<QString> folders;  // empty folders made beside them
    std::vector<std::string> sent;  // in any order
    std::size_t folders_made;
};

class Watcher : public vev_test::LiveMountOnFake {};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.label; }

class WatcherRules : public vev_test::LiveMountOnFake, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(WatcherRules, SendsWhatTheRulesLetThroughToItsFolder)
{
    const RuleCase& c = GetParam();
    ASSERT_TRUE(start(c.remote_subpath).ok());
    server->clear_log();
    for (const QString& f : c.files)
        mount_file(f, "içerik " + f.toUtf8());
    for (const QString& f : c.folders)
        QDir().mkpath(in_mount(f));
    polls(3);

    EXPECT_THAT(uploads(), UnorderedElementsAreArray(c.sent));
    EXPECT_EQ(requests_with("POST"), c.folders_made);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WatcherRules,
    ::testing::Values(
        RuleCase{"skipped_names",
                 QStringLiteral("/Bulut"),
                 {".gizli", "indirme.part", "gecici.tmp", "tarayici.crdownload", "alt/.gizli2", "BUYUK.PART",
                  "not.tmp.txt", "part"},
                 {},
                 {"/Bulut/BUYUK.PART", "/Bulut/not.tmp.txt", "/Bulut/part"},
                 0},
        RuleCase{"root_target", QStringLiteral("/"), {"kok.txt", "a/b/derin.txt"}, {}, {"/kok.txt", "/a/b/derin.txt"}, 2},
        RuleCase{"trailing_slash", QStringLiteral("/Bulut//"), {"x.txt", "a/y.txt"}, {}, {"/Bulut/x.txt", "/Bulut/a/y.txt"}, 1},
        RuleCase{"empty_folder_makes_nothing", QStringLiteral("/Bulut"), {}, {"bos", "bos/daha_bos"}, {}, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// A finished download gets its final name: a new file, sent then. A rename sends the new name and
// leaves the old item.
TEST_F(Watcher, FinalNamesAndRenamesAreNewFiles)
{
    ASSERT_TRUE(start().ok());
    mount_file(QStringLiteral("film.mkv.crdownload"), "film");
    mount_file(QStringLiteral("eski_ad.txt"), "ad");
    polls(3);
    EXPECT_THAT(uploads(), ElementsAre("/Bulut/eski_ad.txt"));

    ASSERT_TRUE(QFile::rename(in_mount(QStringLiteral("film.mkv.crdownload")), in_mount(QStringLiteral("film.mkv"))));
    ASSERT_TRUE(QFile::rename(in_mount(QStringLiteral("eski_ad.txt")), in_mount(QStringLiteral("yeni_ad.txt"))));
    polls(3);

    EXPECT_THAT(uploads(), UnorderedElementsAre("/Bulut/eski_ad.txt", "/Bulut/film.mkv", "/Bulut/yeni_ad.txt"));
    EXPECT_EQ(remote_content("/Bulut/eski_ad.txt"), "ad");
    EXPECT_EQ(remote_content("/Bulut/film.mkv"), "film");
}

// Links to folders are not entered (so a link back up the tree cannot loop); a link to a file counts
// as that file; a broken link and a pipe are passed over without ending the pass.
TEST_F(Watcher, LinksAndSpecialFilesFollowTheWalkRules)
{
    const QString outside = local(QStringLiteral("disari"));
    text_file(QStringLiteral("disari/dis.txt"), "dışarıda");
    ASSERT_TRUE(start().ok());

    QDir().mkpath(in_mount(QStringLiteral("ic")));
    ASSERT_TRUE(QFile::link(outside, in_mount(QStringLiteral("klasor_baglantisi"))));
    ASSERT_TRUE(QFile::link(mount, in_mount(QStringLiteral("ic/yukari"))));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/dis.txt"), in_mount(QStringLiteral("kisayol.txt"))));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/yok.txt"), in_mount(QStringLiteral("kirik.txt"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(in_mount(QStringLiteral("boru"))).constData(), 0600), 0);
    mount_file(QStringLiteral("ic/gercek.txt"), "gerçek");
    polls(3);

    EXPECT_THAT(uploads(), UnorderedElementsAre("/Bulut/kisayol.txt", "/Bulut/ic/gercek.txt"));
    EXPECT_EQ(remote_content("/Bulut/kisayol.txt"), "dışarıda");
}

}  // namespace
