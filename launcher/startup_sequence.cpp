/*
 * Turns an install folder into a running application: prepares search locations and environment,
 * lists a module archive if there is one, loads the application module and calls its entry. The
 * steps share the host's location list and the process environment, so both must be ready before
 * the load. Exceptions during preparation only set `unhandled_failure`; later ones, and failures
 * the module reports itself, become a Failure that is logged in full and shortened for the error
 * box.
 */
#include "launcher/startup_sequence.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "launcher/launcher_texts.h"
#include "launcher/platform_seam.h"

namespace vev {

namespace {

// Counted in characters, not bytes; the log gets the report uncut.
constexpr size_t STARTUP_ERROR_LIMIT = 1800;

// The error_code overload makes a missing or unreadable path count as false instead of throwing.
bool exists_folder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(seam::to_path(path), error);
}

bool exists_file(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(seam::to_path(path), error);
}

std::string join(const std::string& folder, const std::string& name) { return folder + seam::path_separator() + name; }

// Keeps a message on one report line. Each character is replaced singly, so "a\r\nb" becomes "a",
// two spaces, "b".
std::string flattened(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

struct Failure {
    std::string report;
    std::optional<std::string> description;  // set for a module that cannot be found or loaded
};

// The line "kind: message" ends the report and is also the whole description, so the error box can
// show it without the call chain.
Failure describe(const ModuleLoadError& error)
{
    const std::string line = error.kind() + ": " + flattened(error.what()) + "\n";
    std::string report = "Call chain (outermost first):\n  start-up sequence\n";
    for (const std::string& frame : error.chain())
        report += "  " + frame + "\n";
    return {report + line, line};
}

// Without a description the error box shows the full report.
Failure describe_other(const std::string& kind, const std::string& message)
{
    return {"Call chain (outermost first):\n  start-up sequence\n" + kind + ": " + message + "\n", std::nullopt};
}

void write_log(const std::string& install_folder, const std::string& report)
{
    // Best effort: a log that cannot be written must not stop the error box.
    try {
        const auto local = seam::get_env("LOCALAPPDATA");
        // An unset and an empty variable both fall back to the install folder.
        const std::string base = local && !local->empty() ? *local : install_folder;
        const std::filesystem::path folder = seam::to_path(join(base, texts::LOG_FOLDER));
        // The error is not looked at: if the folder is missing, the stream below fails to open and
        // writes nothing.
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        // Truncating leaves only the latest failure in the log.
        std::ofstream log(folder / texts::LOG_FILE, std::ios::binary | std::ios::trunc);
        log.write(report.data(), static_cast<std::streamsize>(report.size()));
    } catch (...) {
    }
}

// Steps 3 to 8: search locations and environment of the install folder.
void prepare_environment(ModuleHost& host, const std::string& base, const std::string& package_folder)
{
    std::vector<std::string>& locations = host.locations();
    // Both inserts go to the front, so [x] becomes [package, base, x]. A folder already listed
    // keeps its place.
    if (!host.is_listed(base))
        locations.insert(locations.begin(), base);
    if (exists_folder(package_folder) && !host.is_listed(package_folder))
        locations.insert(locations.begin(), package_folder);

    const std::string toolkit = join(package_folder, texts::QT_TOOLKIT_PACKAGE);
    const std::string qt_library_folder = join(join(toolkit, "Qt5"), "bin");
    const bool have_qt_libraries = exists_folder(qt_library_folder);
    const char separator = seam::path_list_separator();
    const std::string previous = seam::get_env("PATH").value_or("");
    std::string path = base;
    if (separator == ';') {
        // The Windows form, trailing separator included.
        path += ";";
        if (have_qt_libraries)
            path += qt_library_folder + ";";
        path += previous;
    } else {
        // An empty element would mean the current folder: never add one.
        if (have_qt_libraries)
            path += separator + qt_library_folder;
        if (!previous.empty())
            path += separator + previous;
    }
    seam::set_env("PATH", path);

    static std::vector<std::string> dll_dirs;  // _vev_dll_dirs: registered for the whole run
    if (seam::add_dll_directory(base))
        dll_dirs.push_back(base);
    if (have_qt_libraries && seam::add_dll_directory(qt_library_folder))
        dll_dirs.push_back(qt_library_folder);

    // The install folder's own plugins win over the toolkit's; with neither folder present the
    // variable keeps its value.
    const std::string own_plugins = join(base, "plugins");
    const std::string toolkit_plugins = join(join(toolkit, "Qt5"), "plugins");
    if (exists_folder(own_plugins))
        seam::set_env("QT_QPA_PLATFORM_PLUGIN_PATH", own_plugins);
    else if (exists_folder(toolkit_plugins))
        seam::set_env("QT_QPA_PLATFORM_PLUGIN_PATH", toolkit_plugins);
}

// Step 9: the module archive is searched before the package folder on disk.
void install_archive(ModuleHost& host, const std::string& archive, const std::string& package_folder)
{
    std::vector<std::string>& locations = host.locations();
    const std::string key = seam::path_key(archive);
    // Drops earlier mentions of the archive, so that it is listed once, at the place chosen below.
    std::erase_if(locations, [&](const std::string& listed) { return seam::path_key(listed) == key; });
    const std::string package_key = seam::path_key(package_folder);
    auto at = locations.begin();
    while (at != locations.end() && seam::path_key(*at) != package_key)
        ++at;
    // [package, base] becomes [archive, package, base]. The package folder is unlisted when it
    // does not exist on disk; the archive then goes first.
    locations.insert(at == locations.end() ? locations.begin() : at, archive);
    // The host writes no derived cache files of the modules it loads: nothing to switch off.
    host.add_path_hook_front(archive_path_hook(archive, package_folder));
    host.discard_finders_under(archive);
}

// Steps 10 and 11: load the application module, run its `main`, read its outcome.
std::optional<Failure> run_application(ModuleHost& host, long long& exit_code)
{
    void* app = host.load(texts::APP_MODULE);
    const vev_module_entry entry = host.entry_point(app);
    // A module without an entry counts as a normal end: the caller's exit code stays 0.
    if (!entry)
        return std::nullopt;
    // Starting as "returned" with null texts means an entry that fills in nothing also gives exit
    // code 0.
    vev_module_call call{host.argc(), host.argv(), VEV_OUTCOME_RETURNED, 0, nullptr, nullptr};
    entry(&call);
    std::optional<Failure> failure;
    switch (call.kind) {
    case VEV_OUTCOME_RETURNED:
    case VEV_OUTCOME_EXIT_NO_CODE:
        exit_code = 0;
        break;
    case VEV_OUTCOME_EXIT_INTEGER:
        exit_code = call.value;
        break;
    case VEV_OUTCOME_MODULE_NOT_FOUND:
        // A missing description becomes "\n", not nullopt, so the text keeps its module load
        // heading.
        failure = Failure{call.report ? call.report : "", std::string(call.description ? call.description : "\n")};
        break;
    case VEV_OUTCOME_FAILURE:
        failure = Failure{call.report ? call.report : "unknown failure\n", std::nullopt};
        break;
    default:  // VEV_OUTCOME_EXIT_OTHER and anything unknown
        exit_code = 1;
        break;
    }
    // The texts were copied into the Failure above. They are released with free, so the module has
    // to allocate them with malloc.
    std::free(call.report);
    std::free(call.description);
    return failure;
}

}  // namespace

// Bytes of the form 10xxxxxx continue a character and are not counted. With limit 2, "aşb" is cut
// at index 3, where "b" would be the third character, so "ş" keeps both its bytes.
std::string first_characters(const std::string& text, size_t limit)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit)
            return text.substr(0, i);
    return text;
}

StartupResults run_startup_sequence(ModuleHost& host)
{
    StartupResults results;
    results.exit_code = 0;
    std::string base;
    std::string package_folder;
    try {
        // Closed standard streams were pointed at the null device before anything else ran.
        base = seam::current_directory();
        package_folder = join(join(base, texts::LIB_FOLDER), texts::PACKAGE_FOLDER);
        prepare_environment(host, base, package_folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "start-up sequence: %s\n", e.what());
        results.unhandled_failure = true;
        return results;
    }

    std::optional<Failure> failure;
    try {
        const std::string archive = package_folder + texts::ARCHIVE_SUFFIX;
        if (exists_file(archive))
            install_archive(host, archive, package_folder);
        long long code = 0;
        failure = run_application(host, code);
        results.exit_code = code;
    } catch (const ModuleLoadError& e) {
        // Caught apart from other exceptions so that its kind and call chain reach the report.
        failure = describe(e);
    } catch (const std::exception& e) {
        failure = describe_other("std::exception", e.what());
    } catch (...) {
        failure = describe_other("unknown", "");
    }
    if (failure) {
        // Replaces any code the module left.
        results.exit_code = 1;
        write_log(base, failure->report);
        const std::string text =
            failure->description ? std::string(texts::MODULE_LOAD_FAILURE) + *failure->description : failure->report;
        results.startup_error = first_characters(text, STARTUP_ERROR_LIMIT);
    }
    return results;
}

int process_exit_code(const StartupResults& results)
{
    // `unhandled_failure` is tested first because `exit_code` still holds its initial 0 in that
    // case.
    if (results.unhandled_failure || !results.exit_code)
        return 1;
    const long long code = *results.exit_code;
    // 255 passes unchanged, 256 and -1 give 1. Linux keeps only the low eight bits, which would
    // turn 256 into a success.
    return code >= 0 && code <= 255 ? static_cast<int>(code) : 1;
}

}  // namespace vev
