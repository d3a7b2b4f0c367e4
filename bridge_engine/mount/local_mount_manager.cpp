#include "bridge_engine/mount/local_mount_manager.h"

#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/onedrive_engine.h"

#include <QDir>

namespace vev {

QString DEFAULT_MOUNT_DIR()
{
    return QDir(engine_module_config().home).filePath(QStringLiteral("OneDrive_Vev"));
}

LocalMountManager::LocalMountManager(OneDriveEngine& onedrive_engine) : onedrive(onedrive_engine)
{
    // Only a text names a folder; anything a hand-edited file put there falls back to the default.
    const OneDriveEngine::JsonSnapshot settings = onedrive.settings();
    const auto it = settings->find("mount_local_dir");
    if (it != settings->end() && it->is_string() && !it->get_ref<const std::string&>().empty())
        mount_dir = QString::fromStdString(it->get<std::string>());
    else
        mount_dir = DEFAULT_MOUNT_DIR();
}

}  // namespace vev
