#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/keychain_secret_store.h"

namespace vev {

OneDriveEngine::OneDriveEngine()
    : OneDriveEngine(std::make_shared<KeychainSecretStore>(QString::fromLatin1(SECRET_SERVICE_NAME)))
{
}

OneDriveEngine::OneDriveEngine(std::shared_ptr<SecretStore> secret_store) : secret_store_(std::move(secret_store))
{
    initialise_engine_module();
    settings_ = std::make_shared<const Json>(_load_settings());
    tokens_ = std::make_shared<const Json>(_load_tokens());
}

OneDriveEngine::~OneDriveEngine() = default;

}  // namespace vev
