#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "launcher/module_archive.h"
#include "launcher/module_outcome.h"

namespace vev {

// The environment variable whose entries come first among the module search locations.
inline constexpr const char* MODULE_PATH_VARIABLE = "VEV_MODULE_PATH";

// A module that could not be found or loaded, with the chain of loads that led to it.
class ModuleLoadError : public std::runtime_error {
public:
    ModuleLoadError(std::string kind, const std::string& message, std::vector<std::string> chain)
        : std::runtime_error(message), m_kind(std::move(kind)), m_chain(std::move(chain)) {}

    const std::string& kind() const { return m_kind; }
    const std::vector<std::string>& chain() const { return m_chain; }

private:
    std::string m_kind;
    std::vector<std::string> m_chain;
};

// Where one module or package was found.
struct ModuleSpec {
    std::string name;    // dotted name, "a.b"
    std::string origin;  // file path, or the archive's path followed by the entry
    bool is_package = false;
    std::vector<std::string> member_locations;  // for a package
    const ModuleArchive* archive = nullptr;     // set when the module lives in an archive
    std::string entry;                          // the archive entry
};

// Looks modules up in one search location.
class ModuleFinder {
public:
    virtual ~ModuleFinder() = default;
    // `leaf` is the last part of `full_name`.
    virtual std::optional<ModuleSpec> find(const std::string& leaf, const std::string& full_name) const = 0;
};

// Turns a search location into its finder, or refuses it (nullptr) so the next hook is asked.
using PathHook = std::function<std::unique_ptr<ModuleFinder>(const std::string& location)>;

// The launcher's application runtime: ordered search locations, lookup in folders and
// archives, and loading with our own dependencies first.
class ModuleHost {
public:
    // Locations: the entries of VEV_MODULE_PATH, then `<prefix>/../lib` (the layout of a build).
    explicit ModuleHost(const std::string& prefix);

    std::vector<std::string>& locations() { return m_locations; }
    bool is_listed(const std::string& location) const;

    void set_arguments(const std::vector<std::string>& arguments);
    int argc() const { return static_cast<int>(m_arguments.size()); }
    char** argv() { return m_argv.data(); }

    void add_path_hook_front(PathHook hook);
    // Forgets finders for `path` and anything below it, so new hooks serve them.
    void discard_finders_under(const std::string& path);

    std::optional<ModuleSpec> find(const std::string& name);
    // Loads the module `name` (nullptr for a package, which has no code of its own).
    // Throws ModuleLoadError.
    void* load(const std::string& name);
    vev_module_entry entry_point(void* module) const;

private:
    std::optional<ModuleSpec> find_in(const std::string& leaf, const std::string& full_name,
                                      const std::vector<std::string>& locations);
    const ModuleFinder* finder_for(const std::string& location);
    void* load_spec(const ModuleSpec& found, std::vector<std::string>& chain);
    void load_dependencies(const std::string& module, const std::vector<std::string>& needed,
                           const std::string& module_folder, std::vector<std::string>& chain);

    std::vector<std::string> m_locations;
    std::vector<PathHook> m_hooks;
    std::map<std::string, std::unique_ptr<ModuleFinder>> m_finders;
    std::map<std::string, void*> m_loaded;
    std::set<std::string> m_loading;
    std::vector<std::unique_ptr<seam::MemoryImage>> m_images;
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv{nullptr};
};

// A hook that serves `archive_path` and the locations below it; a package found there also
// takes its folder of the same dotted name under `package_folder` as a member location.
PathHook archive_path_hook(const std::string& archive_path, const std::string& package_folder);

}  // namespace vev
