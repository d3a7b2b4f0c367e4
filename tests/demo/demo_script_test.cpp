// scripts/demo.sh without its window: the server it starts serves the demo drive, the token set it
// writes signs the real engine in, and stopping the script stops the server and removes its files.
#include "cloud_engine/onedrive_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. Passing it to the spawn call hands the script the
// current environment, including BUILD_DIR set just before.
extern char** environ;

namespace vev {
namespace {

using ::testing::IsSupersetOf;

// Turns an unset variable into an empty string, because building a std::string from a null pointer
// is undefined.
std::string env_or_empty(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The script, started with its output on a pipe; its key=value lines up to "ready".
class DemoScript {
public:
    // Spawns the script and blocks until it prints "ready" or its output ends. On a failed pipe or
    // an early end the object still exists with ready() false, so callers must check that before
    // they trust value().
    DemoScript()
    {
        const std::string script = env_or_empty("VEV_SOURCE_DIR") + "/scripts/demo.sh";
        setenv("BUILD_DIR", env_or_empty("VEV_BUILD_DIR").c_str(), 1);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end becomes the script's stdout first; the two original descriptors are closed
        // after that, so the script keeps no spare copy of the pipe.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::string bash = "bash";
        std::string no_build = "--no-build";
        std::string server_only = "--server-only";
        // The array points into the local strings above, which therefore have to live until the
        // spawn call returns. The null entry ends the list.
        char* argv[] = {bash.data(), const_cast<char*>(script.c_str()), no_build.data(), server_only.data(), nullptr};
        if (posix_spawnp(&pid_, "bash", &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its own write end. Otherwise a script that dies before "ready"
        // would never cause an end of file, and the read loop below would wait forever.
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
        char line[4096];
        while (out_ && std::fgets(line, sizeof line, out_)) {
            std::string text(line);
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            if (text == "ready") {
                ready_ = true;
                break;
            }
            // Splits at the first '=', so a value may itself contain one: "a=b=c" gives key "a"
            // and value "b=c". Lines without '=' are ignored.
            const auto eq = text.find('=');
            if (eq != std::string::npos)
                values_[text.substr(0, eq)] = text.substr(eq + 1);
        }
    }

    // Stops the script if the test left early. The pid check matters because kill with -1 would
    // signal every process this user may signal. The pipe is closed last, so that output written
    // during shutdown still has a reader.
    ~DemoScript()
    {
        if (pid_ > 0 && !reaped_)
            stop();
        if (out_)
            std::fclose(out_);
    }

    bool ready() const { return ready_; }
    std::string value(const std::string& key) const
    {
        const auto it = values_.find(key);
        return it == values_.end() ? std::string() : it->second;
    }

    // SIGTERM, then the script's exit status (-1 when it did not exit normally).
    int stop()
    {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        // Keeps the destructor from signalling a pid that the system may have given to another
        // process since.
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    bool ready_ = false;
    bool reaped_ = false;
    std::map<std::string, std::string> values_;
};

TEST(DemoScript, SignsTheEngineInAndStopsTheServerWhenStopped)
{
    DemoScript demo;
    ASSERT_TRUE(demo.ready()) << "the script printed no \"ready\" line";
    const std::string home = demo.value("home");
    const std::string graph_root = demo.value("VEV_GRAPH_ROOT");
    // A missing key gives atoi("") = 0, which the check below rejects. That also protects the
    // later probe, as kill with pid 0 addresses the test's own process group.
    const pid_t server_pid = static_cast<pid_t>(std::atoi(demo.value("server_pid").c_str()));
    ASSERT_FALSE(home.empty());
    ASSERT_GT(server_pid, 0);
    EXPECT_EQ(demo.value("VEV_LOGIN_ROOT"), graph_root + "/");

    const QString token_file = QString::fromStdString(home) + QStringLiteral("/.config/rer-uduru/onedrive_token.json");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(token_file).constData(), &st), 0);
    // The mask strips the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile before_file(token_file);
    ASSERT_TRUE(before_file.open(QIODevice::ReadOnly));
    const QByteArray before = before_file.readAll();

    // The program's environment: the engine reads both once, when it first loads.
    setenv("HOME", home.c_str(), 1);
    setenv("VEV_GRAPH_ROOT", graph_root.c_str(), 1);
    setenv("VEV_LOGIN_ROOT", demo.value("VEV_LOGIN_ROOT").c_str(), 1);
    {
        // The scope destroys the engine before the token file is read again and before the server
        // is stopped.
        OneDriveEngine engine;
        EXPECT_TRUE(engine.is_authenticated());
        const Result<OneDriveEngine::Json> root = engine._graph_request(QStringLiteral("GET"),
                                                                        QStringLiteral("/me/drive/root/children"));
        ASSERT_TRUE(root.ok()) << root.error().toStdString();
        std::vector<std::string> names;
        for (const auto& item : root.value()["value"])
            names.push_back(item.value("name", ""));
        // A superset match lets the demo root gain more entries without breaking this test.
        EXPECT_THAT(names, IsSupersetOf({"Belgeler", "Fotoğraflar", "Videolar"}));
    }
    QFile after_file(token_file);
    ASSERT_TRUE(after_file.open(QIODevice::ReadOnly));
    EXPECT_EQ(after_file.readAll(), before) << "the stored access token was refused and replaced";

    // Exit status 0 shows that the script handled SIGTERM and ended by itself; death by the signal
    // would give -1.
    EXPECT_EQ(demo.stop(), 0);
    errno = 0;
    // Signal 0 delivers nothing and just asks whether the process exists. ESRCH means it is gone,
    // whereas EPERM would also return -1 for a process that is still there.
    EXPECT_EQ(kill(server_pid, 0), -1) << "the fake server outlived the script";
    EXPECT_EQ(errno, ESRCH);
    // Looks at the parent of the home folder, so for a home of "/x/demo/home" it is "/x/demo" that
    // must have vanished.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(QString::fromStdString(home)).absolutePath()))
        << "the demo's temporary folder was left behind";
}

}  // namespace
}  // namespace vev
