#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

// Placeholder until this room is built: every call answers that the feature is not there yet.
namespace vev {

namespace {
QString not_yet() { return QStringLiteral("Bu özellik henüz hazır değil."); }
}  // namespace

TargetListing MultiCloudBridgeEngine::_gdrive_list(const MultiCloudTarget&, const QString&)
{
    return TargetListing::failure(not_yet());
}
MessageResult MultiCloudBridgeEngine::_gdrive_upload_file(const MultiCloudTarget&, const QString&)
{
    return MessageResult::failure(not_yet());
}

}  // namespace vev
