/*
 * Starts another program that outlives the call, and returns 0 or an errno value. On Windows
 * QProcess does the work; elsewhere the arguments are turned into a C array, signals and standard
 * streams are set up for the child, and posix_spawnp starts it. A child that started is handed to
 * reap_later, whose thread collects its exit status.
 */
#include "cloud_engine/platform/detached_spawn.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QProcess>

#include <cerrno>
#else
#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;
#endif

namespace vev {

#ifdef Q_OS_WIN

int spawn_detached(const QString& program, const QStringList& arguments, SpawnStdin)
{
    // startDetached tells only whether it worked, so EINVAL stands for every failure; the stdin
    // mode isn't used here.
    return QProcess::startDetached(program, arguments) ? 0 : EINVAL;
}

#else

namespace {

// The caller never waits for the child, but its exit status must still be collected.
void reap_later(pid_t pid)
{
    try {
        std::thread([pid] {
            int status = 0;
            // waitpid is repeated only when a signal interrupted it; success or another error ends
            // the thread.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child still runs, it only stays a zombie until we exit.
    }
}

}  // namespace

int spawn_detached(const QString& program, const QStringList& arguments, SpawnStdin stdin_mode)
{
    std::vector<QByteArray> encoded;
    encoded.reserve(std::size_t(arguments.size()) + 1);
    encoded.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    // argv points into encoded, which must stay alive and unchanged until posix_spawnp returns.
    std::vector<char*> argv;
    argv.reserve(encoded.size() + 1);
    for (QByteArray& bytes : encoded)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0)
        return rc;
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return rc;
    }

    // Without these two flags the signal mask and the default set below would be ignored.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
#if defined(Q_OS_MACOS) && defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    // An empty mask, so signals blocked in the calling thread are not blocked in the child.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    // Ignored signals survive exec; the child should not inherit our SIG_IGN for these.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        sigaddset(&defaults, sig);

    // rc holds the first error; every later step, the start included, is then skipped, but the
    // cleanup still runs.
    rc = posix_spawnattr_setflags(&attr, flags);
    if (rc == 0)
        rc = posix_spawnattr_setsigmask(&attr, &no_signals);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0 && stdin_mode == SpawnStdin::null_device)
        rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // close_range in the child: sockets and files opened without O_CLOEXEC stay with us.
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

    pid_t pid = -1;
    if (rc == 0)
        rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);

    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // pid is only meaningful after a successful start.
    if (rc == 0)
        reap_later(pid);
    return rc;
}

#endif

}  // namespace vev
