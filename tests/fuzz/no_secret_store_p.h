#pragma once

#include "cloud_engine/core/secret_store.h"

namespace fuzz {

// Secrets stay in memory: a fuzzer never talks to a credential store.
class NoStore : public vev::SecretStore {
public:
    ReadResult read_secret(const QString&) override { return {}; }
    Status write_secret(const QString&, const std::string&) override { return Status::unavailable; }
    Status delete_secret(const QString&) override { return Status::not_found; }
};

}  // namespace fuzz
