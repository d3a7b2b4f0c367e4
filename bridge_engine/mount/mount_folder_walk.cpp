#include "bridge_engine/mount/mount_folder_walk.h"

#include "cloud_engine/upload/local_file_error.h"
#include "cloud_engine/upload/local_tree.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

#ifndef Q_OS_WIN
#include <QFile>
#include <sys/stat.h>
#endif

namespace vev {

namespace {

enum class EntryKind { file, folder, folder_link, other };

#ifndef Q_OS_WIN

EntryKind entry_kind(const QString& path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return EntryKind::other;
    if (S_ISDIR(st.st_mode))
        return EntryKind::folder;
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        // A broken link counts as a file that cannot be read: the file step passes it over.
        if (::stat(native.constData(), &target) == 0 && S_ISDIR(target.st_mode))
            return EntryKind::folder_link;
        return EntryKind::file;
    }
    return EntryKind::file;
}

#else

EntryKind entry_kind(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction())
        return info.isDir() ? EntryKind::folder_link : EntryKind::file;
    return info.isDir() ? EntryKind::folder : EntryKind::file;
}

#endif

QString host_join(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(join_local_path(folder, name));
}

class Walk {
public:
    explicit Walk(const std::function<bool(const MountFile&)>& visit) : visit_(visit) {}

    // False once `visit` asked to stop.
    bool folder(const QString& path, const QString& relative)
    {
        const LocalPathInfo self = stat_local_path(path);
        for (const LocalPathInfo& ancestor : ancestors_)
            if (ancestor.same_object(self))
                return true;

        std::vector<QString> names;
        try {
            names = list_local_folder(path);
        } catch (const LocalFileError&) {
            return true;
        }
        std::vector<QString> folders;
        for (const QString& name : names) {
            const QString child = host_join(path, name);
            switch (entry_kind(child)) {
            case EntryKind::folder:
                folders.push_back(name);
                break;
            case EntryKind::file:
                if (!visit_(MountFile{child, name, relative}))
                    return false;
                break;
            case EntryKind::folder_link:
            case EntryKind::other:
                break;
            }
        }
        ancestors_.push_back(self);
        for (const QString& name : folders) {
            const QString below = relative == QLatin1String(".") ? name : relative + QLatin1Char('/') + name;
            if (!folder(host_join(path, name), below)) {
                ancestors_.pop_back();
                return false;
            }
        }
        ancestors_.pop_back();
        return true;
    }

private:
    const std::function<bool(const MountFile&)>& visit_;
    std::vector<LocalPathInfo> ancestors_;  // folders from the root down to the current one
};

}  // namespace

#ifndef Q_OS_WIN

std::optional<MountFileStatus> mount_file_status(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    MountFileStatus status;
    status.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    status.mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return status;
}

#else

std::optional<MountFileStatus> mount_file_status(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    MountFileStatus status;
    status.size = static_cast<std::uint64_t>(info.size());
    status.mtime = static_cast<double>(info.lastModified().toMSecsSinceEpoch()) / 1000.0;
    return status;
}

#endif

void walk_mount_folder(const QString& root, const std::function<bool(const MountFile&)>& visit)
{
    Walk walk(visit);
    walk.folder(root, QStringLiteral("."));
}

}  // namespace vev
