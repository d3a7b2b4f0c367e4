#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

// Placeholder until this room is built: every call answers that the feature is not there yet.
namespace vev {

namespace {
QString not_yet() { return QStringLiteral("Bu özellik henüz hazır değil."); }
}  // namespace

MessageResult MultiCloudBridgeEngine::run_cross_backup(const MultiCloudTarget&, const QString&, const QString&,
                                                       const QString&, const ProgressCallback&)
{
    return MessageResult::failure(not_yet());
}

}  // namespace vev
