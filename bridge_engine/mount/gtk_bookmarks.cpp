#include "bridge_engine/mount/gtk_bookmarks.h"

#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/json_state_file.h"
#include "cloud_engine/core/utf8_text.h"
#include "cloud_engine/net/url_codec.h"
#include "cloud_engine/platform/fs_path.h"
#include "cloud_engine/platform/native_line_ends.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <string>

namespace vev {

namespace {

// What a URI path keeps as it is besides letters, digits and "-._~": the sub-delimiters, ":", "@"
// and the separator (RFC 3986 pchar).
const char kUriPathSafe[] = "/!$&'()*+,;=:@";

[[noreturn]] void fail(const QString& cause) { throw MountFolderError(cause.toStdString()); }

QString quoted(const QString& path) { return QLatin1Char('\'') + path + QLatin1Char('\''); }

std::string read_whole_file(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // A pipe or a folder under that name would block the read or mean nothing.
    if (!info.isFile())
        fail(quoted(path) + QStringLiteral(" bir dosya değil."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(quoted(path) + QStringLiteral(" okunamadı: ") + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(quoted(path) + QStringLiteral(" okunamadı: ") + file.errorString());
    return bytes.toStdString();
}

// A linked bookmarks file (kept with the user's other settings) is replaced at its target, so the
// link stays.
QString write_target(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        return info.canonicalFilePath();
    return path;
}

}  // namespace

QString gtk_bookmarks_path(const QString& home)
{
    return QDir(home).filePath(QStringLiteral(".config/gtk-3.0/bookmarks"));
}

QString local_file_uri(const QString& path)
{
    if (path.isEmpty() || !fs_path(path).is_absolute())
        fail(quoted(path) + QStringLiteral(" göreli bir yol; dosya adresine (URI) çevrilemez."));
#ifdef Q_OS_WIN
    // "C:\Users\x" becomes "file:///C:/Users/x".
    const QString slashed = QLatin1Char('/') + QDir::fromNativeSeparators(path);
#else
    const QString& slashed = path;
#endif
    return QStringLiteral("file://")
        + QString::fromStdString(percent_encode(slashed.toUtf8().toStdString(), kUriPathSafe));
}

void add_bookmark_once(const QString& bookmarks_path, const QString& uri, const QString& line)
{
    std::lock_guard guard(lock_for(bookmarks_path));
    const std::string text = read_whole_file(bookmarks_path);
    if (!is_valid_utf8(text))
        fail(quoted(bookmarks_path) + QStringLiteral(" geçerli bir UTF-8 metni değil."));
    if (text.find(uri.toStdString()) != std::string::npos)
        return;

    // A last line without its end gets one first; "\r\n" and a lone "\r" count as one.
    std::string added;
    if (!text.empty() && text.back() != '\n' && text.back() != '\r')
        added += '\n';
    added += line.toStdString();
    added += '\n';
    to_native_line_ends(added);
    try {
        write_file_atomically(write_target(bookmarks_path), text + added);
    } catch (const StateFileError& e) {
        fail(quoted(bookmarks_path) + QStringLiteral(" yazılamadı: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace vev
