/*
 * Drives save_targets and load_targets of the bridge against a real file at MULTICLOUD_FILE() and
 * an in-memory credential store, then checks what landed in each. The fixture clears the file and
 * its set-aside copies before a test and gives it a fresh store. A Bridge built anew over the same
 * store stands for the next run of the program, because whatever the earlier bridge held in memory
 * is not in it. Notices are taken after a load or save to see what the user would be told.
 */
#include "tests/bridge_targets/targets_test_support_p.h"

#include "cloud_engine/core/engine_error.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>


namespace {

using bridge_test::MemoryStore;
using bridge_test::target;
using vev::MULTICLOUD_FILE;
using vev::MultiCloudTarget;

// Keeps order and duplicates, so one comparison checks the count, the order and the identity of
// the targets.
QStringList ids(const std::vector<MultiCloudTarget>& targets)
{
    QStringList out;
    for (const MultiCloudTarget& t : targets)
        out << t.id;
    return out;
}

// The files that a save set aside, oldest name first.
QStringList set_aside()
{
    const QFileInfo file(MULTICLOUD_FILE());
    // Folders are listed too, because a folder standing at the file's path is also moved aside.
    return QDir(file.absolutePath())
        .entryList({file.fileName() + QStringLiteral(".bad-*")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                   QDir::Name);
}

class TargetsFile : public ::testing::Test {
protected:
    // Besides running before each test, this is called by the table test between its cases, so it
    // must cope with whatever a previous case left.
    void SetUp() override
    {
        QDir dir(QFileInfo(MULTICLOUD_FILE()).absolutePath());
        dir.mkpath(QStringLiteral("."));
        // The trailing star also matches the ".bad-" copies; one left behind would spoil the
        // counts taken through set_aside().
        for (const QString& name : dir.entryList({QStringLiteral("multicloud_targets.json*")},
                                                 QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            // An entry may be a file or a folder, so both removals are tried: the first fails on a
            // folder, and the second finds nothing once a file is gone.
            QFile::remove(dir.filePath(name));
            QDir(dir.filePath(name)).removeRecursively();
        }
    }

    // A new fixture object is made for each test, so the store starts empty; being shared, it
    // outlives the single Bridge objects built over it.
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
};

constexpr const char* kTwoTargetsFile = R"([
  {
    "id": "mc_1700000000",
    "name": "Şirket Nextcloud",
    "provider": "webdav",
    "host_or_path": "https://dav.example.org/remote.php/dav",
    "port": 0,
    "username": "ayşe",
    "secret_or_token": "",
    "remote_root": "/",
    "extra_json": ""
  },
  {
    "id": "mc_1700000001",
    "name": "Arşiv \"eski\" \\ sekme\t satır\n ve \u0001",
    "provider": "ftp",
    "host_or_path": "ftp.example.org",
    "port": 2121,
    "username": "",
    "secret_or_token": "",
    "remote_root": "/yedek",
    "extra_json": "{\"a\": 1}"
  }
])";

// The same two targets as in kTwoTargetsFile, but with their secrets filled in where the file has
// "".
std::vector<MultiCloudTarget> two_targets()
{
    // Port, remote_root and extra_json are left at their defaults, which the file must spell out
    // as 0, "/" and "".
    MultiCloudTarget a = target("mc_1700000000", "Şirket Nextcloud", "webdav",
                                "https://dav.example.org/remote.php/dav", "parola-ğüş");
    a.username = "ayşe";
    // A hex escape takes in every hex digit after it, so \x01 has to stay at the end of the
    // literal or be split from what follows.
    MultiCloudTarget b = target("mc_1700000001", "Arşiv \"eski\" \\ sekme\t satır\n ve \x01", "ftp",
                                "ftp.example.org", "ftp-parola");
    b.port = 2121;
    b.remote_root = "/yedek";
    b.extra_json = "{\"a\": 1}";
    return {a, b};
}

TEST_F(TargetsFile, NoFileGivesNoTargetsAndCreatesNothing)
{
    bridge_test::Bridge b(store);
    EXPECT_TRUE(b.bridge.load_targets().empty());
    EXPECT_FALSE(QFileInfo::exists(MULTICLOUD_FILE()));
    // A missing file is a normal first start, not a damaged one, so there is nothing to tell.
    EXPECT_EQ(b.bridge.take_notice(), QString());
}

TEST_F(TargetsFile, RoundTripKeepsTheLayoutAndMovesSecretsToTheStore)
{
    {
        // The block ends this bridge before the second one loads, so the secrets compared below
        // can only come from the store.
        bridge_test::Bridge b(store);
        b.bridge.save_targets(two_targets());
        EXPECT_EQ(b.bridge.take_notice(), QString());
    }
    EXPECT_EQ(bridge_test::read_bytes(MULTICLOUD_FILE()), QByteArray(kTwoTargetsFile));
    EXPECT_EQ(bridge_test::mode_of(MULTICLOUD_FILE()), 0600u);
    // The whole map is compared, which also rules out extra entries. A key is "multicloud_target:"
    // followed by the target's id.
    EXPECT_EQ(store->values, (std::map<QString, std::string>{{"multicloud_target:mc_1700000000", "parola-ğüş"},
                                                             {"multicloud_target:mc_1700000001", "ftp-parola"}}));

    bridge_test::Bridge again(store);
    const std::vector<MultiCloudTarget> loaded = again.bridge.load_targets();
    const std::vector<MultiCloudTarget> saved = two_targets();
    // Stops the test here on a wrong count, since the loop indexes both lists up to 2.
    ASSERT_EQ(loaded.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded[i].id, saved[i].id);
        EXPECT_EQ(loaded[i].name, saved[i].name);
        EXPECT_EQ(loaded[i].provider, saved[i].provider);
        EXPECT_EQ(loaded[i].host_or_path, saved[i].host_or_path);
        EXPECT_EQ(loaded[i].port, saved[i].port);
        EXPECT_EQ(loaded[i].username, saved[i].username);
        EXPECT_EQ(loaded[i].secret_or_token, saved[i].secret_or_token);
        EXPECT_EQ(loaded[i].remote_root, saved[i].remote_root);
        EXPECT_EQ(loaded[i].extra_json, saved[i].extra_json);
    }
    EXPECT_EQ(bridge_test::read_bytes(MULTICLOUD_FILE()), QByteArray(kTwoTargetsFile));  // loading writes nothing
}

TEST_F(TargetsFile, AnEmptyListIsWrittenAsTwoBrackets)
{
    bridge_test::Bridge b(store);
    // Saving no targets still creates the file, and the result is a whole file that loads without
    // being set aside.
    b.bridge.save_targets({});
    EXPECT_EQ(bridge_test::read_bytes(MULTICLOUD_FILE()), QByteArray("[]"));
    EXPECT_EQ(bridge_test::mode_of(MULTICLOUD_FILE()), 0600u);
}

TEST_F(TargetsFile, AMissingOptionalMemberTakesItsDefault)
{
    // The element has just the four members that have no default here; the table below shows that
    // dropping host_or_path makes an element bad.
    bridge_test::write_bytes(MULTICLOUD_FILE(),
                             R"([{"id": "usb_sdb1", "name": "Disk", "provider": "usb_disk", "host_or_path": "/media/d"}])");
    bridge_test::Bridge b(store);
    const auto loaded = b.bridge.load_targets();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].port, 0);
    EXPECT_EQ(loaded[0].username, QString());
    // Neither the file nor the store has a secret for this id, and that gives an empty string, not
    // an error.
    EXPECT_EQ(loaded[0].secret_or_token, QString());
    EXPECT_EQ(loaded[0].remote_root, QStringLiteral("/"));
    EXPECT_EQ(loaded[0].extra_json, QString());
}

// What each file gives, and whether the next save must set it aside first because it was not read whole.
TEST_F(TargetsFile, StrictReaderCutsAtTheFirstBadElement)
{
    // The table builds its files from these: a is a good element without a port, b a good one with
    // a port.
    const QByteArray whole(kTwoTargetsFile);
    const QByteArray a = R"({"id": "a", "name": "A", "provider": "ftp", "host_or_path": "h"})";
    const QByteArray b = R"({"id": "b", "name": "B", "provider": "sftp", "host_or_path": "h", "port": 22})";
    // ids is what a load must return, in order; set_aside tells whether the save after that load
    // must move the old file away.
    struct Case {
        const char* label;
        QByteArray bytes;
        QStringList ids;
        bool set_aside;
    };
    // Elements before the first bad one are kept and everything from it on is dropped, even good
    // ones: [a, null, b] gives just "a". Anything that is not an array gives nothing. The port
    // 4294967317 is 2^32 + 21, so a reader that cut it to 32 bits would wrongly accept it as 21.
    const Case cases[] = {
        {"whole file", whole, {"mc_1700000000", "mc_1700000001"}, false},
        {"empty list", "[]", {}, false},
        {"two targets sharing an id", "[" + a + ", " + a + "]", {"a", "a"}, false},
        {"empty object", "{}", {}, true},
        {"empty file", "", {}, true},
        {"not JSON", "hedefler", {}, true},
        {"JSON null", "null", {}, true},
        {"byte-order mark", "\xEF\xBB\xBF" + whole, {}, true},
        {"cut in the middle", whole.left(whole.size() / 2), {}, true},
        {"not UTF-8", "[{\"id\": \"a\", \"name\": \"\xC5\", \"provider\": \"ftp\", \"host_or_path\": \"h\"}]", {}, true},
        {"extra member in the second",
         "[" + a + R"(, {"id": "x", "name": "X", "provider": "ftp", "host_or_path": "h", "renk": "mavi"}, )" + b + "]",
         {"a"},
         true},
        {"port as a text in the third", "[" + a + ", " + b +
                                            R"(, {"id": "c", "name": "C", "provider": "ftp", "host_or_path": "h", "port": "21"}])",
         {"a", "b"}, true},
        {"port with a fraction", "[" + a + R"(, {"id": "c", "name": "C", "provider": "ftp", "host_or_path": "h", "port": 21.5}])",
         {"a"}, true},
        {"port past int", "[" + a + R"(, {"id": "c", "name": "C", "provider": "ftp", "host_or_path": "h", "port": 4294967317}])",
         {"a"}, true},
        {"name as a number", R"([{"id": "c", "name": 7, "provider": "ftp", "host_or_path": "h"}])", {}, true},
        {"secret as null", "[" + a + R"(, {"id": "c", "name": "C", "provider": "ftp", "host_or_path": "h", "secret_or_token": null}])",
         {"a"}, true},
        {"null element", "[" + a + ", null, " + b + "]", {"a"}, true},
        {"string element", "[" + a + ", \"b\"]", {"a"}, true},
        {"no host_or_path", "[" + a + R"(, {"id": "c", "name": "C", "provider": "ftp"}])", {"a"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the file and the set-aside copy of the previous case, so that exactly one copy
        // can be expected below. The store is not replaced.
        SetUp();
        bridge_test::write_bytes(MULTICLOUD_FILE(), c.bytes);
        bridge_test::Bridge bridge(store);
        const auto loaded = bridge.bridge.load_targets();
        EXPECT_EQ(ids(loaded), c.ids);

        // Saves the possibly shortened list on the same bridge. Writing it straight over the file
        // would lose the elements after the cut, which is why the old bytes must be moved first.
        bridge.bridge.save_targets(loaded);
        const QStringList aside = set_aside();
        if (c.set_aside) {
            // A fatal check, because aside[0] is read next; a failure ends the whole table, not
            // just this case.
            ASSERT_EQ(aside.size(), 1);
            const QString moved = QFileInfo(MULTICLOUD_FILE()).absoluteDir().filePath(aside[0]);
            EXPECT_EQ(bridge_test::read_bytes(moved), c.bytes);  // the only copy of what was lost
            EXPECT_EQ(bridge.bridge.take_notice(), QStringLiteral("⚠ Bozuk hedefler dosyası kenara alındı: ") + moved);
        } else {
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_EQ(bridge.bridge.take_notice(), QString());
        }
        // The save left a whole file holding the same targets, so a second load gives the same
        // ids.
        EXPECT_EQ(ids(bridge.bridge.load_targets()), c.ids);
    }
}

TEST_F(TargetsFile, AnUnreadableFileGivesNoTargetsAndIsSetAsideBeforeASave)
{
    // Root reads through permissions: a folder where the file belongs cannot be read by anyone.
    ASSERT_TRUE(QDir().mkpath(MULTICLOUD_FILE()));
    // With a file inside, the test can tell a folder that was moved with its contents from one
    // that was emptied or replaced.
    bridge_test::write_bytes(MULTICLOUD_FILE() + "/kalan", "x");
    bridge_test::Bridge b(store);
    EXPECT_TRUE(b.bridge.load_targets().empty());
    b.bridge.save_targets({target("mc_5", "Yeni", "ftp", "h")});
    ASSERT_EQ(set_aside().size(), 1);
    EXPECT_TRUE(QFileInfo(QFileInfo(MULTICLOUD_FILE()).absoluteDir().filePath(set_aside()[0]) + "/kalan").exists());
    // Only the start is compared, since the rest is the path of the moved folder.
    EXPECT_TRUE(b.bridge.take_notice().startsWith(QStringLiteral("⚠ Bozuk hedefler dosyası kenara alındı: ")));
    EXPECT_EQ(ids(b.bridge.load_targets()), QStringList{"mc_5"});
}

TEST_F(TargetsFile, SecretsWrittenInTheClearLoadAndMoveToTheStoreOnTheNextSave)
{
    bridge_test::write_bytes(
        MULTICLOUD_FILE(),
        R"([{"id": "mc_1", "name": "Eski", "provider": "webdav", "host_or_path": "https://h/", "secret_or_token": "açık-parola"}])");
    // Both places hold a secret for mc_1, and they differ, so the load shows which one is
    // preferred.
    store->values["multicloud_target:mc_1"] = "depodaki";  // the file's own value wins
    bridge_test::Bridge b(store);
    auto loaded = b.bridge.load_targets();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].secret_or_token, QStringLiteral("açık-parola"));

    b.bridge.save_targets(loaded);
    EXPECT_FALSE(bridge_test::read_bytes(MULTICLOUD_FILE()).contains("açık-parola"));
    EXPECT_TRUE(bridge_test::read_bytes(MULTICLOUD_FILE()).contains("\"secret_or_token\": \"\""));
    // The save replaces the older entry, so file and store no longer disagree.
    EXPECT_EQ(store->values["multicloud_target:mc_1"], "açık-parola");
    // A new bridge reads a file whose secret is now "", so this value has to come from the store.
    EXPECT_EQ(bridge_test::Bridge(store).bridge.load_targets()[0].secret_or_token, QStringLiteral("açık-parola"));
}

TEST_F(TargetsFile, DeletingATargetDeletesItsCredentialEntry)
{
    bridge_test::Bridge b(store);
    // The disk target has no secret and therefore gets no store entry, as the map below confirms.
    b.bridge.save_targets({target("mc_1", "A", "webdav", "https://a/", "pa"), target("mc_2", "B", "ftp", "b", "pb"),
                           target("usb_sdb1", "Disk", "usb_disk", "/media/d")});
    auto loaded = b.bridge.load_targets();
    loaded.erase(loaded.begin());  // the window saves the list without the deleted one
    // There is no separate delete call: a save drops the entries of targets that are no longer in
    // the list.
    b.bridge.save_targets(loaded);
    EXPECT_EQ(store->values, (std::map<QString, std::string>{{"multicloud_target:mc_2", "pb"}}));
    EXPECT_EQ(ids(b.bridge.load_targets()), (QStringList{"mc_2", "usb_sdb1"}));
}

TEST_F(TargetsFile, TargetsSharingAnIdNeverShareASecret)
{
    bridge_test::Bridge b(store);
    // Store keys are built from ids, so two targets with one id would meet in a single entry, and
    // the later secret would replace the earlier. A fresh bridge must still return "pa" and "pb"
    // in their places; the ids themselves are not checked.
    b.bridge.save_targets({target("mc_1", "A", "webdav", "https://a/", "pa"), target("mc_1", "B", "webdav", "https://b/", "pb")});
    const auto loaded = bridge_test::Bridge(store).bridge.load_targets();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].secret_or_token, QStringLiteral("pa"));
    EXPECT_EQ(loaded[1].secret_or_token, QStringLiteral("pb"));
}

TEST_F(TargetsFile, AnEmptySecretLeavesTheStoredOneAlone)
{
    // A load that could not reach the store hands back "": saving that list must not lose the secret.
    bridge_test::Bridge b(store);
    b.bridge.save_targets({target("mc_1", "A", "webdav", "https://a/", "pa")});
    // target() leaves the secret empty here. A save takes that as "not known" and keeps the entry;
    // removing the target from the list is what deletes it.
    b.bridge.save_targets({target("mc_1", "A", "webdav", "https://a/")});
    EXPECT_EQ(store->values["multicloud_target:mc_1"], "pa");
}

TEST_F(TargetsFile, WithoutAStoreSecretsStayInMemoryAndTheUserIsToldOnce)
{
    store->reachable = false;
    bridge_test::Bridge b(store);
    b.bridge.save_targets(
        {target("mc_1", "A", "webdav", "https://a/", "gizli-1"), target("mc_2", "B", "ftp", "b", "gizli-2")});
    // MemoryStore counts a write before refusing it, so 1 means that the second target's secret
    // was not even offered.
    EXPECT_EQ(store->writes, 1);  // one refusal is enough for the whole list
    const QByteArray file = bridge_test::read_bytes(MULTICLOUD_FILE());
    // Both secrets start with this text, so one search covers them.
    EXPECT_FALSE(file.contains("gizli"));
    const QString notice = b.bridge.take_notice();
    EXPECT_EQ(notice, QStringLiteral("⚠ Parola deposuna ulaşılamadı: hedef parolaları dosyaya yazılmadı, yalnızca "
                                     "program kapanana kadar bellekte tutuluyor."));

    // The same run still has them, also after another save; the user is not told again.
    auto loaded = b.bridge.load_targets();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].secret_or_token, QStringLiteral("gizli-1"));
    EXPECT_EQ(loaded[1].secret_or_token, QStringLiteral("gizli-2"));
    b.bridge.save_targets(loaded);
    // take_notice() emptied the notice above, and the second save meets the same unreachable store
    // without raising it again.
    EXPECT_EQ(b.bridge.take_notice(), QString());

    // A deleted target's secret goes from memory too: a later target of the same id does not get it.
    loaded.pop_back();
    // This save, without mc_2, is the one that must forget its secret. The next brings mc_2 back
    // with an empty secret, so if "gizli-2" were still in memory the load would hand it out.
    b.bridge.save_targets(loaded);
    b.bridge.save_targets({loaded[0], target("mc_2", "B", "ftp", "b")});
    EXPECT_EQ(b.bridge.load_targets()[1].secret_or_token, QString());

    // A new run has nothing to read them from.
    store->reachable = true;
    // The store answers again but never received the secrets, so a new bridge finds an empty one.
    EXPECT_EQ(bridge_test::Bridge(store).bridge.load_targets()[0].secret_or_token, QString());
}

TEST_F(TargetsFile, AStoreThatCannotBeReadIsAskedOnceAndToldOnce)
{
    bridge_test::Bridge b(store);
    b.bridge.save_targets({target("mc_1", "A", "webdav", "https://a/", "pa"), target("mc_2", "B", "ftp", "b", "pb")});
    store->reachable = false;
    // Reset so that the count covers the load alone and not the save before it.
    store->reads = 0;
    const auto loaded = b.bridge.load_targets();
    // Two targets need a secret, but the first "unavailable" answer ends the asking for both.
    EXPECT_EQ(store->reads, 1);
    // The secrets went to the store when they were saved, so this bridge has no copy in memory to
    // fall back on.
    EXPECT_EQ(loaded[0].secret_or_token, QString());
    EXPECT_EQ(b.bridge.take_notice(), QStringLiteral("⚠ Parola deposuna ulaşılamadı: bazı hedeflerin parolaları okunamadı."));
    // The store is still unreachable, so this load fails in the same way; just the notice is held
    // back.
    b.bridge.load_targets();
    EXPECT_EQ(b.bridge.take_notice(), QString());
}

TEST_F(TargetsFile, AFailedWriteLeavesTheOldFileAndThrows)
{
    bridge_test::Bridge b(store);
    b.bridge.save_targets({target("mc_1", "A", "ftp", "h")});
    const QByteArray before = bridge_test::read_bytes(MULTICLOUD_FILE());
    {
        // The list needs far more than 16 bytes, so the write fails partway. The limit is kept to
        // this block, away from the checks that follow.
        vev_test::FileSizeLimit limit(16);
        EXPECT_THROW(
            b.bridge.save_targets({target("mc_1", "A", "ftp", "h"), target("mc_2", "Uzun bir ad", "ftp", "h")}),
            vev::StateFileError);
    }
    // Unchanged bytes show that the new content is not written over the old file in place.
    EXPECT_EQ(bridge_test::read_bytes(MULTICLOUD_FILE()), before);
    const QDir dir = QFileInfo(MULTICLOUD_FILE()).absoluteDir();
    // The temporary name starts with a dot, so without QDir::Hidden the listing would be empty
    // even if one were left.
    EXPECT_TRUE(dir.entryList({".multicloud_targets.json*"}, QDir::Files | QDir::Hidden).isEmpty());  // no temp left
}

}  // namespace

int main(int argc, char** argv)
{
    // Created before the tests run and alive until they end, so Qt code that needs an application
    // object finds one.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
