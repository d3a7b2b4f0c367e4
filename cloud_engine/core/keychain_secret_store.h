#pragma once

#include "cloud_engine/core/secret_store.h"

namespace vev {

// The desktop credential store through QtKeychain (Secret Service on Linux), never its insecure fallback.
// Blocking and callable from any thread: every job runs on one keychain thread of the process, because the
// Secret Service client binds its callbacks to the thread that first used it; callers wait for the answer.
// Without a QCoreApplication there is no event loop to run, and without DBUS_SESSION_BUS_ADDRESS no bus to
// ask, so the store counts as unavailable and nothing is started.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);

    ReadResult read_secret(const QString& key) override;
    Status write_secret(const QString& key, const std::string& value) override;
    Status delete_secret(const QString& key) override;

private:
    QString service_;
};

}  // namespace vev
