#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace vev {

enum class HostPlatform { windows, other };

// Everything the folder set-up looks at, passed in so that every platform's rows run anywhere.
struct FolderSetupInput {
    HostPlatform platform = HostPlatform::other;
    QProcessEnvironment environment;  // Windows: APPDATA, LOCALAPPDATA
    QString home;
    QString temp_dir;
};

struct EngineFolders {
    QString config_dir;
    QString cache_dir;
    QString thumb_cache_dir;
    QString preview_cache_dir;
    QString token_file;
    QString settings_file;
    QString backup_profiles_file;
    QString transfer_history_file;
    bool in_temp_fallback = false;
};

// Creates the configuration and cache folders (owner-only configuration folder outside Windows), falling
// back to folders under the temp dir when that fails. Throws StateFileError when the fallback fails too.
EngineFolders set_up_engine_folders(const FolderSetupInput& input);

}  // namespace vev
