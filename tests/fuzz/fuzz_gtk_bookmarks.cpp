// A user's GTK bookmarks file as the mount folder's bookmark step reads and rewrites it.
#include "bridge_engine/mount/gtk_bookmarks.h"
#include "tests/fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::prepare_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = vev::gtk_bookmarks_path(QDir::homePath());
    QDir().mkpath(QFileInfo(path).absolutePath());
    fuzz::write_file(path, fuzz::bytes(data, size));
    const QString uri = vev::local_file_uri(QDir::homePath() + QStringLiteral("/OneDrive_Vev"));
    try {
        vev::add_bookmark_once(path, uri, uri + QStringLiteral(" OneDrive_Vev"));
    } catch (const vev::MountFolderError&) {
        return 0;
    }
    // Added or already there: either way the text holds the address now, and the old lines stay.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.readAll().contains(uri.toUtf8()))
        __builtin_trap();
    return 0;
}
