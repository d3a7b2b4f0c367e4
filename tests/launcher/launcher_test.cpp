// The launcher executable over temporary install trees, one table of start-ups.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/launcher/launcher_fixture.h"

namespace vev::test {
namespace {

// Runs a copy of the launcher through a table of start-ups, each in its own folder tree. SetUp
// clears and builds the tree, lay_out places the test modules in it, and the test body prepares
// environment and lock before it starts the launcher and waits for it. The outcome is then read
// from the exit code, the error output, the log file and the report file named by VEV_TEST_REPORT.
// An existing report is the sign that the module's main ran, so rows that load nothing end before
// the report is read.
enum class Layout {
    folder,               // app.so and its dependency in the install folder
    folder_without_dep,   // app.so alone
    no_main,              // an app.so without an entry point
    empty,                // no app at all
    package_folder,       // both in Lib/site-packages
    archive,              // both in Lib/site-packages.zip
    archive_and_package,  // app.so in the archive, its dependency in the package folder
    qt_folders,           // folder layout plus plugins/ and the toolkit's Qt5/bin
};

// With none, neither a box nor a log may appear. With module_load the box has a fixed heading and
// one line of detail; with report it shows the beginning of the log.
enum class Box { none, module_load, report };
// What occupies the lock path before the launcher starts: a lock held by the test in one of two
// folders, or a symlink to a file that does not exist.
enum class Lock { none, runtime_dir, config_dir, runtime_dir_symlink };

// The defaults describe an ordinary successful start, so a row names just what differs. Designated
// initializers must follow the order of declaration, so moving a field here can stop rows from
// compiling.
struct LaunchCase {
    const char* name;
    Layout layout = Layout::folder;
    const char* behaviour = "return";
    int exit_code = 0;
    bool loaded = true;  // the module's main ran
    Box box = Box::none;
    const char* box_detail = "";  // in the one-line description
    const char* log_detail = "";  // in the log, when one is expected
    const char* loaded_from = "";  // prefix; "@" stands for the install folder
    Lock lock = Lock::none;
    std::vector<std::string> arguments = {};
    const char* install_name = "inst";
    bool path_unset = false;
    bool local_app_data_unset = false;
    bool runtime_dir_unset = false;
    bool close_standard_output = false;
};

// Each ğ takes two bytes in UTF-8, so the text is 5000 characters but 10000 bytes, and a cut
// counted in bytes would show up as half the expected length. It must stay above CASES, whose rows
// keep pointers into it.
const std::string REPORT_5000 = [] {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "ğ";
    return text;
}();

// Exit codes outside 0 to 255 are expected as 1, for example 300. A held lock means exit code 0
// with nothing loaded, yet a switch such as --status in the arguments, or --headless in the
// program's own path, lets the start go on under the same lock.
const LaunchCase CASES[] = {
    {.name = "main_returns", .loaded_from = "@/app.so", .arguments = {"--x", "ş ü", "-c"}},
    {.name = "no_main", .layout = Layout::no_main, .loaded = false},
    {.name = "exit_3", .behaviour = "exit3", .exit_code = 3},
    {.name = "exit_no_code", .behaviour = "exit_no_code", .exit_code = 0},
    {.name = "exit_text", .behaviour = "exit_text", .exit_code = 1},
    {.name = "exit_beyond_32_bits", .behaviour = "exit_beyond_32_bits", .exit_code = 1},
    {.name = "exit_beyond_255", .behaviour = "exit_300", .exit_code = 1},
    {.name = "failure_5000", .behaviour = "fail_5000", .exit_code = 1, .box = Box::report,
     .log_detail = REPORT_5000.c_str()},
    {.name = "failure_nested", .behaviour = "fail_nested", .exit_code = 1, .box = Box::report,
     .log_detail = "pencere kurulamadı"},
    {.name = "failure_not_std", .behaviour = "throw_int", .exit_code = 1, .box = Box::report, .log_detail = "int\n"},
    {.name = "module_missing_in_main", .behaviour = "module_missing", .exit_code = 1, .box = Box::module_load,
     .box_detail = "ModuleNotFound: no module named 'eksik_modul'", .log_detail = "app.main"},
    {.name = "missing_dependency", .layout = Layout::folder_without_dep, .exit_code = 1, .loaded = false,
     .box = Box::module_load, .box_detail = "tmod_dep.so", .log_detail = "load module 'app' from "},
    {.name = "no_app_module", .layout = Layout::empty, .exit_code = 1, .loaded = false, .box = Box::module_load,
     .box_detail = "ModuleNotFound: no module named 'app'", .log_detail = "no module named 'app'"},
    {.name = "package_folder_only", .layout = Layout::package_folder, .loaded_from = "@/Lib/site-packages/app.so"},
    {.name = "archive_only", .layout = Layout::archive, .loaded_from = "/proc/self/fd/"},
    {.name = "archive_and_package_folder", .layout = Layout::archive_and_package, .loaded_from = "/proc/self/fd/"},
    {.name = "path_unset", .path_unset = true},
    {.name = "qt_folders", .layout = Layout::qt_folders},
    {.name = "local_app_data_unset", .behaviour = "fail_5000", .exit_code = 1, .box = Box::report,
     .log_detail = REPORT_5000.c_str(), .local_app_data_unset = true},
    {.name = "lock_held", .loaded = false, .lock = Lock::runtime_dir},
    {.name = "lock_held_in_config_folder", .loaded = false, .lock = Lock::config_dir, .runtime_dir_unset = true},
    {.name = "lock_held_switch_in_arguments", .lock = Lock::runtime_dir, .arguments = {"--status"}},
    {.name = "lock_held_switch_in_program_path", .lock = Lock::runtime_dir, .install_name = "x--headless"},
    {.name = "lock_path_is_a_symlink", .lock = Lock::runtime_dir_symlink},
    {.name = "standard_streams_closed", .close_standard_output = true},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of the bytes of the struct.
void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

class LauncherTable : public ::testing::TestWithParam<LaunchCase> {
protected:
    void SetUp() override
    {
        // The row's name doubles as its folder name, so two rows with one name would share a tree.
        // Leftovers of an earlier run must go first because copy_file fails on an existing target.
        scratch = fs::path(env_or_fail("TMPDIR")) / GetParam().name;
        fs::remove_all(scratch);
        install = scratch / GetParam().install_name;
        fs::create_directories(install);
        fs::create_directories(scratch / "home");
        fs::create_directories(scratch / "run");
        // The XDG base directory specification asks for mode 0700 on the runtime folder; replace
        // drops whatever bits the umask left.
        fs::permissions(scratch / "run", fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(env_or_fail("VEV_LAUNCHER"), install / "vev-zozod");
    }

    // The first three cases build on each other by falling through: qt_folders adds its folders,
    // then the dependency of folder, then the app.so of folder_without_dep. Their order is
    // therefore part of the logic.
    void lay_out(Layout layout)
    {
        const fs::path app = env_or_fail("VEV_TMOD_APP"), dep = env_or_fail("VEV_TMOD_DEP");
        const fs::path packages = install / "Lib" / "site-packages";
        switch (layout) {
        case Layout::qt_folders:
            fs::create_directories(install / "plugins");
            fs::create_directories(packages / "qt5_toolkit" / "Qt5" / "bin");
            [[fallthrough]];
        case Layout::folder:
            fs::copy_file(dep, install / "tmod_dep.so");
            [[fallthrough]];
        case Layout::folder_without_dep:
            fs::copy_file(app, install / "app.so");
            break;
        case Layout::no_main:
            fs::copy_file(env_or_fail("VEV_TMOD_NO_MAIN"), install / "app.so");
            break;
        case Layout::empty:
            break;
        case Layout::package_folder:
            fs::create_directories(packages);
            fs::copy_file(app, packages / "app.so");
            fs::copy_file(dep, packages / "tmod_dep.so");
            break;
        case Layout::archive:
            make_zip(install / "Lib" / "site-packages.zip", {{"app.so", app}, {"tmod_dep.so", dep}});
            break;
        case Layout::archive_and_package:
            make_zip(install / "Lib" / "site-packages.zip", {{"app.so", app}});
            fs::create_directories(packages);
            fs::copy_file(dep, packages / "tmod_dep.so");
            break;
        }
    }

    // Turns "@/app.so" into the path of app.so in the install folder; text such as
    // "/proc/self/fd/" passes unchanged.
    std::string expand(const std::string& text) const
    {
        return text.starts_with("@") ? install.string() + text.substr(1) : text;
    }

    fs::path scratch, install;
};

// The newline in front of the key ties the match to the start of a line, so PATH is not found
// inside QT_QPA_PLATFORM_PLUGIN_PATH. Callers must put a newline before the report, or its first
// line cannot match.
std::string value_of(const std::string& report, const std::string& key)
{
    const auto at = report.find("\n" + key + "=");
    if (at == std::string::npos)
        return "<missing>";
    // Skips the newline, the key and the equals sign: "cwd" found at 10 gives a value starting at
    // 15. On a last line without a newline the length becomes huge and substr stops at the end of
    // the text.
    const auto start = at + key.size() + 2;
    return report.substr(start, report.find('\n', start) - start);
}

TEST_P(LauncherTable, StartsAsTheTableSays)
{
    const LaunchCase& c = GetParam();
    lay_out(c.layout);
    const fs::path report = scratch / "report.txt";
    const fs::path local = scratch / "local";
    // The launcher sees these variables and no others. As DISPLAY is not among them, an error box
    // arrives as text on the error output, where the test can read it.
    Environment environment{
        {"HOME", (scratch / "home").string()},
        {"XDG_RUNTIME_DIR", (scratch / "run").string()},
        {"PATH", std::string("/usr/bin:/bin")},
        {"LOCALAPPDATA", local.string()},
        {"LC_ALL", std::string("C.UTF-8")},
        {"VEV_TEST_BEHAVIOUR", std::string(c.behaviour)},
        {"VEV_TEST_REPORT", report.string()},
    };
    if (c.path_unset)
        environment["PATH"] = std::nullopt;
    if (c.local_app_data_unset)
        environment["LOCALAPPDATA"] = std::nullopt;
    if (c.runtime_dir_unset)
        environment["XDG_RUNTIME_DIR"] = std::nullopt;

    const std::string lock_name = "VEV_SINGLE_INSTANCE_vev-zuzi.lock";
    // Declared in the test body so that the lock stays held until the checks are over, well past
    // the launcher's whole run.
    std::optional<HeldLock> lock;
    if (c.lock == Lock::runtime_dir)
        lock.emplace(scratch / "run" / lock_name);
    if (c.lock == Lock::config_dir)
        lock.emplace(scratch / "home" / ".config" / "rer-uduru" / lock_name);
    // The link's target is missing on purpose: opening the lock file through the link with
    // creation allowed would make "planted" appear, which is checked after the run.
    if (c.lock == Lock::runtime_dir_symlink) {
        fs::create_symlink(scratch / "planted", scratch / "run" / lock_name);
    }

    const ProgramRun run = run_program(install / "vev-zozod", c.arguments, environment, c.close_standard_output);
    SCOPED_TRACE(run.error_output);
    EXPECT_EQ(run.exit_code, c.exit_code);
    // Fatal on a mismatch, since the later checks read this file.
    ASSERT_EQ(fs::exists(report), c.loaded);

    // Without LOCALAPPDATA the log is expected below the install folder instead.
    const fs::path log = (c.local_app_data_unset ? install : local) / "Virazir" / "startup_error.log";
    ASSERT_EQ(fs::exists(log), c.box != Box::none);
    const std::optional<std::string> box = error_box_text(run.error_output);
    // Must be fatal, because the box text is dereferenced below.
    ASSERT_EQ(box.has_value(), c.box != Box::none);
    if (c.box != Box::none) {
        const std::string logged = read_file(log);
        EXPECT_NE(logged.find(c.log_detail), std::string::npos) << logged;
        if (c.box == Box::report) {
            EXPECT_EQ(*box, first_characters(logged, 1800));
            if (first_characters(logged, 1800) != logged) {
                // Counts the bytes that are not UTF-8 continuation bytes, as a check independent
                // of first_characters. For ğ, 0xC4 masks to 0xC0 and counts, while 0x9F masks to
                // 0x80 and does not.
                const auto characters = std::count_if(box->begin(), box->end(),
                                                      [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; });
                EXPECT_EQ(characters, 1800);
            }
            // This is the first word of the module_load heading, so a failure inside the
            // application must not be presented as a broken installation.
            EXPECT_EQ(logged.find("Kurulum"), std::string::npos);
        } else {
            const std::string head = "Kurulum dosyaları eksik veya bozuk.\n\nTeknik ayrıntı:\n";
            ASSERT_TRUE(box->starts_with(head)) << *box;
            const std::string description = box->substr(head.size());
            EXPECT_NE(description.find(c.box_detail), std::string::npos) << description;
            EXPECT_TRUE(description.ends_with("\n"));
            // The first newline has to be the last character, which rules out a description of
            // several lines.
            EXPECT_EQ(description.find('\n'), description.size() - 1) << "one line";
            EXPECT_NE(logged, description) << "the log keeps the full report";
        }
    }
    if (c.lock == Lock::runtime_dir_symlink) {
        EXPECT_FALSE(fs::exists(scratch / "planted")) << "the lock must not follow a link";
    }
    if (!c.loaded)
        return;

    // The added newline lets value_of match the first line like the others.
    const std::string seen = "\n" + read_file(report);
    EXPECT_EQ(value_of(seen, "dependency"), "42");
    EXPECT_EQ(value_of(seen, "cwd"), install.string());
    if (c.close_standard_output) {
        // A standard descriptor left closed would be handed to the next file opened, and error
        // output could then end up in that file.
        EXPECT_EQ(value_of(seen, "fd2"), "/dev/null");
    }
    // An empty value skips the check. Only a prefix is compared because the descriptor number
    // after /proc/self/fd/ is not known beforehand.
    if (*c.loaded_from) {
        EXPECT_TRUE(value_of(seen, "loaded_from").starts_with(expand(c.loaded_from))) << seen;
    }
    // The program path comes first, then one line per argument. An argument with a space and
    // non-ASCII letters, such as "ş ü", has to arrive in one piece.
    std::string argv = "argv=" + (install / "vev-zozod").string() + "\n";
    for (const std::string& argument : c.arguments)
        argv += "argv=" + argument + "\n";
    EXPECT_TRUE(seen.starts_with("\n" + argv)) << seen;

    const std::string qt_bin = (install / "Lib" / "site-packages" / "qt5_toolkit" / "Qt5" / "bin").string();
    // Expected order is the install folder, the Qt folder if there is one, then the inherited
    // PATH. With PATH unset there must be no trailing colon, since an empty entry means the
    // current folder.
    std::string path = install.string();
    if (c.layout == Layout::qt_folders)
        path += ":" + qt_bin;
    if (!c.path_unset)
        path += ":/usr/bin:/bin";
    EXPECT_EQ(value_of(seen, "PATH"), path);
    EXPECT_EQ(value_of(seen, "QT_QPA_PLATFORM_PLUGIN_PATH"),
              c.layout == Layout::qt_folders ? (install / "plugins").string() : std::string("<unset>"));
    // Nothing of a module in the archive is ever written to disk.
    if (c.layout == Layout::archive || c.layout == Layout::archive_and_package) {
        EXPECT_FALSE(fs::exists(install / "app.so") || fs::exists(install / "Lib" / "site-packages" / "app.so"));
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique, which limits what a row may be called.
INSTANTIATE_TEST_SUITE_P(Launcher, LauncherTable, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vev::test
