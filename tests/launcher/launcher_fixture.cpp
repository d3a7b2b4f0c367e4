/*
 * Helpers for tests that run a program from outside: they prepare files and zip archives, start
 * the program with a chosen environment, and interpret what it leaves behind. One private spawn
 * function serves both ways of starting, one that collects error output and waits, and one that
 * returns at once. Failures of the setup steps checked here are raised as exceptions.
 */
#include "tests/launcher/launcher_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vev::test {

std::string env_or_fail(const char* name)
{
    // An empty variable is treated like a missing one.
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string("missing environment variable ") + name);
    return value;
}

std::string read_file(const fs::path& path)
{
    // Binary mode keeps the bytes as they are, and the whole file is returned as one string.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

void make_zip(const fs::path& archive, const std::map<std::string, fs::path>& files)
{
    fs::create_directories(archive.parent_path());
    int code = 0;
    // Truncating drops the entries of an archive already there, so the result holds just the given
    // files.
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        throw std::runtime_error("zip_open failed");
    for (const auto& [name, source] : files) {
        // Start 0 and length -1 take in the whole file. The content is read when the archive is
        // closed, so the source files must exist until then.
        zip_source_t* data = zip_source_file(zip, source.c_str(), 0, -1);
        if (!data || zip_file_add(zip, name.c_str(), data, ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("zip add failed: " + name);
    }
    if (zip_close(zip) != 0)
        throw std::runtime_error("zip_close failed");
}

namespace {

// A name without a value is left out, which lets a test describe an unset variable. A set to "1"
// and B without a value give just "A=1".
std::vector<std::string> flat_environment(const Environment& environment)
{
    std::vector<std::string> flat;
    for (const auto& [name, value] : environment)
        if (value)
            flat.push_back(name + "=" + *value);
    return flat;
}

pid_t spawn(const fs::path& program, const std::vector<std::string>& arguments, const Environment& environment,
            int error_fd, bool close_standard_output = false)
{
    // The strings are complete before pointers to them are taken, because a growing vector would
    // move them. They must also outlive the posix_spawn call below.
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argv_text)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = flat_environment(environment);
    std::vector<char*> envp;
    for (std::string& text : env_text)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads end of file at once instead of waiting on the test's own input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Closes standard error along with standard output, so the caller's pipe gets nothing from the
    // child in this mode.
    if (close_standard_output) {
        posix_spawn_file_actions_addclose(&actions, 1);
        posix_spawn_file_actions_addclose(&actions, 2);
    } else if (error_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
        posix_spawn_file_actions_addclose(&actions, error_fd);
    }
    pid_t pid = -1;
    // The program is taken as a path, without a search through PATH. An error comes back as the
    // result and not through errno.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("posix_spawn failed");
    return pid;
}

}  // namespace

ProgramRun run_program(const fs::path& program, const std::vector<std::string>& arguments, const Environment& environment,
                bool close_standard_output)
{
    int pipe_fds[2];
    // Close-on-exec keeps the read end out of the child; its standard error is a duplicate without
    // that flag.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = spawn(program, arguments, environment, pipe_fds[1], close_standard_output);
    // The parent's write end has to be closed, or the loop below would not see end of file when
    // the child exits.
    close(pipe_fds[1]);
    ProgramRun run;
    char buffer[4096];
    // The pipe is emptied before the wait. A child that writes more than the pipe can hold would
    // otherwise block while the parent waits for it.
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        run.error_output.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with 3 gives 3, and death by signal 9 gives 128 + 9 = 137.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Returns without waiting, so the caller has to collect the process. Its error output goes
// wherever the test's own goes.
pid_t start_program(const fs::path& program, const std::vector<std::string>& arguments, const Environment& environment)
{
    return spawn(program, arguments, environment, -1);
}

HeldLock::HeldLock(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The lock is exclusive and is not waited for: if another holder has it, this throws at once.
    if (m_fd < 0 || flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error("cannot lock " + path.string());
}

HeldLock::~HeldLock()
{
    // Closing the descriptor releases the lock.
    if (m_fd >= 0)
        close(m_fd);
}

std::optional<std::string> error_box_text(const std::string& error_output)
{
    // Whatever precedes the caption is ignored and what follows is the text, less one final line
    // break. Without the caption the result is empty, which differs from a box with an empty text.
    const std::string caption = "Vev Zuzi - Başlatma Hatası\n";
    const auto at = error_output.find(caption);
    if (at == std::string::npos)
        return std::nullopt;
    std::string text = error_output.substr(at + caption.size());
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::string first_characters(const std::string& text, size_t limit)
{
    size_t count = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut falls
    // between characters. For "şab" and a limit of 1, the "a" at byte 2 is the second character,
    // and the two bytes of "ş" are returned.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit)
            return text.substr(0, i);
    return text;
}

}  // namespace vev::test
