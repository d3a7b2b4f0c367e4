#pragma once
// Module side of the entry protocol: runs a module's `main` and turns whatever ends it into a
// vev_module_call outcome. Header-only so each module carries its own copy.

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

#include "launcher/exit_request.h"
#include "launcher/module_outcome.h"

namespace vev {

// The argument vector the host gave the module; lives as long as the process.
struct ModuleArguments {
    int argc = 0;
    char** argv = nullptr;
};

inline ModuleArguments& module_arguments()
{
    static ModuleArguments arguments;
    return arguments;
}

namespace shim_detail {

inline std::string demangled(const char* name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && readable ? readable : name;
    std::free(readable);
    // std::throw_with_nested wraps the thrown type; the report names the type itself.
    const std::string wrapper = "std::_Nested_exception<";
    if (text.starts_with(wrapper) && text.ends_with(">"))
        text = text.substr(wrapper.size(), text.size() - wrapper.size() - 1);
    return text;
}

struct Level {
    std::string kind;
    std::string message;
};

// One level per nested exception, outermost first.
inline void collect(std::exception_ptr failure, std::vector<Level>& levels)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ModuleLoadFailure& e) {
        levels.push_back({e.kind(), e.what()});
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            collect(std::current_exception(), levels);
        }
    } catch (const std::exception& e) {
        levels.push_back({demangled(typeid(e).name()), e.what()});
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            collect(std::current_exception(), levels);
        }
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        levels.push_back({type ? demangled(type->name()) : "unknown", ""});
    }
}

inline char* duplicate(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

inline std::string one_line(const Level& level)
{
    std::string line = level.kind;
    if (!level.message.empty())
        line += ": " + level.message;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line + "\n";
}

inline void report_failure(vev_module_call* call, std::exception_ptr failure, const char* entry_name)
{
    call->kind = VEV_OUTCOME_FAILURE;
    try {
        std::vector<Level> levels;
        collect(failure, levels);
        bool not_found = false;
        try {
            std::rethrow_exception(failure);
        } catch (const ModuleLoadFailure&) {
            not_found = true;
        } catch (...) {
        }
        // The chain of calls that led to the failure, then its kind and message.
        std::string report = "Call chain (outermost first):\n  ";
        report += entry_name;
        report += " (module entry)\n";
        for (size_t i = levels.size(); i-- > 1;)
            report += "  while handling: " + one_line(levels[i]);
        report += one_line(levels.front());
        call->report = duplicate(report);
        if (not_found) {
            call->kind = VEV_OUTCOME_MODULE_NOT_FOUND;
            call->description = duplicate(one_line(levels.front()));
        }
    } catch (...) {
        call->report = duplicate("unknown failure\n");
    }
}

}  // namespace shim_detail

// Runs `main_fn`; never lets an exception out.
inline void run_module_entry(void (*main_fn)(), vev_module_call* call, const char* entry_name) noexcept
{
    call->kind = VEV_OUTCOME_RETURNED;
    call->value = 0;
    call->report = nullptr;
    call->description = nullptr;
    module_arguments() = {call->argc, call->argv};
    try {
        main_fn();
    } catch (const ExitRequest& request) {
        const auto& code = request.code();
        if (std::holds_alternative<std::monostate>(code)) {
            call->kind = VEV_OUTCOME_EXIT_NO_CODE;
        } else if (const long long* value = std::get_if<long long>(&code)) {
            call->kind = VEV_OUTCOME_EXIT_INTEGER;
            call->value = *value;
        } else {
            call->kind = VEV_OUTCOME_EXIT_OTHER;
        }
    } catch (...) {
        shim_detail::report_failure(call, std::current_exception(), entry_name);
    }
}

}  // namespace vev
