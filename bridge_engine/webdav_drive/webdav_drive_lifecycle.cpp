#include "bridge_engine/mount/local_mount_manager.h"

// Placeholder until the drive server is built.
namespace vev {

MessageResult LocalMountManager::start_webdav_server()
{
    return MessageResult::failure(QStringLiteral("Bu özellik henüz hazır değil."));
}

MessageResult LocalMountManager::stop_webdav_server()
{
    webdav_active = false;
    return MessageResult::success(QStringLiteral("WebDAV sanal sürücüsü kapatıldı."));
}

}  // namespace vev
