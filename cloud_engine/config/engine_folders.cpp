/*
 * Chooses and creates the folders for configuration and cache, then derives the paths of the files
 * and subfolders in them. The usual places under the home folder or the Windows variables are
 * tried first; if either folder fails, both move under the temp dir. The derived paths are
 * computed last, so they follow whichever pair was settled on.
 */
#include "cloud_engine/config/engine_folders.h"

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/core/engine_error.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace vev {

namespace {

// QDir::filePath returns an absolute `name` unchanged, so pass only relative names here.
QString join(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

// mkdir -p; an existing folder is fine, anything else in the way is a failure.
bool make_folder(const QString& path)
{
    std::error_code ec;
    const std::filesystem::path p(QFile::encodeName(path).toStdString());
    std::filesystem::create_directories(p, ec);
    // The answer rests on this test and not on the error from create_directories, so a folder that
    // was already there counts as success and a file of that name as failure.
    return std::filesystem::is_directory(p, ec);
}

// Also narrows a folder that existed before with wider permissions.
bool make_owner_only(const QString& path) { return ::chmod(QFile::encodeName(path).constData(), 0700) == 0; }

bool try_primary(const QString& config, const QString& cache, HostPlatform platform)
{
    if (!make_folder(config) || !make_folder(cache))
        return false;
    // Only the configuration folder is restricted; the cache folder keeps the permissions it was
    // made with.
    return platform == HostPlatform::windows || make_owner_only(config);
}

QString env_or(const QProcessEnvironment& env, const char* name, const QString& fallback)
{
    const QString value = env.value(QString::fromLatin1(name));
    // A variable set to an empty text counts as unset; otherwise the folder would be built from an
    // empty base.
    return value.isEmpty() ? fallback : value;
}

}  // namespace

EngineFolders set_up_engine_folders(const FolderSetupInput& input)
{
    EngineFolders f;
    const bool windows = input.platform == HostPlatform::windows;
    if (windows) {
        const QString app_data = join(input.home, QStringLiteral("AppData"));
        const QString roaming = env_or(input.environment, "APPDATA", join(app_data, QStringLiteral("Roaming")));
        const QString local = env_or(input.environment, "LOCALAPPDATA", join(app_data, QStringLiteral("Local")));
        f.config_dir = join(roaming, QLatin1String(CONFIG_FOLDER_NAME_WINDOWS));
        f.cache_dir = join(local, QLatin1String(CONFIG_FOLDER_NAME_WINDOWS));
    } else {
        f.config_dir = join(join(input.home, QStringLiteral(".config")), QLatin1String(CONFIG_FOLDER_NAME_OTHER));
        f.cache_dir = join(join(input.home, QStringLiteral(".cache")), QLatin1String(CONFIG_FOLDER_NAME_OTHER));
    }

    if (!try_primary(f.config_dir, f.cache_dir, input.platform)) {
        // Both move, also the one that was made: configuration and cache stay side by side.
        f.in_temp_fallback = true;
        QString base;
        if (windows) {
            // A fixed name, so a later start finds the same folder again. The other branch makes a
            // new folder at each start, and what was saved there before is not picked up.
            base = join(input.temp_dir, QLatin1String(CONFIG_FOLDER_NAME_WINDOWS));
        } else {
            // mkdtemp needs six X at the end and writes the chosen name into this buffer, so
            // "/tmp/rer-uduru-XXXXXX" is read back from it afterwards.
            QByteArray templ = QFile::encodeName(join(input.temp_dir, QLatin1String(TEMP_FALLBACK_PREFIX))) + "XXXXXX";
            if (!::mkdtemp(templ.data()))
                throw StateFileError(std::string("Geçici yapılandırma klasörü oluşturulamadı: ") +
                                     std::strerror(errno));
            base = QFile::decodeName(templ);
            // Restricting the base covers the cache folder below it too, which try_primary does
            // not restrict by itself.
            if (!make_owner_only(base))
                throw StateFileError(std::string("Geçici yapılandırma klasörü korunamadı: ") + std::strerror(errno));
        }
        f.config_dir = join(base, QStringLiteral("config"));
        f.cache_dir = join(base, QStringLiteral("cache"));
        // The same steps as for the first pair, but now a failure has nowhere left to go and is
        // thrown.
        if (!try_primary(f.config_dir, f.cache_dir, input.platform))
            throw StateFileError("Yapılandırma klasörleri oluşturulamadı: '" + f.config_dir.toStdString() + "'");
    }

    f.thumb_cache_dir = join(f.cache_dir, QLatin1String(THUMB_CACHE_NAME));
    f.preview_cache_dir = join(f.cache_dir, QLatin1String(PREVIEW_CACHE_NAME));
    f.token_file = join(f.config_dir, QLatin1String(TOKEN_FILE_NAME));
    f.settings_file = join(f.config_dir, QLatin1String(SETTINGS_FILE_NAME));
    f.backup_profiles_file = join(f.config_dir, QLatin1String(BACKUP_PROFILES_FILE_NAME));
    f.transfer_history_file = join(f.config_dir, QLatin1String(TRANSFER_HISTORY_FILE_NAME));

    // The operations that write there meet a missing folder themselves.
    make_folder(f.thumb_cache_dir);
    // Results are ignored for these two caches, so a failure here does not stop the start.
    make_folder(f.preview_cache_dir);
    return f;
}

}  // namespace vev
