/*
 * Turns a Qt path into a std::filesystem::path, through wide text or QFile::encodeName by
 * platform.
 */
#include "cloud_engine/platform/fs_path.h"

#include <QFile>

namespace vev {

std::filesystem::path fs_path(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

}  // namespace vev
