/*
 * Passes the engine's SFTP listing to a short-lived SshListingClient with its default time budget.
 */
#include "bridge_engine/clients/ssh/ssh_listing_client.h"

namespace vev {

TargetListing MultiCloudBridgeEngine::_sftp_list(const MultiCloudTarget& target, const QString& remote_path)
{
    return SshListingClient().list(target, remote_path);
}

}  // namespace vev
