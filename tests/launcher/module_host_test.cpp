// The module host in-process: search order, the archive hook, packages split between the
// archive and the package folder, dependency lists and the exit-code rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "launcher/elf_dependencies.h"
#include "launcher/module_host.h"
#include "launcher/startup_sequence.h"
#include "tests/launcher/launcher_fixture.h"

namespace vev::test {
namespace {

// Exercises the module host, the ELF dependency reader and the exit-code rule directly, without
// starting the launcher. The host tests build small trees in a folder named after the test, set
// the search locations and ask find where a module would come from; load is used for the real test
// modules and for a damaged archive. Finders are cached per location, so a hook added after a
// lookup takes effect only once the old finders are discarded.
class ModuleHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(env_or_fail("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root);
        // The host takes locations from this variable, so a value inherited from the caller's
        // environment would change the search order under test.
        unsetenv(MODULE_PATH_VARIABLE);
    }

    // The content is no loadable module, so such files suit find but not load.
    fs::path touch(const fs::path& path)
    {
        write_file(path, "x");
        return path;
    }

    fs::path root;
};

TEST_F(ModuleHostTest, LocationsComeFromTheVariableThenTheBuildLibraryFolder)
{
    // The list has an empty entry and a repeated one, "a::b:a", and both are dropped. The last
    // expected location is the lib folder beside the given bin folder.
    const std::string list = (root / "a").string() + "::" + (root / "b").string() + ":" + (root / "a").string();
    setenv(MODULE_PATH_VARIABLE, list.c_str(), 1);
    ModuleHost host((root / "bin").string());
    // Cleared before the check, which shows that the constructor has already taken the value.
    unsetenv(MODULE_PATH_VARIABLE);
    const std::vector<std::string> expected{(root / "a").string(), (root / "b").string(), (root / "lib").string()};
    EXPECT_EQ(host.locations(), expected);
}

TEST_F(ModuleHostTest, FirstLocationWinsAndPackagesComeBeforeFiles)
{
    touch(root / "one" / "mod.so");
    touch(root / "two" / "mod.so");
    touch(root / "two" / "pkg" / "inner.so");
    touch(root / "one" / "pkg.so");  // a package folder of the same name in one location wins
    fs::create_directories(root / "one" / "pkg");
    ModuleHost host(root.string());
    host.locations() = {(root / "one").string(), (root / "two").string()};
    ASSERT_TRUE(host.find("mod"));
    EXPECT_EQ(host.find("mod")->origin, (root / "one" / "mod.so").string());
    const auto package = host.find("pkg");
    ASSERT_TRUE(package);
    EXPECT_TRUE(package->is_package);
    EXPECT_FALSE(host.find("pkg.inner")) << "the package in 'one' hides the one in 'two'";
    EXPECT_FALSE(host.find("missing"));
    EXPECT_FALSE(host.find("mod.sub")) << "a module is no package";
    // An empty part between two dots finds nothing.
    EXPECT_FALSE(host.find("mod..x"));
}

TEST_F(ModuleHostTest, ArchiveHookServesOnlyTheArchiveAndBelow)
{
    const fs::path packages = root / "Lib" / "site-packages";
    const fs::path archive = root / "Lib" / "site-packages.zip";
    const fs::path member = touch(root / "src" / "member.so");
    // The zip gets file entries only, so the packages "pkg" and "deep/er" have to be recognised
    // from the entry names.
    make_zip(archive, {{"top.so", member}, {"pkg/in_archive.so", member}, {"deep/er/leaf.so", member}});
    touch(packages / "pkg" / "on_disk.so");
    touch(packages / "pkg" / "in_archive.so");  // the archive's copy comes first
    touch(packages / "plain.so");

    ModuleHost host(root.string());
    host.locations() = {archive.string(), packages.string()};
    // This lookup also creates the cached finder that the next step depends on.
    EXPECT_FALSE(host.find("top")) << "without the hook the archive is no folder";

    host.add_path_hook_front(archive_path_hook(archive.string(), packages.string()));
    EXPECT_FALSE(host.find("top")) << "the cached finder still answers";
    // Drops the finder made before the hook existed, so the next lookup asks the hook.
    host.discard_finders_under(archive.string());

    const auto top = host.find("top");
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->archive);
    EXPECT_EQ(top->entry, "top.so");
    const auto pkg = host.find("pkg");
    ASSERT_TRUE(pkg && pkg->is_package);
    // The member folders follow the order of the locations, which is why the archive's copy of
    // in_archive hides the one on disk.
    const std::vector<std::string> members{(archive / "pkg").string(), (packages / "pkg").string()};
    EXPECT_EQ(pkg->member_locations, members);
    const auto in_archive = host.find("pkg.in_archive");
    ASSERT_TRUE(in_archive);
    EXPECT_EQ(in_archive->entry, "pkg/in_archive.so");
    const auto on_disk = host.find("pkg.on_disk");
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(on_disk->origin, (packages / "pkg" / "on_disk.so").string());
    EXPECT_FALSE(on_disk->archive);
    const auto leaf = host.find("deep.er.leaf");
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->entry, "deep/er/leaf.so");
    ASSERT_TRUE(host.find("plain"));
    EXPECT_FALSE(host.find("plain")->archive);
}

TEST_F(ModuleHostTest, DamagedArchiveIsAModuleLoadFailure)
{
    const fs::path archive = root / "broken.zip";
    write_file(archive, "PK not really a zip");
    ModuleHost host(root.string());
    host.locations() = {archive.string()};
    host.add_path_hook_front(archive_path_hook(archive.string(), ""));
    // Only load stands inside the expectation, so creating the hook for a damaged archive must not
    // throw yet.
    EXPECT_THROW(host.load("app"), ModuleLoadError);
}

TEST_F(ModuleHostTest, LoadsFromTheArchiveWithItsDependencyFirst)
{
    const fs::path archive = root / "mods.zip";
    make_zip(archive, {{"app.so", env_or_fail("VEV_TMOD_APP")}, {"tmod_dep.so", env_or_fail("VEV_TMOD_DEP")}});
    ModuleHost host(root.string());
    // With the archive as the sole location, the dependency has to come from the archive as well.
    host.locations() = {archive.string()};
    host.add_path_hook_front(archive_path_hook(archive.string(), ""));
    void* app = host.load("app");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(host.load("app"), app) << "loaded once";
    EXPECT_NE(host.entry_point(app), nullptr);
    EXPECT_EQ(host.entry_point(host.load("tmod_dep")), nullptr) << "no entry of its own";
}

TEST(ElfDependencies, ReadsNeededEntriesAndRefusesDamagedImages)
{
    const std::string image = read_file(env_or_fail("VEV_TMOD_APP"));
    // The returned callable keeps a reference to the bytes, so the string must outlive it.
    auto reader = [](const std::string& bytes) {
        return [&bytes](unsigned long long offset, void* buffer, size_t size) {
            // Comparing the remaining length avoids offset + size, which could wrap around for the
            // huge offsets a damaged image may contain.
            if (offset > bytes.size() || bytes.size() - offset < size)
                return false;
            std::memcpy(buffer, bytes.data() + offset, size);
            return true;
        };
    };
    const std::vector<std::string> needed = elf_needed_libraries(reader(image));
    EXPECT_NE(std::find(needed.begin(), needed.end(), "tmod_dep.so"), needed.end());
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end());

    // Covers no data, the bare magic, a cut-off image, zeros and an image shifted by two bytes.
    // The magic is split into two literals because E is a hex digit and would otherwise be read as
    // part of the escape.
    const std::string cases[] = {"", "\x7f" "ELF", image.substr(0, 200), std::string(4096, '\0'), "MZ" + image};
    for (const std::string& damaged : cases) {
        SCOPED_TRACE(damaged.size());
        EXPECT_TRUE(elf_needed_libraries(reader(damaged)).empty());
    }
}

TEST(ExitCode, FollowsTheRequestAndStaysInRange)
{
    // Codes from 0 to 255 pass through and others become 1. Both 256 and 1 << 33 have zero low
    // bits, so plain truncation would report success. A missing code gives 1, and an unhandled
    // failure overrides a requested 0.
    struct Case {
        std::optional<long long> code;
        bool unhandled;
        int expected;
    } cases[] = {
        {0, false, 0}, {3, false, 3}, {255, false, 255}, {256, false, 1}, {-1, false, 1},
        {1LL << 33, false, 1}, {std::nullopt, false, 1}, {0, true, 1},
    };
    for (const Case& c : cases) {
        // The -999 merely labels the row without a code in failure messages.
        SCOPED_TRACE(c.code.value_or(-999));
        StartupResults results;
        results.exit_code = c.code;
        results.unhandled_failure = c.unhandled;
        EXPECT_EQ(process_exit_code(results), c.expected);
    }
}

}  // namespace
}  // namespace vev::test
