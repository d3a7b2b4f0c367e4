#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

// Placeholder until this room is built: every call answers that the feature is not there yet.
namespace vev {

namespace {
QString not_yet() { return QStringLiteral("Bu özellik henüz hazır değil."); }
}  // namespace

QString MultiCloudBridgeEngine::_get_webdav_base_url(const MultiCloudTarget& target) { return target.host_or_path; }
TargetHeaders MultiCloudBridgeEngine::_webdav_headers(const MultiCloudTarget&, const TargetHeaders& extra) { return extra; }
TargetListing MultiCloudBridgeEngine::_webdav_list(const MultiCloudTarget&, const QString&)
{
    return TargetListing::failure(not_yet());
}
MessageResult MultiCloudBridgeEngine::_webdav_upload_file(const MultiCloudTarget&, const QString&, const QString&)
{
    return MessageResult::failure(not_yet());
}
MessageResult MultiCloudBridgeEngine::_webdav_download_file(const MultiCloudTarget&, const QString&, const QString&)
{
    return MessageResult::failure(not_yet());
}

}  // namespace vev
