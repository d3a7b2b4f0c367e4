/*
 * Reads JSON state files and replaces them so that a reader sees either the old content or the
 * new. Reading reports its outcome as a status; writing serialises, fills and syncs a temp file
 * beside the target, then renames it over. Neither takes the lock from lock_for, so a caller doing
 * read-modify-write must hold it across both steps. move_aside_bad_file renames a file out of the
 * way without replacing an earlier copy.
 */
#include "cloud_engine/core/json_state_file.h"

#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/core/strict_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace vev {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

std::string error_text(int err, const QString& path)
{
    return std::string(std::strerror(err)) + ": '" + path.toStdString() + "'";
}

// Continues after short writes until everything is out. Failure is thrown as a plain int errno,
// which write_file_atomically catches to clean up.
void write_all(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The temp file shares the target's folder because rename cannot cross file systems. The random
// part keeps concurrent writers on different names.
QString temp_sibling(const QString& path)
{
    const QFileInfo info(path);
    const quint64 r = QRandomGenerator::system()->generate64();
    return info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1Char('.') +
           QString::number(r, 16) + QLatin1String(".tmp");
}

// The rename is recorded in the folder, so the folder is synced as well to make it last through a
// power loss. Failure is ignored: the new content is already in place under its name.
void sync_folder(const QString& path)
{
    const int dfd = ::open(native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

StateFileRead read_json_state_file(const QString& path)
{
    StateFileRead result;
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) {
        // ENOTDIR means a parent in the path is not a folder, so the file cannot exist. Other
        // errors, such as a denied search permission, must not pass for "missing", because the
        // file may well be there.
        result.status = (errno == ENOENT || errno == ENOTDIR) ? StateFileStatus::missing : StateFileStatus::malformed;
        return result;
    }
    // Set in advance so that each early return below reports malformed; only a complete parse
    // changes it.
    result.status = StateFileStatus::malformed;
    // Checked before opening, since opening a FIFO could block until a writer appears.
    if (!S_ISREG(st.st_mode))
        return result;

    std::ifstream in(native(path).toStdString(), std::ios::binary);
    if (!in)
        return result;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return result;
    if (std::optional<nlohmann::ordered_json> value = parse_json_strict(bytes)) {
        result.value = std::move(*value);
        result.status = StateFileStatus::read;
    }
    return result;
}

std::string serialise_state(const nlohmann::ordered_json& value)
{
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

void write_json_state_file(const QString& path, const nlohmann::ordered_json& value, StateFileMode mode)
{
    const std::string bytes = serialise_state(value);
    write_file_atomically(path, bytes, mode);
}

void write_file_atomically(const QString& path, std::string_view bytes, StateFileMode mode)
{
    const QString temp = temp_sibling(path);
    const QByteArray temp_native = native(temp);
    // O_EXCL makes the open fail rather than reuse an existing file of that name.
    const int fd = ::open(temp_native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          mode == StateFileMode::owner_only ? 0600 : 0666);
    if (fd < 0)
        throw StateFileError(error_text(errno, path));
    try {
        if (mode == StateFileMode::owner_only) {
            // The umask can only remove bits from the mode given to open, so this sets exactly
            // 0600 whatever the umask is.
            if (::fchmod(fd, 0600) != 0)
                throw errno;
        } else {
            // The rename puts a new inode in place, so the old permissions have to be copied: a
            // 0640 file stays 0640. The mask drops the file type bits.
            struct stat old {};
            if (::stat(native(path).constData(), &old) == 0 && S_ISREG(old.st_mode))
                ::fchmod(fd, old.st_mode & 07777);
        }
        write_all(fd, bytes);
        // Must come before the rename; otherwise a crash could leave the real name pointing at
        // content that never reached the disk.
        if (::fsync(fd) != 0)
            throw errno;
    } catch (int err) {
        ::close(fd);
        ::unlink(temp_native.constData());
        throw StateFileError(error_text(err, path));
    }
    if (::close(fd) != 0) {
        // Saved first because unlink may overwrite errno.
        const int err = errno;
        ::unlink(temp_native.constData());
        throw StateFileError(error_text(err, path));
    }
    if (::rename(temp_native.constData(), native(path).constData()) != 0) {
        const int err = errno;
        ::unlink(temp_native.constData());
        throw StateFileError(error_text(err, path));
    }
    sync_folder(path);
}

std::mutex& lock_for(const QString& path)
{
    // Never destroyed: threads may still hold a lock while the process exits.
    static auto* registry_lock = new std::mutex;
    static auto* registry = new std::unordered_map<std::string, std::unique_ptr<std::mutex>>;
    // The path is normalised as text only: /a/./s.json and /a/b/../s.json share the key /a/s.json,
    // while a path through a symlink keeps its own key.
    const std::string key = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toStdString();
    std::lock_guard guard(*registry_lock);
    auto& slot = (*registry)[key];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    // Entries are never removed, so the reference outlives the registry lock released here.
    return *slot;
}

QString move_aside_bad_file(const QString& path, const QDateTime& now)
{
    const QString base = path + QLatin1String(".bad-") + QLocale::c().toString(now, QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray from = native(path);
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? base : base + QLatin1Char('-') + format_integer_q(n);
        const QByteArray to = native(candidate);
        // Never replace an earlier bad copy: it may be the only record of what was lost.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno == EEXIST)
            continue;
        // EINVAL and ENOSYS mean the flag or the call is unsupported and lead to the fallback; any
        // other error ends the attempt.
        if (errno != EINVAL && errno != ENOSYS)
            return {};
        // File systems without RENAME_NOREPLACE: we hold the file's lock, so test-then-rename is enough.
        struct stat st {};
        // lstat also sees a dangling symlink, so that name counts as taken too.
        if (::lstat(to.constData(), &st) == 0)
            continue;
        if (::rename(from.constData(), to.constData()) == 0)
            return candidate;
        return {};
    }
    return {};
}

}  // namespace vev
