/*
 * Checks how the engine loads, merges and saves its settings, by putting raw bytes at the settings
 * path, building an engine and comparing its settings with the disk. Each test first clears the
 * engine's files and each engine gets a new in-memory store, so only the settings file links one
 * engine to the next. Loading lays a readable object over the defaults and otherwise uses the
 * defaults alone. Saving merges the given keys into the current set, updates memory, then writes
 * the complete set.
 */
#include <gtest/gtest.h>

#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/engine_setup/engine_test_support_p.h"

namespace {

using Json = nlohmann::ordered_json;
using vev_test::read_bytes;
using vev_test::write_bytes;

// ordered_json iterates in insertion order, so the list shows the order in which keys were added
// or read.
std::vector<std::string> keys_of(const Json& j)
{
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items())
        keys.push_back(k);
    return keys;
}

// This set is spelled out separately from the engine's own defaults, so a change there has to be
// repeated here, key order included.
Json defaults()
{
    const std::string home = QDir::homePath().toStdString();
    return Json{{"client_id", vev::DEFAULT_CLIENT_ID},
                {"redirect_uri", "http://localhost:53682/"},
                {"default_local_dir", home},
                {"default_backup_local_dir", home + "/OneDrive_Vev_Yedek"},
                {"chunk_size_mb", 5}};
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override { vev_test::clear_engine_files(); }
    std::unique_ptr<vev::OneDriveEngine> engine()
    {
        return std::make_unique<vev::OneDriveEngine>(std::make_shared<vev_test::MemoryStore>());
    }
};

TEST_F(Settings, NoFileGivesDefaultsAndWritesNothingUntilSaved)
{
    auto e = engine();
    EXPECT_EQ(*e->settings(), defaults());
    EXPECT_FALSE(QFile::exists(vev::SETTINGS_FILE()));

    // One key is passed, yet all five are written, because the merge starts from the current
    // settings. The text is indented by two blanks and has no final line break.
    e->save_settings(Json{{"client_id", "11111111-2222-3333-4444-555555555555"}});
    const std::string home = QDir::homePath().toStdString();
    EXPECT_EQ(read_bytes(vev::SETTINGS_FILE()).toStdString(),
              "{\n"
              "  \"client_id\": \"11111111-2222-3333-4444-555555555555\",\n"
              "  \"redirect_uri\": \"http://localhost:53682/\",\n"
              "  \"default_local_dir\": \"" + home + "\",\n"
              "  \"default_backup_local_dir\": \"" + home + "/OneDrive_Vev_Yedek\",\n"
              "  \"chunk_size_mb\": 5\n"
              "}");
}

TEST_F(Settings, FileContentsMergeOrFallBackToDefaults)
{
    Json only_empty_client = defaults();
    only_empty_client["client_id"] = "";
    Json with_extra = defaults();
    with_extra["mount_local_dir"] = "/home/x/OneDrive_Vev";
    Json typed_as_found = defaults();
    typed_as_found["chunk_size_mb"] = "on";

    // The refused files mostly carry an empty client_id, so getting the default id back shows that
    // the whole file was dropped and not partly merged. The 200000 open brackets would exhaust the
    // stack of a parser that recursed without a limit.
    const struct {
        const char* name;
        QByteArray file;
        Json expected;
    } cases[] = {
        {"only an empty client_id", R"({"client_id": ""})", only_empty_client},
        {"extra key kept after the defaults", R"({"mount_local_dir": "/home/x/OneDrive_Vev"})", with_extra},
        {"values taken as they are", R"({"chunk_size_mb": "on"})", typed_as_found},
        {"byte-order mark", "\xEF\xBB\xBF{\"client_id\": \"\"}", defaults()},
        {"malformed", R"({"client_id": )", defaults()},
        {"the number 5", "5", defaults()},
        {"a list", R"([{"client_id": ""}])", defaults()},
        {"not utf-8", "{\"client_id\": \"\xfe\"}", defaults()},
        {"hostile nesting", QByteArray(200000, '['), defaults()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(vev::SETTINGS_FILE(), c.file);
        auto e = engine();
        EXPECT_EQ(*e->settings(), c.expected);
        EXPECT_EQ(keys_of(*e->settings()), keys_of(c.expected));
        EXPECT_EQ(read_bytes(vev::SETTINGS_FILE()), c.file);  // loading leaves the file alone
    }
}

TEST_F(Settings, SaveWritesEverythingAndKeepsKeyOrder)
{
    write_bytes(vev::SETTINGS_FILE(), R"({"mount_local_dir": "/m", "client_id": "c"})");
    auto e = engine();
    e->save_settings(Json{{"zeta", 1}, {"default_backup_local_dir", "/yedek"}, {"alpha", 2}});
    const auto file = vev::read_json_state_file(vev::SETTINGS_FILE());
    ASSERT_EQ(file.status, vev::StateFileStatus::read);
    // client_id takes its default position although the file lists it second. mount_local_dir
    // follows the defaults because it came from the file, and zeta and alpha come last in the
    // order passed to the save, not sorted.
    EXPECT_EQ(keys_of(file.value), (std::vector<std::string>{"client_id", "redirect_uri", "default_local_dir",
                                                             "default_backup_local_dir", "chunk_size_mb",
                                                             "mount_local_dir", "zeta", "alpha"}));
    EXPECT_EQ(file.value["client_id"], "c");
    EXPECT_EQ(file.value["default_backup_local_dir"], "/yedek");
    EXPECT_EQ(file.value, *e->settings());
}

// The first save after a bad file keeps that file's bytes aside, says where, and writes the new set;
// a readable file is simply replaced and a missing one leaves nothing aside.
TEST_F(Settings, SaveMovesABadFileAsideFirst)
{
    const struct {
        const char* name;
        // nullopt means that no file is written at all, which is a different case from an empty
        // file.
        std::optional<QByteArray> file;
        bool aside;
    } cases[] = {
        {"cut short", QByteArray(R"({"client_id": "c", "mount_local_dir": )"), true},
        {"byte-order mark", QByteArray("\xEF\xBB\xBF{\"client_id\": \"c\"}"), true},
        {"not utf-8", QByteArray("{\"client_id\": \"\xfe\"}"), true},
        {"a list", QByteArray(R"([{"client_id": "c"}])"), true},
        {"readable", QByteArray(R"({"client_id": "c"})"), false},
        {"no file", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vev_test::clear_engine_files();
        const QDir config = QFileInfo(vev::SETTINGS_FILE()).dir();
        // clear_engine_files removes the settings and token paths but not the copies set aside
        // beside them. One left from an earlier round would break the count of exactly one below.
        for (const QString& old : config.entryList({QStringLiteral("*.bad-*")}, QDir::Files))
            QFile::remove(config.filePath(old));
        (void)vev::OneDriveEngine::take_state_file_notice();
        if (c.file)
            write_bytes(vev::SETTINGS_FILE(), *c.file);
        auto e = engine();
        e->save_settings(Json{{"chunk_size_mb", 10}});

        const QDir dir = QFileInfo(vev::SETTINGS_FILE()).dir();
        const QStringList aside =
            dir.entryList({QFileInfo(vev::SETTINGS_FILE()).fileName() + QStringLiteral(".bad-*")}, QDir::Files);
        // The notice is static and so shared by all engines in the process; the take before the
        // save discarded whatever an earlier test had left.
        const QString notice = vev::OneDriveEngine::take_state_file_notice();
        if (c.aside) {
            ASSERT_EQ(aside.size(), 1);
            // The bad files loaded as defaults, so their "c" is absent from the newly saved set
            // and survives only in this copy.
            EXPECT_EQ(read_bytes(dir.filePath(aside[0])), *c.file);
            EXPECT_EQ(notice, QStringLiteral("⚠ Bozuk ayar dosyası kenara alındı: ") + dir.filePath(aside[0]));
        } else {
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
        }
        const auto now = vev::read_json_state_file(vev::SETTINGS_FILE());
        ASSERT_EQ(now.status, vev::StateFileStatus::read);
        EXPECT_EQ(now.value["chunk_size_mb"], 10);
    }
}

TEST_F(Settings, RefusedAndFailedSaves)
{
    auto e = engine();
    e->save_settings(Json{{"client_id", "eski"}});
    const QByteArray before = read_bytes(vev::SETTINGS_FILE());

    // An array has no keys to merge, so the save is refused before memory or file changes.
    EXPECT_THROW(e->save_settings(Json::array({"client_id"})), vev::InvalidValueError);
    EXPECT_EQ((*e->settings())["client_id"], "eski");
    EXPECT_EQ(read_bytes(vev::SETTINGS_FILE()), before);

    {
        // Sixteen bytes is less than the settings text needs, so the write cannot finish.
        vev_test::FileSizeLimit limit(16);
        EXPECT_THROW(e->save_settings(Json{{"client_id", "yeni"}}), vev::StateFileError);
    }
    EXPECT_EQ((*e->settings())["client_id"], "yeni");  // memory holds the merge
    // The old bytes are still complete, so a save must not cut or overwrite the existing file
    // before the new text is fully written.
    EXPECT_EQ(read_bytes(vev::SETTINGS_FILE()), before);

    // The byte 0xFF is not valid UTF-8 and cannot be written as JSON. That counts as a bad value,
    // not as a file failure, hence the different error type.
    EXPECT_THROW(e->save_settings(Json{{"client_id", std::string("\xff")}}), vev::InvalidValueError);
    EXPECT_EQ(read_bytes(vev::SETTINGS_FILE()), before);
}

TEST_F(Settings, TurkishLettersStayLetters)
{
    engine()->save_settings(Json{{"default_backup_local_dir", "/home/ğüşıİ/Yedekler"}});
    EXPECT_TRUE(read_bytes(vev::SETTINGS_FILE()).contains("/home/ğüşıİ/Yedekler"));
    EXPECT_EQ((*engine()->settings())["default_backup_local_dir"], "/home/ğüşıİ/Yedekler");
}

TEST_F(Settings, ReadersKeepTheSnapshotTheyHold)
{
    auto e = engine();
    // settings() returns a pointer to one fixed set, and a save puts a new set in place without
    // altering that one. A holder has to call settings() again to see "x".
    const auto before = e->settings();
    e->save_settings(Json{{"client_id", "x"}});
    EXPECT_EQ((*before)["client_id"], vev::DEFAULT_CLIENT_ID);
    EXPECT_EQ((*e->settings())["client_id"], "x");
}

}  // namespace
