/*
 * Sorts a name into a Turkish category label, by the folder flag first and then by the lower-cased
 * extension of its last path component.
 */
#include "cloud_engine/drive/file_category.h"

namespace vev {

namespace {

// Tested in this order; they form no public set.
constexpr ExtensionSet<6> ARCHIVE_EXTENSIONS{{".zip", ".tar", ".gz", ".7z", ".rar", ".deb"}};

QString last_component(const QString& name)
{
    int cut = name.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    cut = qMax(cut, name.lastIndexOf(QLatin1Char('\\')));
#endif
    return cut < 0 ? name : name.mid(cut + 1);
}

}  // namespace

QString lower_file_extension(const QString& name)
{
    // Cutting the path first keeps a folder's dot out: "a.b/c" has no extension.
    const QString component = last_component(name);
    const int dot = component.lastIndexOf(QLatin1Char('.'));
    // A missing dot (-1) is caught here too, and so are ".bashrc" and "name."; "archive.tar.gz"
    // passes and gives ".gz".
    if (dot <= 0 || dot == component.size() - 1)
        return {};
    // QString::toLower, not std::tolower: in tr_TR the C library turns "I" into a dotless "ı".
    return component.mid(dot).toLower();
}

QString classify_file_category(const QString& name, bool is_folder)
{
    if (is_folder)
        return QStringLiteral("Klasör");
    const QString ext = lower_file_extension(name);
    if (ext.isEmpty())
        return QStringLiteral("Dosya");
    // The sets share no extension, so the order of these tests matters only if one is ever listed
    // twice; the earlier set would then win.
    if (PHOTO_EXTENSIONS.contains(ext))
        return QStringLiteral("Fotoğraf");
    if (VIDEO_EXTENSIONS.contains(ext))
        return QStringLiteral("Video");
    if (AUDIO_EXTENSIONS.contains(ext))
        return QStringLiteral("Ses");
    if (DOC_EXTENSIONS.contains(ext))
        return QStringLiteral("Belge");
    if (ARCHIVE_EXTENSIONS.contains(ext))
        return QStringLiteral("Arşiv");
    return QStringLiteral("Dosya");
}

}  // namespace vev
