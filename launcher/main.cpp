/*
 * Starts the application from its install folder and turns the result into the process exit code.
 * A second copy raises the first one's window and leaves with 0, unless a switch lifts that check.
 * The folder is then made current and published in the environment before the module host is
 * built, since the host reads its search path there. A host that cannot be built ends in an error
 * box and exit code 1.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/launcher_texts.h"
#include "launcher/module_host.h"
#include "launcher/platform_seam.h"
#include "launcher/startup_sequence.h"

namespace {

// Searches the whole command line as text, not argument by argument, so "--headless=1" counts as
// "--headless".
bool skips_single_instance_check(const std::string& command_line)
{
    for (const char* instance_switch : vev::texts::INSTANCE_SWITCHES)
        if (command_line.find(instance_switch) != std::string::npos)
            return true;
    return false;
}

// "/opt/vev/app" gives "/opt/vev"; a path without a separator comes back unchanged.
std::string install_folder_of(const std::string& executable)
{
    const auto cut = executable.find_last_of(vev::seam::path_separator() == '\\' ? "\\" : "/");
    return cut == std::string::npos ? executable : executable.substr(0, cut);
}

std::string runtime_start_failure(const std::string& detail)
{
    std::string text = vev::texts::RUNTIME_START_FAILURE;
    text.replace(text.find("%ls"), 3, detail);
    return vev::first_characters(text, 1023);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace vev;
    // Before anything opens a file, so a closed stream never becomes a file's descriptor.
    seam::reopen_closed_standard_streams();

    const std::optional<std::string> command_line = seam::raw_command_line(argc, argv);
    // When the command line cannot be had, no switch can be seen and the check is made.
    if (!command_line || !skips_single_instance_check(*command_line)) {
        if (!seam::acquire_single_instance(texts::SINGLE_INSTANCE_NAME)) {
            seam::raise_window_titled(texts::WINDOW_TITLE_PART);
            seam::release_single_instance();
            return 0;
        }
    }

    const std::string install_folder = install_folder_of(seam::own_executable_path());
    seam::set_current_directory(install_folder);
    seam::set_dll_directory(install_folder);
    seam::set_env(MODULE_PATH_VARIABLE, install_folder);

    const auto arguments = seam::argument_vector(argc, argv);
    std::unique_ptr<ModuleHost> host;
    std::string detail = texts::RUNTIME_START_FAILURE_DETAIL;
    try {
        host = std::make_unique<ModuleHost>(install_folder);
        if (arguments && !arguments->empty())
            host->set_arguments(*arguments);
    } catch (const std::exception& e) {
        // An exception with an empty message leaves the general detail text in place. The detail
        // is cut to 511 characters here, and the finished message to 1023.
        if (*e.what())
            detail = first_characters(e.what(), 511);
        // Building the host may have worked and set_arguments thrown, so the host is dropped and
        // the test below sees one kind of failure.
        host.reset();
    } catch (...) {
        host.reset();
    }
    if (!host) {
        seam::show_error_box(texts::ERROR_BOX_CAPTION, runtime_start_failure(detail));
        return 1;
    }

    const StartupResults results = run_startup_sequence(*host);
    const int exit_code = process_exit_code(results);
    if (results.startup_error)
        seam::show_error_box(texts::ERROR_BOX_CAPTION, *results.startup_error);
    // Loaded modules stay mapped: threads the application started may still be running.
    host.release();
    return exit_code;
}
