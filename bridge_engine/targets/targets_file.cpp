#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

// Placeholder until this room is built: every call answers that the feature is not there yet.
namespace vev {

namespace {
QString not_yet() { return QStringLiteral("Bu özellik henüz hazır değil."); }
}  // namespace

std::vector<MultiCloudTarget> MultiCloudBridgeEngine::load_targets() { return {}; }
void MultiCloudBridgeEngine::save_targets(const std::vector<MultiCloudTarget>&) { (void)not_yet; }

}  // namespace vev
