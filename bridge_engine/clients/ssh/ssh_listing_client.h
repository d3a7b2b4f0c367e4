#pragma once

#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

#include <QStringList>

namespace vev {

// Lists one folder of an SSH server through the system's `ssh` client in batch mode and its remote
// `ls -la`; keys, agent and host keys are the ssh client's own business.
class SshListingClient {
public:
    static constexpr int LISTING_TIMEOUT_MS = 15000;

    explicit SshListingClient(int timeout_ms = LISTING_TIMEOUT_MS) : timeout_ms_(timeout_ms) {}

    // (true, entries) or (false, text); a child that cannot start or overruns, or output that cannot be
    // decoded, throws TargetClientError.
    TargetListing list(const MultiCloudTarget& target, const QString& remote_path) const;

    // The arguments after the program name, for a target that passed the checks.
    static QStringList arguments(int port, const QString& user, const QString& host, const QString& path);

private:
    int timeout_ms_;
};

}  // namespace vev
