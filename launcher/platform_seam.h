#pragma once
// What the launcher needs of the operating system. One file pair; the Windows and Linux halves
// sit side by side in platform_seam.cpp. Texts and paths are UTF-8 throughout.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vev::seam {

// Standard streams that are closed at start point at the null device afterwards.
void reopen_closed_standard_streams();

// The raw command line, program path included; nullopt when the system gives none.
std::optional<std::string> raw_command_line(int argc, char** argv);
// The command line split into an argument vector; nullopt when it cannot be obtained.
std::optional<std::vector<std::string>> argument_vector(int argc, char** argv);
// The launcher's own full path (empty when unknown).
std::string own_executable_path();

char path_separator();
char path_list_separator();
std::filesystem::path to_path(const std::string& utf8);
std::string from_path(const std::filesystem::path& path);
// Key under which two paths count as the same location (case folding where the platform folds).
std::string path_key(const std::string& path);

std::optional<std::string> get_env(const std::string& name);
void set_env(const std::string& name, const std::string& value);

bool set_current_directory(const std::string& path);
std::string current_directory();
bool set_dll_directory(const std::string& path);
bool add_dll_directory(const std::string& path);

// Single instance per logon: true when this process now holds the instance, false when
// another one does. A failure to create the lock counts as holding it.
bool acquire_single_instance(const std::string& name);
void release_single_instance();
// Shows, raises and activates the first top-level window whose title contains `title_part`.
bool raise_window_titled(const std::string& title_part);
void show_error_box(const std::string& caption, const std::string& text);

// Module files.
std::string module_suffix();
void* load_library(const std::string& path, std::string& error);
// Loads a library that a module needs and that is not one of ours, its functions bound on first call as
// at a program's own start; the module's load, which binds its own names at once, then finds it there.
// `module_folder` is the module's own folder ("" for an image in memory); a library found there is left
// to the module's load. A failure is left to the module's own load too, which reports it.
void preload_system_library(const std::string& library, const std::string& module_folder);
// The entry `name` when `handle`'s own object defines it (not one of its dependencies).
void* own_symbol(void* handle, const char* name);

// A module image that lives only in memory until it is loaded.
class MemoryImage {
public:
    explicit MemoryImage(const std::string& name);
    ~MemoryImage();
    MemoryImage(const MemoryImage&) = delete;
    MemoryImage& operator=(const MemoryImage&) = delete;

    bool valid() const { return m_fd >= 0; }
    bool write(const char* data, size_t size);
    // Reads `size` bytes at `offset`; false when short.
    bool read_at(unsigned long long offset, void* buffer, size_t size) const;
    void* load(std::string& error);
    const std::string& error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_loaded = false;
    std::string m_error;
};

}  // namespace vev::seam
