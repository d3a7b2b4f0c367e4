/*
 * Hands the engine's Google Drive listing and upload to a GdriveClient made for that one call; the
 * listing ignores its second argument.
 */
#include "bridge_engine/clients/gdrive/gdrive_client.h"

namespace vev {

TargetListing MultiCloudBridgeEngine::_gdrive_list(const MultiCloudTarget& target, const QString&)
{
    return GdriveClient().list(target);
}

MessageResult MultiCloudBridgeEngine::_gdrive_upload_file(const MultiCloudTarget& target, const QString& local_file)
{
    return GdriveClient().upload(target, local_file);
}

}  // namespace vev
