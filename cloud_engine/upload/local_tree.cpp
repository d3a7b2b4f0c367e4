/*
 * Reads the local side of an upload: what a path is, what a folder holds, and how names are
 * sorted, cut and joined. stat_local_path and list_local_folder exist twice, on POSIX calls and on
 * Qt for Windows; the rest is shared. A path that cannot be examined comes back as a default
 * LocalPathInfo, whereas a folder that cannot be opened for listing throws LocalFileError.
 */
#include "cloud_engine/upload/local_tree.h"

#include "cloud_engine/upload/local_file_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace vev {

namespace {

bool is_separator(QChar c)
{
#ifdef Q_OS_WIN
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    // A backslash is an ordinary character in file names here.
    return c == QLatin1Char('/');
#endif
}

QString without_trailing_separators(const QString& path)
{
    int end = path.size();
    // Stops at one character, so the root / survives; /a/b// becomes /a/b.
    while (end > 1 && is_separator(path.at(end - 1)))
        --end;
    return path.left(end);
}

}  // namespace

#ifndef Q_OS_WIN

namespace {

QString errno_text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

LocalPathInfo stat_local_path(const QString& path)
{
    LocalPathInfo info;
    if (path.isEmpty())
        return info;
    struct stat st {};
    // stat follows symbolic links, so a link reports its target's kind and identity, and a
    // dangling one counts as not found.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return info;
    if (S_ISDIR(st.st_mode))
        info.kind = LocalPathInfo::Kind::folder;
    else if (S_ISREG(st.st_mode))
        info.kind = LocalPathInfo::Kind::file;
    else
        info.kind = LocalPathInfo::Kind::other;
    info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // An inode number is unique only within one device, so both are needed to recognise the same
    // object.
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    return info;
}

std::vector<QString> list_local_folder(const QString& path)
{
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        throw LocalFileError(
            (QStringLiteral("Klasör okunamadı: ") + path + QStringLiteral(" (") + errno_text(errno) + QLatin1Char(')'))
                .toStdString());
    std::vector<QString> names;
    for (;;) {
        // readdir returns null at the end and on failure alike; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.push_back(QFile::decodeName(entry->d_name));
    }
    // Saved first, because closedir may change errno.
    const int error = errno;
    ::closedir(dir);
    // A listing cut short must not pass for a folder with fewer entries.
    if (error != 0)
        throw LocalFileError(
            (QStringLiteral("Klasör okunamadı: ") + path + QStringLiteral(" (") + errno_text(error) + QLatin1Char(')'))
                .toStdString());
    return names;
}

#else

LocalPathInfo stat_local_path(const QString& path)
{
    LocalPathInfo info;
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        return info;
    // Follows the link so that kind, size and identity are the target's.
    const QFileInfo target(fi.isSymLink() ? fi.symLinkTarget() : fi.absoluteFilePath());
    info.kind = target.isDir() ? LocalPathInfo::Kind::folder
                               : target.isFile() ? LocalPathInfo::Kind::file : LocalPathInfo::Kind::other;
    info.size = target.isFile() ? static_cast<std::uint64_t>(target.size()) : 0;
    // No inode here: the canonical path stands for the object.
    info.inode = qHash(target.canonicalFilePath());
    return info;
}

std::vector<QString> list_local_folder(const QString& path)
{
    QDir dir(path);
    if (!dir.exists() || !dir.isReadable())
        throw LocalFileError((QStringLiteral("Klasör okunamadı: ") + path).toStdString());
    std::vector<QString> names;
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Unsorted))
        names.push_back(name);
    return names;
}

#endif

void sort_entry_names(std::vector<QString>& names)
{
    // The lowered name is computed once per entry, not per comparison, and as code points: UTF-16
    // units would put an emoji, stored as surrogates from 0xD800 up, before U+FF21.
    struct Keyed {
        QVector<uint> key;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    // Braced initialisers run left to right, so the key is taken before the name is moved.
    for (QString& name : names)
        keyed.push_back({name.toLower().toUcs4(), std::move(name)});
    // Stable, so names equal but for case, such as A.txt and a.txt, keep the order they came in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::lexicographical_compare(a.key.begin(), a.key.end(), b.key.begin(), b.key.end());
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        names[i] = std::move(keyed[i].name);
}

QString local_entry_name(const QString& path)
{
    // With the trailing separators gone, /a/b/ gives b; the root gives an empty name.
    const QString trimmed = without_trailing_separators(path);
    int start = trimmed.size();
    while (start > 0 && !is_separator(trimmed.at(start - 1)))
        --start;
    return trimmed.mid(start);
}

QString join_local_path(const QString& folder, const QString& name)
{
    // Avoids a doubled separator: / and x give /x.
    if (!folder.isEmpty() && is_separator(folder.back()))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

}  // namespace vev
