#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

namespace vev {

MultiCloudBridgeEngine::MultiCloudBridgeEngine(OneDriveEngine& onedrive_engine) : onedrive(onedrive_engine) {}

}  // namespace vev
