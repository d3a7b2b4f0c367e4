#include "bridge_engine/records/bridge_constants.h"

#include "cloud_engine/config/engine_module.h"

#include <QDir>

namespace vev {

const QString& MULTICLOUD_FILE()
{
    static const QString path = QDir(CONFIG_DIR()).filePath(QStringLiteral("multicloud_targets.json"));
    return path;
}

const QString& MOUNT_STATE_FILE()
{
    static const QString path = QDir(CONFIG_DIR()).filePath(QStringLiteral("mount_state.json"));
    return path;
}

}  // namespace vev
