/*
 * Helpers for tests of the engine's state files: they find, recognise and remove the copies set
 * aside beside a file, tell a replaced file by its inode, and take the configuration folder away
 * for a scope.
 */
#pragma once

#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/engine_setup/engine_test_support_p.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace vev_test {

// The bad copies lying beside `file`, oldest name first.
inline QStringList bad_copies(const QString& file)
{
    const QFileInfo info(file);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + QStringLiteral(".bad-*")}, QDir::AllEntries | QDir::Hidden | QDir::System,
                   QDir::Name);
}

inline bool is_bad_copy_name(const QString& file, const QString& name)
{
    // Accepts a name such as x.bad-20240305-090703 for the file x, also with a number added, as in
    // x.bad-20240305-090703-2.
    const QRegularExpression re(QLatin1Char('^') + QRegularExpression::escape(QFileInfo(file).fileName()) +
                                QStringLiteral("\\.bad-\\d{8}-\\d{6}(-\\d+)?$"));
    return re.match(name).hasMatch();
}

inline void remove_with_bad_copies(const QString& file)
{
    for (const auto& name : bad_copies(file))
        QFile::remove(QFileInfo(file).absoluteDir().filePath(name));
    QFile::remove(file);
}

inline ino_t inode_of(const QString& p)
{
    // A failed stat gives 0 instead of an error.
    struct stat st {};
    return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_ino : 0;
}

// Moves the configuration folder away for the scope, as if the user had deleted it.
class ConfigDirGone {
public:
    ConfigDirGone() : parked_(vev::CONFIG_DIR() + QStringLiteral(".parked"))
    {
        ok_ = QDir().rename(vev::CONFIG_DIR(), parked_);
    }
    ~ConfigDirGone()
    {
        // Anything created at the old place meanwhile goes first, so the parked folder can take
        // its name back.
        QDir(vev::CONFIG_DIR()).removeRecursively();
        QDir().rename(parked_, vev::CONFIG_DIR());
    }
    bool ok() const { return ok_; }

private:
    QString parked_;
    bool ok_ = false;
};

}  // namespace vev_test
