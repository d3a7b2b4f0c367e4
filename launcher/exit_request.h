#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace vev {

// How a module's `main` ends: thrown, caught by the entry shim, turned into the exit code by
// the host. Deliberately not a std::exception, so a catch-all for errors does not swallow it.
class ExitRequest {
public:
    struct Other {
        std::string text;
    };

    ExitRequest() = default;
    explicit ExitRequest(long long code) : m_code(code) {}
    explicit ExitRequest(Other other) : m_code(std::move(other)) {}

    const std::variant<std::monostate, long long, Other>& code() const { return m_code; }

private:
    std::variant<std::monostate, long long, Other> m_code;
};

// A module that cannot be found or loaded. The host shows its one-line description.
class ModuleLoadFailure : public std::runtime_error {
public:
    ModuleLoadFailure(std::string kind, const std::string& message)
        : std::runtime_error(message), m_kind(std::move(kind)) {}

    const std::string& kind() const { return m_kind; }

private:
    std::string m_kind;
};

}  // namespace vev
