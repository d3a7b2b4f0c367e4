#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

// Placeholder until this room is built: every call answers that the feature is not there yet.
namespace vev {

namespace {
QString not_yet() { return QStringLiteral("Bu özellik henüz hazır değil."); }
}  // namespace

std::vector<ExternalDiskInfo> MultiCloudBridgeEngine::scan_external_disks() { (void)not_yet; return {}; }
std::vector<ExternalDiskInfo> MultiCloudBridgeEngine::_scan_windows_removable_drives() { return {}; }

}  // namespace vev
