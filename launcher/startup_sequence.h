#pragma once

#include <optional>
#include <string>
#include <vector>

#include "launcher/module_host.h"

namespace vev {

// What the start-up sequence leaves for the launcher to read back.
struct StartupResults {
    std::optional<long long> exit_code;        // _vev_exit_code
    std::optional<std::string> startup_error;  // _vev_startup_error: the error box text
    bool unhandled_failure = false;            // a failure outside the guard
};

// Runs the start-up sequence in `host`: search locations, environment, the module archive,
// then the application module and its `main`. Never throws.
StartupResults run_startup_sequence(ModuleHost& host);

// The exit code the process ends with (D23: 1 for anything outside 0-255).
int process_exit_code(const StartupResults& results);

// The first `limit` characters of UTF-8 text.
std::string first_characters(const std::string& text, size_t limit);

}  // namespace vev
