#pragma once
// Builds install trees of the launcher with the test modules, and runs the launcher in them.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vev::test {

namespace fs = std::filesystem;

std::string env_or_fail(const char* name);
std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& content);
// Copies `files` (name in archive -> source file) into a new zip at `archive`.
void make_zip(const fs::path& archive, const std::map<std::string, fs::path>& files);

struct ProgramRun {
    int exit_code = -1;
    std::string error_output;
};

using Environment = std::map<std::string, std::optional<std::string>>;  // nullopt: unset

// Runs `program` with exactly `environment` (plus nothing inherited) and waits for it.
ProgramRun run_program(const fs::path& program, const std::vector<std::string>& arguments, const Environment& environment,
                bool close_standard_output = false);
// Starts it without waiting; returns the process id.
pid_t start_program(const fs::path& program, const std::vector<std::string>& arguments, const Environment& environment);

// Holds an flock on a file for the life of the object.
class HeldLock {
public:
    explicit HeldLock(const fs::path& path);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int m_fd = -1;
};

// The text between the error box caption and the end, as the launcher writes it without a display.
std::optional<std::string> error_box_text(const std::string& error_output);

// The first `limit` characters of UTF-8 text.
std::string first_characters(const std::string& text, size_t limit);

}  // namespace vev::test
