#include "cloud_engine/platform/open_path.h"

#include "cloud_engine/net/url_codec.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#else
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;
#endif

namespace vev {

namespace {

// Messages end up in the status line: an address loses its query, fragment and user part
// (a sign-in address carries its state there). Local paths are shown whole.
QString shown(const QString& target)
{
    const int sep = target.indexOf(QLatin1String("://"));
    if (sep <= 0)
        return target;
    for (int i = 0; i < sep; ++i) {
        const ushort u = target.at(i).unicode();
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        const bool other = (u >= '0' && u <= '9') || u == '+' || u == '.' || u == '-';
        if (!(letter || (i > 0 && other)))
            return target;
    }
    return QString::fromStdString(strip_url_secrets(target.toStdString()));
}

MessageResult opened(const QString& target)
{
    return MessageResult::success(QLatin1Char('\'') + shown(target) + QStringLiteral("' açıldı."));
}

MessageResult not_opened(const QString& target, const QString& reason)
{
    return MessageResult::failure(QLatin1Char('\'') + shown(target) + QStringLiteral("' açılamadı: ") + reason);
}

#ifndef Q_OS_WIN

// The caller never waits for the opener, but its exit status must still be collected.
void reap_later(pid_t pid)
{
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the opener still runs, it only stays a zombie until we exit.
    }
}

// Starts `opener target` without a shell, in a session of its own, with stdin/stdout/stderr on
// /dev/null and none of our other descriptors. Returns 0 or an errno value.
int spawn_detached(const char* opener, const QString& target)
{
    QByteArray arg = QFile::encodeName(target);
    QByteArray prog(opener);
    char* argv[] = {prog.data(), arg.data(), nullptr};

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

    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
#if defined(Q_OS_MACOS) && defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    sigset_t no_signals;
    sigemptyset(&no_signals);
    // Ignored signals survive exec; the opener should not inherit our SIG_IGN for these.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        sigaddset(&defaults, sig);

    rc = posix_spawnattr_setflags(&attr, flags);
    if (rc == 0)
        rc = posix_spawnattr_setsigmask(&attr, &no_signals);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0)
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
        rc = posix_spawnp(&pid, opener, &actions, &attr, argv, environ);

    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0)
        reap_later(pid);
    return rc;
}

#endif

}  // namespace

MessageResult open_path(const QString& path_or_url)
{
    const QString target = path_or_url;
    try {
#ifdef Q_OS_WIN
        // The shell's default verb: what a double-click in the file manager would do.
        const auto code = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr,
            reinterpret_cast<LPCWSTR>(target.utf16()), nullptr, nullptr, SW_SHOWNORMAL));
        if (code > 32)
            return opened(target);
        const DWORD err = GetLastError();
        return not_opened(target, qt_error_string(err != 0 ? int(err) : int(code)));
#else
#ifdef Q_OS_MACOS
        const char* opener = "open";
#else
        const char* opener = "xdg-open";
#endif
        const int rc = spawn_detached(opener, target);
        if (rc != 0)
            return not_opened(target, qt_error_string(rc));
        return opened(target);
#endif
    } catch (const std::exception& e) {
        return not_opened(target, QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace vev
