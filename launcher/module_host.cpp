/*
 * Finds modules by dotted name and loads them after the modules they depend on. The first hook
 * that accepts a search location makes a finder for it, which is cached under the location's path
 * key. A lookup walks the name part by part through these finders and gives a ModuleSpec; loading
 * reads the image's needed names, takes those that are modules here through the same route, and
 * then hands the image to the system loader. Archives take part once the hook from
 * archive_path_hook is added in front.
 */
#include "launcher/module_host.h"

#include <fstream>
#include <system_error>

#include "launcher/elf_dependencies.h"
#include "launcher/platform_seam.h"

namespace vev {

namespace {

// The error_code overload does not throw for a path that cannot be examined; it counts as no
// folder. is_file does the same.
bool is_folder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(seam::to_path(path), error);
}

bool is_file(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(seam::to_path(path), error);
}

// An empty folder gives the bare name, and a trailing separator is not doubled.
std::string join(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == seam::path_separator() || folder.back() == '/')
        return folder + name;
    return folder + seam::path_separator() + name;
}

// Keeps empty parts: "a..b" gives "a", "" and "b", and an empty text gives one empty part. Callers
// rely on this to refuse malformed names or to skip empty path entries.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Finds modules in one folder on disk. A package is a plain folder, so its own path is the only
// place its members are searched.
class FolderFinder : public ModuleFinder {
public:
    explicit FolderFinder(std::string folder) : m_folder(std::move(folder)) {}

    std::optional<ModuleSpec> find(const std::string& leaf, const std::string& full_name) const override
    {
        const std::string package = join(m_folder, leaf);
        // The folder is tested first, so a package wins over a module file of the same name beside
        // it.
        if (is_folder(package))
            return ModuleSpec{full_name, package, true, {package}, nullptr, {}};
        const std::string file = package + seam::module_suffix();
        if (is_file(file))
            return ModuleSpec{full_name, file, false, {}, nullptr, {}};
        return std::nullopt;
    }

private:
    std::string m_folder;
};

// Finds modules below one folder of an archive. m_prefix is that folder inside the archive, either
// empty or ending in "/", while m_location is the same place written as a path, used for origins
// and for searching members.
class ArchiveFinder : public ModuleFinder {
public:
    ArchiveFinder(std::shared_ptr<const ModuleArchive> archive, std::string location, std::string prefix,
                  std::string package_folder)
        : m_archive(std::move(archive)),
          m_location(std::move(location)),
          m_prefix(std::move(prefix)),
          m_package_folder(std::move(package_folder))
    {
    }

    std::optional<ModuleSpec> find(const std::string& leaf, const std::string& full_name) const override
    {
        const std::string entry = m_prefix + leaf;
        // For leaf "b" with prefix "a/" the entry is "a/b". The member location is m_location with
        // "b" added, which leads back through the hooks to a finder with prefix "a/b/".
        if (m_archive->has_folder(entry)) {
            ModuleSpec found{full_name, join(m_location, leaf), true, {join(m_location, leaf)}, nullptr, {}};
            // The rest of the package (native members among them) may sit on disk.
            std::string on_disk = m_package_folder;
            // Uses the full name, not the leaf: package "a.b" is looked for at a/b below the
            // package folder. The archive location stays first in the list, so a member present in
            // both places comes from the archive.
            for (const std::string& part : split(full_name, '.'))
                on_disk = join(on_disk, part);
            if (!m_package_folder.empty() && is_folder(on_disk))
                found.member_locations.push_back(on_disk);
            return found;
        }
        const std::string file = entry + seam::module_suffix();
        // The spec carries a plain pointer to the archive. It owns nothing and relies on the
        // shared pointers held by the hook and its finders.
        if (m_archive->has_file(file))
            return ModuleSpec{full_name, join(m_location, leaf) + seam::module_suffix(), false, {}, m_archive.get(), file};
        return std::nullopt;
    }

private:
    std::shared_ptr<const ModuleArchive> m_archive;
    std::string m_location;
    std::string m_prefix;
    std::string m_package_folder;
};

// The top-level module a DT_NEEDED name would be, when it has the form of one of ours.
std::optional<std::string> module_name_of_library(const std::string& needed)
{
    // With a suffix of ".so", "core.so" gives "core", while "libc.so.6" does not end in the suffix
    // and "a.b.so" has a dot in its stem, so both are left to the system loader.
    const std::string suffix = seam::module_suffix();
    if (needed.size() <= suffix.size() || needed.compare(needed.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::string stem = needed.substr(0, needed.size() - suffix.size());
    if (stem.find_first_of("/\\.") != std::string::npos)
        return std::nullopt;
    return stem;
}

std::string last_part(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

}  // namespace

// Builds the search order: the entries of the path variable as listed, then the "lib" folder
// beside the prefix. A location whose key is already listed is dropped, so the first mention
// decides its place.
ModuleHost::ModuleHost(const std::string& prefix)
{
    if (const auto variable = seam::get_env(MODULE_PATH_VARIABLE))
        for (const std::string& entry : split(*variable, seam::path_list_separator()))
            if (!entry.empty() && !is_listed(entry))
                m_locations.push_back(entry);
    // Worked out on the text alone, so the folder need not exist: "/opt/vev/bin" gives
    // "/opt/vev/lib".
    const std::string built = seam::from_path((seam::to_path(prefix) / ".." / "lib").lexically_normal());
    if (!is_listed(built))
        m_locations.push_back(built);
    // This hook accepts every location, so a hook placed behind it would not be asked. That is why
    // others are added at the front.
    m_hooks.push_back([](const std::string& location) -> std::unique_ptr<ModuleFinder> {
        return std::make_unique<FolderFinder>(location);
    });
}

bool ModuleHost::is_listed(const std::string& location) const
{
    const std::string key = seam::path_key(location);
    for (const std::string& listed : m_locations)
        if (seam::path_key(listed) == key)
            return true;
    return false;
}

// m_argv points into the strings of m_arguments, so the two are rebuilt together; changing
// m_arguments alone would leave stale pointers. The closing null follows the argv convention.
void ModuleHost::set_arguments(const std::vector<std::string>& arguments)
{
    m_arguments = arguments;
    m_argv.clear();
    for (std::string& argument : m_arguments)
        m_argv.push_back(argument.data());
    m_argv.push_back(nullptr);
}

// Locations that already have a cached finder keep it, so a new hook takes effect there only after
// discard_finders_under.
void ModuleHost::add_path_hook_front(PathHook hook) { m_hooks.insert(m_hooks.begin(), std::move(hook)); }

// Drops the cached finders of a path and of everything below it. The separator test keeps
// "/v/library" when "/v/lib" is discarded.
void ModuleHost::discard_finders_under(const std::string& path)
{
    const std::string key = seam::path_key(path);
    for (auto it = m_finders.begin(); it != m_finders.end();) {
        const std::string& cached = it->first;
        const bool below = cached == key || (cached.size() > key.size() && cached.compare(0, key.size(), key) == 0 &&
                                             (cached[key.size()] == '/' || cached[key.size()] == '\\'));
        it = below ? m_finders.erase(it) : std::next(it);
    }
}

// Returns a pointer owned by the cache, valid until that location's finder is discarded. A
// location that no hook accepts is not remembered, so the hooks are asked again next time.
const ModuleFinder* ModuleHost::finder_for(const std::string& location)
{
    const std::string key = seam::path_key(location);
    if (auto cached = m_finders.find(key); cached != m_finders.end())
        return cached->second.get();
    for (const PathHook& hook : m_hooks) {
        std::unique_ptr<ModuleFinder> finder;
        try {
            finder = hook(location);
        } catch (const std::exception& e) {
            // Hooks may open an archive here; a failure there stops the search with an error
            // instead of passing on to the next hook or location.
            throw ModuleLoadError("ModuleLoadError", e.what(), {"search location " + location});
        }
        if (finder)
            return (m_finders[key] = std::move(finder)).get();
    }
    return nullptr;
}

// The first location that has the name wins; later ones are not examined.
std::optional<ModuleSpec> ModuleHost::find_in(const std::string& leaf, const std::string& full_name,
                                              const std::vector<std::string>& locations)
{
    for (const std::string& location : locations)
        if (const ModuleFinder* finder = finder_for(location))
            if (auto found = finder->find(leaf, full_name))
                return found;
    return std::nullopt;
}

// For "a.b.c", "a" is searched in the host's locations, "b" in the member locations of "a", and
// "c" in those of "a.b". An empty part, an unknown part or a plain module before the last part
// ends the search with nothing.
std::optional<ModuleSpec> ModuleHost::find(const std::string& name)
{
    const std::vector<std::string> parts = split(name, '.');
    std::optional<ModuleSpec> found;
    std::string so_far;
    for (const std::string& part : parts) {
        if (part.empty())
            return std::nullopt;
        if (found && !found->is_package)
            return std::nullopt;
        so_far += (so_far.empty() ? "" : ".") + part;
        const std::vector<std::string> where = found ? found->member_locations : m_locations;
        found = find_in(part, so_far, where);
        if (!found)
            return std::nullopt;
    }
    return found;
}

// Loads a module once and answers later calls from m_loaded. A package gives a null handle, which
// is a normal result and not a failure. Loading "a.b" searches through "a" but does not record "a"
// as loaded.
void* ModuleHost::load(const std::string& name)
{
    if (auto loaded = m_loaded.find(name); loaded != m_loaded.end())
        return loaded->second;
    std::vector<std::string> chain;
    const auto found = find(name);
    if (!found)
        throw ModuleLoadError("ModuleNotFound", "no module named '" + name + "'", {"load module '" + name + "'"});
    return load_spec(*found, chain);
}

// chain describes the path to the module now being loaded. An entry is added here and removed only
// on success, so an exception carries the whole path from the first module down to the failing
// one.
void* ModuleHost::load_spec(const ModuleSpec& found, std::vector<std::string>& chain)
{
    chain.push_back("load module '" + found.name + "' from " + found.origin);
    void* handle = nullptr;
    std::string error;
    // Marks the module before its dependencies are visited, which ends cycles: if "a" needs "b"
    // and "b" needs "a", the inner visit skips "a", loads "b" and returns to finish "a".
    m_loading.insert(found.name);
    if (found.is_package) {
        // A package is a folder of members; it has no code of its own.
    } else if (found.archive) {
        auto image = std::make_unique<seam::MemoryImage>(last_part(found.name) + seam::module_suffix());
        if (!image->valid())
            throw ModuleLoadError("ModuleLoadError", image->error(), chain);
        try {
            found.archive->extract(found.entry, *image);
        } catch (const std::exception& e) {
            throw ModuleLoadError("ModuleLoadError", e.what(), chain);
        }
        const seam::MemoryImage& reader = *image;
        // Dependencies are read from the extracted image and loaded before the image itself,
        // because the system loader resolves them while loading it.
        load_dependencies(found.name, elf_needed_libraries([&reader](unsigned long long offset, void* buffer, size_t size) {
                              return reader.read_at(offset, buffer, size);
                          }),
                          std::string(), chain);
        handle = image->load(error);
        m_images.push_back(std::move(image));
    } else {
        // Braces close the file before the library is loaded.
        std::vector<std::string> needed;
        {
            std::ifstream file(seam::to_path(found.origin), std::ios::binary);
            needed = elf_needed_libraries([&file](unsigned long long offset, void* buffer, size_t size) {
                // A read past the end leaves the stream in a failed state in which seekg does
                // nothing, so the state is cleared first and gcount alone decides. A file that
                // cannot be opened gives no bytes and so an empty list; load_library then reports
                // the error.
                file.clear();
                file.seekg(static_cast<std::streamoff>(offset));
                file.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
                return file.gcount() == static_cast<std::streamsize>(size);
            });
        }
        load_dependencies(found.name, needed, seam::from_path(seam::to_path(found.origin).parent_path()), chain);
        handle = seam::load_library(found.origin, error);
    }
    m_loading.erase(found.name);
    // A null handle is an error only for something that has code; packages pass and are stored
    // with null.
    if (!found.is_package && !handle)
        throw ModuleLoadError("ModuleLoadError", error, chain);
    m_loaded[found.name] = handle;
    chain.pop_back();
    return handle;
}

void ModuleHost::load_dependencies(const std::string& module, const std::vector<std::string>& needed,
                                   const std::string& module_folder, std::vector<std::string>& chain)
{
    // Our own modules go first, so the system loader finds them already loaded by soname
    // (an image in memory has no folder for $ORIGIN). The rest is the system loader's; it is loaded
    // ahead with lazy binding, so only our own modules pay for binding every name at load.
    for (const std::string& library : needed) {
        const auto name = module_name_of_library(library);
        // Already loaded, or further up in the current load; going on would load it twice or
        // recurse without end.
        if (name && (m_loaded.count(*name) || m_loading.count(*name)))
            continue;
        // Only top-level names can match, since a library name with a dot in its stem gives no
        // module name.
        const auto found = name ? find(*name) : std::nullopt;
        if (!found) {
            seam::preload_system_library(library, module_folder);
            continue;
        }
        // A folder that merely shares the library's name has nothing to load.
        if (found->is_package)
            continue;
        chain.push_back("dependency '" + library + "' of '" + module + "'");
        load_spec(*found, chain);
        chain.pop_back();
    }
}

// Gives null for the null handle of a package, so callers need no separate test before asking.
vev_module_entry ModuleHost::entry_point(void* module) const
{
    if (!module)
        return nullptr;
    return reinterpret_cast<vev_module_entry>(seam::own_symbol(module, VEV_MODULE_ENTRY_NAME));
}

// Makes a hook that accepts the archive's own path and paths below it, and declines others with
// null so that the next hook is asked.
PathHook archive_path_hook(const std::string& archive_path, const std::string& package_folder)
{
    // The outer pointer is shared by all copies of the hook, so the archive is opened once, at the
    // first location that matches, and then reused. If opening throws, the inner pointer stays
    // empty and a later call tries again.
    auto archive = std::make_shared<std::shared_ptr<const ModuleArchive>>();
    const std::string archive_key = seam::path_key(archive_path);
    return [archive, archive_key, archive_path, package_folder](const std::string& location) -> std::unique_ptr<ModuleFinder> {
        const std::string key = seam::path_key(location);
        std::string prefix;
        if (key != archive_key) {
            // The key must go on with a separator and at least one more character, so
            // "/v/lib.zipper" is not taken for a path inside "/v/lib.zip".
            if (key.size() <= archive_key.size() + 1 || key.compare(0, archive_key.size(), archive_key) != 0 ||
                (key[archive_key.size()] != '/' && key[archive_key.size()] != '\\'))
                return nullptr;
            std::string normal = seam::from_path(seam::to_path(location).lexically_normal());
            while (normal.size() > 1 && (normal.back() == '/' || normal.back() == '\\'))
                normal.pop_back();
            // For archive "/v/lib.zip" and location "/v/lib.zip/pkg/sub" the keys have 10 and 18
            // characters, so the tail is 7 long and the prefix becomes "pkg/sub/". It is cut from
            // the location, not from the key, to keep the spelling given; this relies on both
            // having a tail of equal length.
            const size_t tail = key.size() - archive_key.size() - 1;
            if (normal.size() < tail)
                return nullptr;
            prefix = normal.substr(normal.size() - tail);
            // Archive entries use "/", whichever separator the location was written with.
            for (char& c : prefix)
                if (c == '\\')
                    c = '/';
            prefix += '/';
        }
        if (!*archive)
            *archive = std::make_shared<const ModuleArchive>(archive_path);
        return std::make_unique<ArchiveFinder>(*archive, location, prefix, package_folder);
    };
}

}  // namespace vev
