/*
 * Runs the folder set-up, the endpoint builder and the module initialisation against throwaway
 * directories and made-up environments, then checks paths, permission bits and errors. The folder
 * tests share a fixture whose temporary root holds a fake home and a fake temp folder: a case
 * shapes that tree, builds an input from it, calls the set-up, and inspects the returned paths or
 * the disk. The endpoint tests hand over an environment object or read constants, and touch no
 * disk. The module test reads the real process environment, so it depends on variables set before
 * the program starts.
 */
#include <gtest/gtest.h>

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/config/engine_folders.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/engine_error.h"
#include "tests/engine_setup/engine_test_support_p.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

namespace {

using vev::HostPlatform;
using vev_test::mode_of;

// Helper paths are relative to root_. GoogleTest builds a new fixture for each test and
// QTemporaryDir deletes its tree on destruction, so no test sees another's folders.
class Folders : public ::testing::Test {
public:
    QString at(const QString& rel) const { return QDir(root_.path()).filePath(rel); }
    void make(const QString& rel, unsigned mode = 0755)
    {
        // A failed ASSERT leaves make() only, not the calling test. The chmod that follows is
        // needed because mkpath's modes depend on the umask; it sets the last folder of the path
        // and not the parents made on the way.
        ASSERT_TRUE(QDir().mkpath(at(rel)));
        ::chmod(QFile::encodeName(at(rel)).constData(), mode);
    }
    // The parent folder has to exist already: write_bytes creates no folders and stays silent when
    // the open fails.
    void block(const QString& rel) { vev_test::write_bytes(at(rel), "not a folder"); }

    vev::FolderSetupInput input(HostPlatform platform, std::initializer_list<std::pair<const char*, QString>> env = {})
    {
        vev::FolderSetupInput in;
        in.platform = platform;
        // Values go in unchanged, so a caller who wants a path inside the fixture has to wrap it
        // in at() first.
        for (const auto& [k, v] : env)
            in.environment.insert(QString::fromLatin1(k), v);
        in.home = at("home");
        in.temp_dir = at("tmp");
        return in;
    }

    void SetUp() override
    {
        make("home");
        make("tmp");
    }

    QTemporaryDir root_;
};

TEST_F(Folders, OtherSystemsUnderHomeWithOwnerOnlyConfig)
{
    const auto f = vev::set_up_engine_folders(input(HostPlatform::other));
    EXPECT_FALSE(f.in_temp_fallback);
    EXPECT_EQ(f.config_dir, at("home/.config/rer-uduru"));
    EXPECT_EQ(f.cache_dir, at("home/.cache/rer-uduru"));
    // A usual umask of 022 would leave a new folder at 0755, so 0700 shows that the set-up sets
    // the mode itself.
    EXPECT_EQ(mode_of(f.config_dir), 0700u);
    EXPECT_TRUE(QDir(f.thumb_cache_dir).exists());
    EXPECT_TRUE(QDir(f.preview_cache_dir).exists());
    const std::pair<QString, const char*> files[] = {
        {f.thumb_cache_dir, "home/.cache/rer-uduru/thumbnails"},
        {f.preview_cache_dir, "home/.cache/rer-uduru/previews"},
        {f.token_file, "home/.config/rer-uduru/onedrive_token.json"},
        {f.settings_file, "home/.config/rer-uduru/settings.json"},
        {f.backup_profiles_file, "home/.config/rer-uduru/backup_profiles.json"},
        {f.transfer_history_file, "home/.config/rer-uduru/transfer_history.json"},
    };
    for (const auto& [got, want] : files)
        EXPECT_EQ(got, at(QString::fromLatin1(want)));
    EXPECT_FALSE(QFile::exists(f.settings_file));  // set-up writes no file
}

TEST_F(Folders, ExistingConfigTightenedCacheLeftAlone)
{
    make("home/.config/rer-uduru", 0755);
    make("home/.cache/rer-uduru", 0755);
    // Both folders start at 0755, which lets the two checks tell the treatments apart: the config
    // folder, where the token file goes, drops to 0700 while the cache keeps its mode.
    const auto f = vev::set_up_engine_folders(input(HostPlatform::other));
    EXPECT_EQ(mode_of(f.config_dir), 0700u);
    EXPECT_EQ(mode_of(f.cache_dir), 0755u);
}

TEST_F(Folders, BlockedFoldersMoveBothToAFreshPrivateTempFolder)
{
    // As root nothing is read-only, so a file stands where a folder has to go.
    const char* blockers[] = {"home/.config", "home/.cache", "home/.config/rer-uduru"};
    QStringList seen;
    for (const char* blocker : blockers) {
        SCOPED_TRACE(blocker);
        // The previous round left a plain file inside the fake home, so home is rebuilt. tmp is
        // not, so earlier fallback folders are still there when the next one gets its name.
        QDir(at("home")).removeRecursively();
        make("home");
        // This blocker sits one level deeper than the others, so its parent must be a real folder
        // before the file can be written.
        if (QString::fromLatin1(blocker) == "home/.config/rer-uduru")
            make("home/.config");
        block(QString::fromLatin1(blocker));

        const auto f = vev::set_up_engine_folders(input(HostPlatform::other));
        EXPECT_TRUE(f.in_temp_fallback);
        // For tmp/rer-uduru-ab12/config, base is tmp/rer-uduru-ab12 and its own parent is tmp.
        // Config and cache are both expected under this one base, even when only the cache side
        // was blocked.
        const QString base = QFileInfo(f.config_dir).path();
        EXPECT_EQ(QFileInfo(base).path(), at("tmp"));
        EXPECT_TRUE(QFileInfo(base).fileName().startsWith("rer-uduru-"));
        EXPECT_GT(QFileInfo(base).fileName().size(), QString("rer-uduru-").size());
        EXPECT_EQ(f.config_dir, base + "/config");
        EXPECT_EQ(f.cache_dir, base + "/cache");
        EXPECT_EQ(mode_of(base), 0700u);
        EXPECT_EQ(mode_of(f.config_dir), 0700u);
        EXPECT_TRUE(QDir(f.thumb_cache_dir).exists());
        EXPECT_EQ(f.settings_file, base + "/config/settings.json");
        EXPECT_FALSE(seen.contains(base));  // every run gets a folder of its own
        seen << base;
    }
}

TEST_F(Folders, WindowsRowsRunHereToo)
{
    // The platform is an input value, so the Windows path rules can run on another system. In the
    // last row only roam is blocked, yet the cache leaves the writable loc as well, and the folder
    // under tmp has a fixed name without a suffix.
    const struct Row {
        const char* name;
        std::function<void(Folders&)> prepare;
        std::vector<std::pair<const char*, const char*>> env;  // relative to the root
        const char* config;
        const char* cache;
        bool fallback;
    } rows[] = {
        {"both variables set", [](Folders&) {}, {{"APPDATA", "roam"}, {"LOCALAPPDATA", "loc"}},
         "roam/RER_UDURU", "loc/RER_UDURU", false},
        {"empty APPDATA", [](Folders&) {}, {{"APPDATA", ""}, {"LOCALAPPDATA", "loc"}},
         "home/AppData/Roaming/RER_UDURU", "loc/RER_UDURU", false},
        {"neither set", [](Folders&) {}, {}, "home/AppData/Roaming/RER_UDURU", "home/AppData/Local/RER_UDURU",
         false},
        {"unwritable roaming, writable local", [](Folders& t) { t.block("roam"); },
         {{"APPDATA", "roam"}, {"LOCALAPPDATA", "loc"}}, "tmp/RER_UDURU/config", "tmp/RER_UDURU/cache", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both removals are needed: removeRecursively clears a folder, while remove clears the
        // plain file that block() may have put under the same name.
        for (const char* dir : {"tmp", "roam", "loc", "home"}) {
            QDir(at(dir)).removeRecursively();
            QFile::remove(at(dir));
        }
        make("tmp");
        make("home");
        row.prepare(*this);
        vev::FolderSetupInput in = input(HostPlatform::windows);
        // *v is zero for an empty string. at() would turn that into the path of the root itself,
        // so an empty variable is inserted as an empty value instead.
        for (const auto& [k, v] : row.env)
            in.environment.insert(QString::fromLatin1(k), *v ? at(QString::fromLatin1(v)) : QString());
        const auto f = vev::set_up_engine_folders(in);
        EXPECT_EQ(f.config_dir, at(QString::fromLatin1(row.config)));
        EXPECT_EQ(f.cache_dir, at(QString::fromLatin1(row.cache)));
        EXPECT_EQ(f.in_temp_fallback, row.fallback);
        EXPECT_TRUE(QDir(f.config_dir).exists());
        EXPECT_TRUE(QDir(f.preview_cache_dir).exists());
        EXPECT_EQ(f.token_file, f.config_dir + "/onedrive_token.json");
    }
}

TEST_F(Folders, CacheSubfolderBlockedIsIgnored)
{
    make("home/.cache/rer-uduru");
    block("home/.cache/rer-uduru/thumbnails");
    const auto f = vev::set_up_engine_folders(input(HostPlatform::other));
    EXPECT_FALSE(f.in_temp_fallback);
    EXPECT_TRUE(QDir(f.preview_cache_dir).exists());
    // thumb_cache_dir still names its usual path, but a plain file stands there, and QDir::exists
    // is false for a file. Code using the path can't assume that the folder exists.
    EXPECT_FALSE(QDir(f.thumb_cache_dir).exists());
}

TEST_F(Folders, NoFallbackEitherFailsTheLoad)
{
    block("home/.config");
    vev::FolderSetupInput in = input(HostPlatform::other);
    // With a plain file as the temp folder, the fallback cannot be created either, so the set-up
    // has no place left and throws.
    block("tmp-file");
    in.temp_dir = at("tmp-file");
    EXPECT_THROW(vev::set_up_engine_folders(in), vev::StateFileError);

    // APPDATA points at the same plain file, so the Windows branch fails at its first choice and
    // again at its fallback.
    vev::FolderSetupInput win = input(HostPlatform::windows, {{"APPDATA", at("tmp-file")}});
    win.temp_dir = at("tmp-file");
    EXPECT_THROW(vev::set_up_engine_folders(win), vev::StateFileError);
}

TEST(Endpoints, PublishedDefaultsAndTestRoots)
{
    const auto d = vev::make_engine_endpoints(QProcessEnvironment());
    EXPECT_EQ(d.ms_auth_url, "https://login.microsoftonline.com/common/oauth2/v2.0/authorize");
    EXPECT_EQ(d.ms_token_url, "https://login.microsoftonline.com/common/oauth2/v2.0/token");
    EXPECT_EQ(d.ms_device_code_url, "https://login.microsoftonline.com/common/oauth2/v2.0/devicecode");
    EXPECT_EQ(d.native_redirect_uri, "https://login.microsoftonline.com/common/oauth2/nativeclient");
    // The base ends without a slash, so callers append paths that begin with one.
    EXPECT_EQ(d.graph_base_url + "/me/drive", "https://graph.microsoft.com/v1.0/me/drive");
    EXPECT_EQ(d.yandex_root, "https://webdav.yandex.ru");
    EXPECT_EQ(d.gdrive_root, "https://www.googleapis.com");

    QProcessEnvironment env;
    env.insert("VEV_LOGIN_ROOT", "http://127.0.0.1:4001");
    // The trailing slash here and on the last root must be dropped: port 4002 gives 4002/v1.0 with
    // a single slash, while the /dav part of the other root stays.
    env.insert("VEV_GRAPH_ROOT", "http://127.0.0.1:4002/");
    env.insert("VEV_GDRIVE_ROOT", "http://127.0.0.1:4003");
    env.insert("VEV_YANDEX_ROOT", "http://127.0.0.1:4004/dav/");
    const auto t = vev::make_engine_endpoints(env);
    EXPECT_EQ(t.ms_token_url, "http://127.0.0.1:4001/common/oauth2/v2.0/token");
    EXPECT_EQ(t.native_redirect_uri, "http://127.0.0.1:4001/common/oauth2/nativeclient");
    EXPECT_EQ(t.graph_base_url, "http://127.0.0.1:4002/v1.0");
    EXPECT_EQ(t.gdrive_root, "http://127.0.0.1:4003");
    EXPECT_EQ(t.yandex_root, "http://127.0.0.1:4004/dav");
}

TEST(Endpoints, ClientIdsAreGuidForm)
{
    // Only lower-case hex digits match, in groups of 8-4-4-4-12.
    const QRegularExpression guid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    EXPECT_TRUE(guid.match(vev::DEFAULT_CLIENT_ID).hasMatch());
    EXPECT_TRUE(guid.match(vev::NATIVE_CLIENT_ID).hasMatch());
    // STRNE compares the characters; a plain comparison of two C strings would compare their
    // addresses.
    EXPECT_STRNE(vev::DEFAULT_CLIENT_ID, vev::NATIVE_CLIENT_ID);
}

TEST(EngineModule, InitialisedOnceFromTheProcess)
{
    // The environment of this test sets the test roots (see CMakeLists.txt).
    const auto& first = vev::initialise_engine_module();
    EXPECT_EQ(vev::CONFIG_DIR(), QDir::homePath() + "/.config/rer-uduru");
    EXPECT_EQ(vev::CACHE_DIR(), QDir::homePath() + "/.cache/rer-uduru");
    EXPECT_EQ(vev::GRAPH_BASE_URL(), "http://127.0.0.1:1/v1.0");
    EXPECT_EQ(vev::MS_TOKEN_URL(), "http://127.0.0.1:2/common/oauth2/v2.0/token");
    // Port 9 must not show up below: the second call returns the same object, and the URL keeps
    // port 1. The variable stays changed for the rest of the process.
    qputenv("VEV_GRAPH_ROOT", "http://127.0.0.1:9");
    EXPECT_EQ(&vev::initialise_engine_module(), &first);
    EXPECT_EQ(vev::GRAPH_BASE_URL(), "http://127.0.0.1:1/v1.0");  // read once
}

}  // namespace
