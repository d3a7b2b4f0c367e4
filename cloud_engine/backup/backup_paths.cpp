/*
 * Turns a backup profile's folder texts into the local and remote paths of a run. The work is on
 * the text alone: the disk and the drive are not asked, so a result may name a folder that does
 * not exist.
 */
#include "cloud_engine/backup/backup_paths.h"

#include <QStringList>

namespace vev {

namespace {

bool is_local_separator(QChar c)
{
#ifdef Q_OS_WIN
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    return c == QLatin1Char('/');
#endif
}

} // namespace

QString backup_local_root(const QString& local_dir, const QString& home)
{
    if (!local_dir.startsWith(QLatin1Char('~')))
        return local_dir;
    if (local_dir.size() > 1 && !is_local_separator(local_dir.at(1)))
        return local_dir; // "~name" names another user's folder; left as written
    // With home "/home/u/" the base is "/home/u", and "~/Docs" gives "/home/u/Docs". A home of "/"
    // keeps its slash, so "~" alone does not become empty.
    QString base = home;
    while (base.size() > 1 && is_local_separator(base.back()))
        base.chop(1);
    return base + local_dir.mid(1);
}

QString backup_remote_root(const QString& remote_dir)
{
    int begin = 0;
    int end = remote_dir.size();
    while (begin < end && remote_dir.at(begin) == QLatin1Char('/'))
        ++begin;
    while (end > begin && remote_dir.at(end - 1) == QLatin1Char('/'))
        --end;
    if (begin == end)
        return QStringLiteral("/");
    return QLatin1Char('/') + remote_dir.mid(begin, end - begin);
}

std::vector<QString> backup_remote_segments(const QString& remote_root)
{
    std::vector<QString> segments;
    for (const QString& piece : remote_root.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.push_back(piece);
    return segments;
}

QString backup_child_remote_path(const QString& parent, const QString& segment)
{
    // A parent of "/" shrinks to nothing here, so "A" below the root gives "/A" and not "//A".
    QString folder = parent;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/') + segment;
}

} // namespace vev
