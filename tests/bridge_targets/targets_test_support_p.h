/*
 * Gives the bridge tests a credential store in memory, a short way to build targets and a
 * ready-made bridge. Tests keep a shared pointer to the store, so they can change or inspect it
 * between calls and pass it to several bridges in turn.
 */
#pragma once

#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"
#include "bridge_engine/records/bridge_constants.h"
#include "cloud_engine/core/secret_store.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/engine_setup/engine_test_support_p.h"

#include <map>
#include <memory>
#include <mutex>

namespace bridge_test {

using vev_test::mode_of;
using vev_test::read_bytes;
using vev_test::write_bytes;

// A credential store in memory; `reachable` false plays a desktop without one. Counts the calls.
class MemoryStore : public vev::SecretStore {
public:
    ReadResult read_secret(const QString& key) override
    {
        std::lock_guard g(m_);
        // Counted before the reachability check, so refused calls count as well; write_secret does
        // the same.
        ++reads;
        if (!reachable)
            return {Status::unavailable, {}};
        const auto it = values.find(key);
        if (it == values.end())
            return {Status::not_found, {}};
        return {Status::ok, it->second};
    }
    Status write_secret(const QString& key, const std::string& value) override
    {
        std::lock_guard g(m_);
        ++writes;
        if (!reachable)
            return Status::unavailable;
        values[key] = value;
        return Status::ok;
    }
    Status delete_secret(const QString& key) override
    {
        std::lock_guard g(m_);
        if (!reachable)
            return Status::unavailable;
        // erase returns the number of entries removed, 0 or 1 for a map, which tells a real
        // deletion from a missing key.
        return values.erase(key) ? Status::ok : Status::not_found;
    }

    // Tests touch these fields without taking the mutex, so they may do so only while no other
    // thread is calling the store.
    std::map<QString, std::string> values;
    bool reachable = true;
    int reads = 0;
    int writes = 0;

private:
    std::mutex m_;
};

// Members not named here, such as port and remote_root, keep the defaults of the struct; tests set
// them afterwards.
inline vev::MultiCloudTarget target(const char* id, const char* name, const char* provider, const char* host,
                                    const char* secret = "")
{
    return vev::MultiCloudTarget{.id = QString::fromUtf8(id),
                                 .name = QString::fromUtf8(name),
                                 .provider = QString::fromUtf8(provider),
                                 .host_or_path = QString::fromUtf8(host),
                                 .secret_or_token = QString::fromUtf8(secret)};
}

// One OneDrive engine with a store of its own, and a bridge over it with the store under test.
struct Bridge {
    explicit Bridge(std::shared_ptr<vev::SecretStore> store)
        : onedrive(std::make_shared<MemoryStore>()), bridge(onedrive, std::move(store))
    {
    }
    // Must stay declared before bridge, which is built from it: members are constructed in this
    // order and destroyed in reverse.
    vev::OneDriveEngine onedrive;
    vev::MultiCloudBridgeEngine bridge;
};

}  // namespace bridge_test
