/*
 * Checks how the engine keeps its backup profiles in one JSON file: the defaults, the exact bytes,
 * absent keys, unreadable files, new ids and parallel updates. A test prepares the file as raw
 * bytes or through a save or update, then compares the bytes on disk with what a load returns. The
 * tests share one real path, so the fixture removes that file and its bad copies before and after
 * each of them. The engine also holds a pending notice between calls, which has to be drained
 * before a test can compare it.
 */
#include <gtest/gtest.h>

#include "cloud_engine/core/engine_error.h"
#include "tests/history/record_store_test_support_p.h"

#include <QDateTime>

#include <set>
#include <thread>

namespace {

using Engine = vev::OneDriveEngine;
using Json = nlohmann::ordered_json;
using vev::BackupProfile;
using vev_test::read_bytes;
using vev_test::write_bytes;

const QString& profiles_file() { return vev::BACKUP_PROFILES_FILE(); }

// Sets the five keys a stored profile must have and leaves the media flag, interval, last run and
// last status at the struct's own defaults. The case with the optional keys absent relies on this,
// because it uses the result as its expected value.
BackupProfile profile(const QString& id, const QString& name = QStringLiteral("Ad"))
{
    BackupProfile p;
    p.id = id;
    p.name = name;
    p.local_dir = QStringLiteral("/yerel");
    p.remote_dir = QStringLiteral("/uzak");
    p.direction = QStringLiteral("two_way");
    return p;
}

// Lets the expected text follow whichever home directory the test runs under.
std::string home() { return QDir::homePath().toStdString(); }

class Profiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        vev_test::remove_with_bad_copies(profiles_file());
        // TearDown leaves the settings file in place, so the folder setting written by the first
        // test is cleared here before another test starts.
        QFile::remove(vev::SETTINGS_FILE());
        // Fetching the notice also empties it. A message left by an earlier test would otherwise
        // turn up in a later comparison.
        Engine::take_state_file_notice();
    }
    void TearDown() override { vev_test::remove_with_bad_copies(profiles_file()); }
};

TEST_F(Profiles, FirstLoadWritesTheThreeDefaultsOnlyOnce)
{
    // The setting does not move the third profile's folder.
    write_bytes(vev::SETTINGS_FILE(), R"({"default_backup_local_dir": "/baska/yer"})");

    // SetUp removed the file, so this load has to create the defaults, store them and return them.
    const auto first = Engine::load_backup_profiles();
    ASSERT_EQ(first.size(), 3u);
    // Comparing the whole text fixes the key order, the two-space indent, the raw UTF-8 letters
    // and the missing final newline. The home path is pasted in unescaped, so the texts agree as
    // long as it holds no quote, backslash or control character.
    const std::string expected =
        "[\n"
        "  {\n"
        "    \"id\": \"prof_photos\",\n"
        "    \"name\": \"Fotoğraf & Videolarımı OneDrive'a Yedekle\",\n"
        "    \"local_dir\": \"" + home() + "/Pictures\",\n"
        "    \"remote_dir\": \"/Vev_Yedekler/Resimler\",\n"
        "    \"direction\": \"pc_to_cloud\",\n"
        "    \"only_media\": true,\n"
        "    \"auto_interval_min\": 0,\n"
        "    \"last_run\": \"Henüz çalıştırılmadı\",\n"
        "    \"last_status\": \"Bekliyor\"\n"
        "  },\n"
        "  {\n"
        "    \"id\": \"prof_docs\",\n"
        "    \"name\": \"Belgelerimi OneDrive'a Yedekle\",\n"
        "    \"local_dir\": \"" + home() + "/Documents\",\n"
        "    \"remote_dir\": \"/Vev_Yedekler/Belgeler\",\n"
        "    \"direction\": \"pc_to_cloud\",\n"
        "    \"only_media\": false,\n"
        "    \"auto_interval_min\": 0,\n"
        "    \"last_run\": \"Henüz çalıştırılmadı\",\n"
        "    \"last_status\": \"Bekliyor\"\n"
        "  },\n"
        "  {\n"
        "    \"id\": \"prof_cloud_to_pc\",\n"
        "    \"name\": \"OneDrive Dosyalarımı Bilgisayara Yedekle\",\n"
        "    \"local_dir\": \"" + home() + "/OneDrive_Vev_Yedek\",\n"
        "    \"remote_dir\": \"/\",\n"
        "    \"direction\": \"cloud_to_pc\",\n"
        "    \"only_media\": false,\n"
        "    \"auto_interval_min\": 0,\n"
        "    \"last_run\": \"Henüz çalıştırılmadı\",\n"
        "    \"last_status\": \"Bekliyor\"\n"
        "  }\n"
        "]";
    EXPECT_EQ(read_bytes(profiles_file()).toStdString(), expected);

    // A rewrite with the same content would pass a byte comparison. A file replaced by a new one
    // gets another inode, which is what the second load is checked against.
    const ino_t written = vev_test::inode_of(profiles_file());
    EXPECT_EQ(Engine::load_backup_profiles(), first);
    EXPECT_EQ(vev_test::inode_of(profiles_file()), written);  // read, not written again

    // Only a missing file brings them back; an emptied list stays empty.
    Engine::save_backup_profiles({});
    // An empty list is stored as a file holding two characters, which keeps it distinct from a
    // missing file.
    EXPECT_EQ(read_bytes(profiles_file()), QByteArray("[]"));
    EXPECT_TRUE(Engine::load_backup_profiles().empty());
    EXPECT_EQ(read_bytes(profiles_file()), QByteArray("[]"));
}

TEST_F(Profiles, SaveWritesDeclarationOrderAndTextAsIs)
{
    // The values mix characters that JSON must escape (quotes, backslashes, a tab) with some it
    // need not (the apostrophe, Turkish letters, the check mark). The first group is escaped in
    // the file and the second stays as typed.
    BackupProfile p = profile(QStringLiteral("prof_1712345678"), QStringLiteral("Çağla'nın \"Özel\" Yedeği"));
    p.local_dir = QStringLiteral("C:\\Users\\Çağla\\Belgeler");
    p.only_media = true;
    p.auto_interval_min = 360;
    p.last_run = QStringLiteral("2024-03-05 09:07:03");
    p.last_status = QStringLiteral("✓ Başarılı\t(3)");
    Engine::save_backup_profiles({p});
    // The backslashes here are escaped twice, once for C++ and once for JSON: four in this source
    // are two in the file and one in the loaded path.
    EXPECT_EQ(read_bytes(profiles_file()).toStdString(),
              "[\n"
              "  {\n"
              "    \"id\": \"prof_1712345678\",\n"
              "    \"name\": \"Çağla'nın \\\"Özel\\\" Yedeği\",\n"
              "    \"local_dir\": \"C:\\\\Users\\\\Çağla\\\\Belgeler\",\n"
              "    \"remote_dir\": \"/uzak\",\n"
              "    \"direction\": \"two_way\",\n"
              "    \"only_media\": true,\n"
              "    \"auto_interval_min\": 360,\n"
              "    \"last_run\": \"2024-03-05 09:07:03\",\n"
              "    \"last_status\": \"✓ Başarılı\\t(3)\"\n"
              "  }\n"
              "]");
    const auto back = Engine::load_backup_profiles();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], p);

    // The store checks nothing: shared ids and unknown directions are kept as given.
    BackupProfile twin = profile(p.id, QStringLiteral("İkiz"));
    twin.direction = QStringLiteral("yanlara");
    Engine::save_backup_profiles({p, twin});
    const auto both = Engine::load_backup_profiles();
    ASSERT_EQ(both.size(), 2u);
    // Looking at the second entry by position also shows that the list order survives, although
    // both entries carry the same id.
    EXPECT_EQ(both[1], twin);
}

TEST_F(Profiles, ReadableFilesLoadWithDefaultsForAbsentKeys)
{
    struct Case {
        const char* what;
        const char* bytes;
        BackupProfile expected;
    };
    // Two optional values differ from the defaults, while the media flag and the last run stay
    // absent. The case therefore mixes given and defaulted keys in one object.
    BackupProfile reordered = profile(QStringLiteral("b"));
    reordered.auto_interval_min = 30;
    reordered.last_status = QStringLiteral("⚠ Hata");
    const Case cases[] = {
        {"optional keys absent",
         R"([{"id": "a", "name": "Ad", "local_dir": "/yerel", "remote_dir": "/uzak", "direction": "two_way"}])",
         profile(QStringLiteral("a"))},
        {"keys in another order",
         R"([{"last_status": "⚠ Hata", "direction": "two_way", "auto_interval_min": 30, "remote_dir": "/uzak",
              "local_dir": "/yerel", "name": "Ad", "id": "b"}])",
         reordered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(profiles_file(), c.bytes);
        const auto loaded = Engine::load_backup_profiles();
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0], c.expected);
        // The defaults are filled in in memory; the load does not write them back.
        EXPECT_EQ(read_bytes(profiles_file()), QByteArray(c.bytes));
        // Saving what was loaded writes all nine keys in declaration order.
        Engine::save_backup_profiles(loaded);
        // The expected text is built with the engine's own to_json and serialise_state, so this
        // ties a save to those functions. The literal layout is pinned by the two tests above.
        EXPECT_EQ(read_bytes(profiles_file()).toStdString(), vev::serialise_state(Json::array({vev::to_json(c.expected)})));
        // A file that merely lacks optional keys counts as readable, so the save replaces it
        // without setting a copy aside.
        EXPECT_TRUE(vev_test::bad_copies(profiles_file()).isEmpty());
    }
}

TEST_F(Profiles, UnreadableFileLoadsEmptyAndIsMovedAsideBeforeItIsReplaced)
{
    // One valid element without the surrounding array. Cases that build on it spoil a single
    // thing, so a failure has one cause. Cutting its last character removes the closing brace,
    // which lets a case append another key and close the object again.
    const std::string good =
        R"({"id": "a", "name": "Ad", "local_dir": "/l", "remote_dir": "/", "direction": "pc_to_cloud"})";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The rules are strict: an unknown key, a quoted boolean, a fractional number of minutes or a
    // null text makes the file unreadable, with no conversion. One faulty element spoils the whole
    // list, even when a good one stands before it. In the UTF-8 case, 0xC3 opens a two-byte
    // character but 0x28 cannot continue it.
    const Case cases[] = {
        {"empty file", ""},
        {"byte-order mark", "\xEF\xBB\xBF[" + good + "]"},
        {"not JSON", "[" + good},
        {"not UTF-8", "[{\"id\": \"\xc3\x28\"}]"},
        {"top-level object", good},
        {"element not an object", "[" + good + ", \"x\"]"},
        {"missing direction", R"([{"id": "a", "name": "Ad", "local_dir": "/l", "remote_dir": "/"}])"},
        {"extra key", "[" + good.substr(0, good.size() - 1) + R"(, "renk": "mavi"})" + "]"},
        {"text for the boolean", "[" + good.substr(0, good.size() - 1) + R"(, "only_media": "true"})" + "]"},
        {"fraction for minutes", "[" + good.substr(0, good.size() - 1) + R"(, "auto_interval_min": 1.5})" + "]"},
        {"null name", R"([{"id": "a", "name": null, "local_dir": "/l", "remote_dir": "/", "direction": "two_way"}])"},
    };
    // Each way of replacing the file sets the unreadable one aside first.
    enum class Writer { save, update };
    for (const Writer writer : {Writer::save, Writer::update})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (writer == Writer::save ? " / save" : " / update"));
            // SetUp ran once for the whole test, so a copy from the previous round would break the
            // count of exactly one below.
            vev_test::remove_with_bad_copies(profiles_file());
            const QByteArray original = QByteArray::fromStdString(c.bytes);
            write_bytes(profiles_file(), original);

            EXPECT_TRUE(Engine::load_backup_profiles().empty());  // no defaults either
            // An update that changes nothing leaves the file alone.
            EXPECT_TRUE(Engine::update_backup_profiles([](auto&) { return false; }).empty());
            // Neither the load nor the declined update may touch the file, make a copy or leave a
            // notice. Setting aside belongs to the write that would otherwise destroy the old
            // content.
            EXPECT_EQ(read_bytes(profiles_file()), original);
            EXPECT_TRUE(vev_test::bad_copies(profiles_file()).isEmpty());
            EXPECT_EQ(Engine::take_state_file_notice(), QString());

            const BackupProfile fresh = profile(QStringLiteral("prof_1"));
            if (writer == Writer::save)
                Engine::save_backup_profiles({fresh});
            else
                Engine::update_backup_profiles([&](auto& list) {
                    // The unreadable file reaches the callback as an empty list, so the new
                    // profile becomes the sole entry, just as with a save.
                    list.push_back(fresh);
                    return true;
                });
            EXPECT_EQ(Engine::load_backup_profiles(), std::vector<BackupProfile>{fresh});

            const QStringList copies = vev_test::bad_copies(profiles_file());
            ASSERT_EQ(copies.size(), 1);
            EXPECT_TRUE(vev_test::is_bad_copy_name(profiles_file(), copies[0])) << copies[0].toStdString();
            // The directory listing gives bare names, while the notice ends with the full path of
            // the copy.
            const QString copy = QFileInfo(profiles_file()).absoluteDir().filePath(copies[0]);
            EXPECT_EQ(read_bytes(copy), original);
            // This also empties the notice, which the next round needs because it expects none
            // before its own write.
            EXPECT_EQ(Engine::take_state_file_notice(),
                      QStringLiteral("⚠ Bozuk yedekleme profilleri dosyası kenara alındı: ") + copy);
        }
}

TEST_F(Profiles, WithoutConfigFolderEveryWriteFailsAndCreatesNoFolder)
{
    // The folder comes back when this object is destroyed at the end of the body, before TearDown
    // cleans up in it.
    vev_test::ConfigDirGone gone;
    // If the folder had not moved, the writes below could succeed and the test would prove
    // nothing.
    ASSERT_TRUE(gone.ok());
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"load that must write the defaults", [] { Engine::load_backup_profiles(); }},
        {"save", [] { Engine::save_backup_profiles({profile(QStringLiteral("a"))}); }},
        {"update", [] { Engine::update_backup_profiles([](auto&) { return true; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.call(), vev::StateFileError);
        // The folder must still be missing after the exception, and the next case depends on that
        // as well.
        EXPECT_FALSE(QFileInfo::exists(vev::CONFIG_DIR()));
    }
}

TEST_F(Profiles, ClockIdsAreRaisedUntilFree)
{
    struct Case {
        std::vector<const char*> stored;
        const char* expected;
    };
    // The clock is fixed at 1712345678. With that number and the next one taken, the id rises
    // twice to 1712345680, whatever the order of the list. With only 1712345679 taken, the clock's
    // own number is free and is used unchanged.
    const Case cases[] = {
        {{}, "prof_1712345678"},
        {{"prof_photos", "quick_sync"}, "prof_1712345678"},
        {{"prof_1712345678"}, "prof_1712345679"},
        {{"prof_1712345679", "prof_1712345678"}, "prof_1712345680"},
        {{"prof_1712345679"}, "prof_1712345678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<BackupProfile> stored;
        for (const char* id : c.stored)
            stored.push_back(profile(QString::fromUtf8(id)));
        EXPECT_EQ(Engine::make_backup_profile_id(stored, 1712345678), QString::fromUtf8(c.expected));
    }

    // Without a second argument the id follows the real clock. Reading the clock before and after
    // the call keeps the check valid when a second passes in between.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QString now_id = Engine::make_backup_profile_id({});
    ASSERT_TRUE(now_id.startsWith(QStringLiteral("prof_")));
    // Skips the five characters of the prefix. Text that is not a number converts to 0, which then
    // fails the lower bound.
    const qint64 n = now_id.mid(5).toLongLong();
    EXPECT_GE(n, before);
    EXPECT_LE(n, QDateTime::currentSecsSinceEpoch());
}

// Adds from many threads in the same second, the way the page and the runner share the file:
// none is lost and no two get the same id.
TEST_F(Profiles, ConcurrentUpdatesKeepEveryProfileWithDistinctIds)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 20;
    // Starting from a stored empty list keeps the three defaults out, so the final count is
    // exactly 8 * 20 = 160.
    Engine::save_backup_profiles({});
    std::vector<std::thread> threads;
    // The thread number is captured by value, since the loop variable changes while the threads
    // run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int n = 0; n < kPerThread; ++n)
                Engine::update_backup_profiles([&](std::vector<BackupProfile>& list) {
                    const QString name = QString::fromStdString(std::to_string(t) + "-" + std::to_string(n));
                    // The id is chosen inside the callback, from the list that this update will
                    // write. Chosen earlier, it could clash with a profile added meanwhile. All
                    // calls pass the same second, so the ids run from prof_1712345678 to
                    // prof_1712345837.
                    list.push_back(profile(Engine::make_backup_profile_id(list, 1712345678), name));
                    // The runner's kind of change on a profile someone else added.
                    if (list.size() > 1)
                        list.front().last_status = name;
                    return true;
                });
        });
    for (auto& th : threads)
        th.join();

    const auto stored = Engine::load_backup_profiles();
    // Two updates that started from the same old list would overwrite one another and leave fewer
    // than 160 entries.
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(kThreads * kPerThread));
    std::set<QString> ids;
    std::set<QString> names;
    for (const auto& p : stored) {
        ids.insert(p.id);
        names.insert(p.name);
    }
    // A set drops duplicates, so equal sizes mean that no id occurs twice.
    EXPECT_EQ(ids.size(), stored.size());
    EXPECT_EQ(names.size(), stored.size());
    // The first update met an empty list and got the clock's number unraised. Later profiles are
    // appended behind it.
    EXPECT_EQ(stored.front().id, QStringLiteral("prof_1712345678"));
    // An update puts its name both on the new last entry and in the first entry's status. If
    // "3-19" was written last, both places read "3-19".
    EXPECT_EQ(stored.front().last_status, stored.back().name);  // the last change is the one kept
}

}  // namespace
