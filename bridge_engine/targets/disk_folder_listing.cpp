/*
 * Turns one folder of a mounted disk into a sorted list of items. The remote path is resolved
 * under the mount and created when absent, then handled in two passes: the first gathers names and
 * kinds for sorting, the second stats the entries without a leading dot and builds the items.
 * System errors collected in an error_code leave through fail(), which throws.
 */
#include "bridge_engine/targets/disk_folder_listing.h"

#include "cloud_engine/drive/cloud_item_sort.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace vev {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::error_code& ec, const fs::path& path)
{
    throw std::runtime_error(ec.message() + ": '" + path.string() + "'");
}

fs::path local_path(const QString& text) { return fs::path(QFile::encodeName(text).toStdString()); }

struct Entry {
    QString name;
    bool is_folder = false;  // follows links: a link to a folder is a folder, a broken one is not
    // Kept as the directory gave it, so stat() finds the entry even when `name` did not decode
    // without loss.
    fs::path full;
};

// Cuts slashes at the ends asked for and keeps inner ones: "/a/b/" gives "a/b" with both flags,
// "a/b/" with `leading` alone; "//" gives an empty text.
QString trimmed_slashes(const QString& text, bool leading, bool trailing)
{
    int from = 0;
    int to = text.size();
    while (leading && from < to && text[from] == QLatin1Char('/'))
        ++from;
    while (trailing && to > from && text[to - 1] == QLatin1Char('/'))
        --to;
    return text.mid(from, to - from);
}

}  // namespace

Result<std::vector<TargetFileItem>> list_disk_folder(const QString& mount_point, const QString& remote_path)
{
    const fs::path mount = local_path(mount_point);
    std::error_code ec;
    if (!fs::exists(mount, ec))
        return Result<std::vector<TargetFileItem>>::failure(QStringLiteral("Disk bağlama noktası bulunamadı: ") +
                                                            QDir::toNativeSeparators(mount_point));

    const QString relative = trimmed_slashes(remote_path, true, true);
    // The leading slash has to go: joining an absolute path with `/` would replace the mount
    // instead of extending it.
    const fs::path folder = relative.isEmpty() ? mount : mount / local_path(trimmed_slashes(remote_path, true, false));
    if (!fs::exists(folder, ec)) {
        // Another process making it meanwhile is no failure.
        fs::create_directories(folder, ec);
        if (ec && !fs::is_directory(folder))
            fail(ec, folder);
    }

    std::vector<Entry> entries;
    fs::directory_iterator it(folder, ec);
    if (ec)
        fail(ec, folder);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            fail(ec, folder);
        std::error_code kind_ec;
        const fs::path full = it->path();
        entries.push_back({QFile::decodeName(full.filename().c_str()), fs::is_directory(full, kind_ec), full});
    }
    // An increment that fails turns the iterator into the end one, so the loop stops and the error
    // is picked up here.
    if (ec)
        fail(ec, folder);

    sort_folders_first(entries);

    std::vector<TargetFileItem> items;
    items.reserve(entries.size());
    for (const Entry& e : entries) {
        // Skipped before stat(), so a dot name that cannot be examined does not end the listing.
        if (e.name.startsWith(QLatin1Char('.')))
            continue;
        struct stat st {};
        if (::stat(e.full.c_str(), &st) != 0)
            fail(std::error_code(errno, std::generic_category()), e.full);
        // Under "/Docs/" the entry a.txt becomes "Docs/a.txt" and then "/Docs/a.txt"; in the mount
        // itself it is "/a.txt".
        const QString path_under_mount =
            QDir::cleanPath(relative.isEmpty() ? e.name : relative + QLatin1Char('/') + e.name);
        const QDateTime modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
        items.push_back(TargetFileItem{
            e.name,
            QLatin1Char('/') + path_under_mount,
            e.is_folder,
            e.is_folder ? 0 : static_cast<qint64>(st.st_size),
            QLocale::c().toString(modified, QStringLiteral("yyyy-MM-dd HH:mm")),
            QString(),
        });
    }
    return Result<std::vector<TargetFileItem>>::success(std::move(items));
}

}  // namespace vev
