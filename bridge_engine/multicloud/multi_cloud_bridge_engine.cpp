#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/core/keychain_secret_store.h"

namespace vev {

MultiCloudBridgeEngine::MultiCloudBridgeEngine(OneDriveEngine& onedrive_engine)
    : MultiCloudBridgeEngine(onedrive_engine,
                             std::make_shared<KeychainSecretStore>(QString::fromLatin1(SECRET_SERVICE_NAME)))
{
}

MultiCloudBridgeEngine::MultiCloudBridgeEngine(OneDriveEngine& onedrive_engine,
                                               std::shared_ptr<SecretStore> secret_store)
    : onedrive(onedrive_engine), secret_store_(std::move(secret_store))
{
}

}  // namespace vev
