#pragma once

#include <QString>

namespace vev {

// Files of the bridge in the configuration folder, fixed once the engine module has its folders.
const QString& MULTICLOUD_FILE();
// Named by the module; nothing reads or writes it.
const QString& MOUNT_STATE_FILE();

// TCP port of the local WebDAV drive on 127.0.0.1.
inline constexpr int WEBDAV_PORT = 53685;

}  // namespace vev
