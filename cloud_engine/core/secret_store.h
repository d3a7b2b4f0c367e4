#pragma once

#include <QString>

#include <string>

namespace vev {

// The user's protected per-user storage for secrets, one text per key.
class SecretStore {
public:
    enum class Status {
        ok,
        not_found,    // the store answered and holds nothing under that key
        unavailable,  // no store reachable, or it refused
    };

    struct ReadResult {
        Status status = Status::unavailable;
        std::string value;
    };

    virtual ~SecretStore() = default;

    virtual ReadResult read_secret(const QString& key) = 0;
    // ok when stored; anything else means the value is not in the store.
    virtual Status write_secret(const QString& key, const std::string& value) = 0;
    // ok or not_found when nothing remains under the key.
    virtual Status delete_secret(const QString& key) = 0;
};

}  // namespace vev
