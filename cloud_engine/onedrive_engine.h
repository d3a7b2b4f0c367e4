#pragma once

#include "cloud_engine/core/secret_store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vev {

// The OneDrive engine: settings, token store and the operations on the signed-in drive.
// One instance per run, shared by the window and the bridge module. Operations of each area live in
// their own onedrive_engine_<area>.cpp.
class OneDriveEngine {
public:
    using Json = nlohmann::ordered_json;
    using JsonSnapshot = std::shared_ptr<const Json>;

    // Construction: loads settings and tokens, writes nothing. Initialises the module's folders if the
    // app has not done so yet. The default store is the desktop credential store.
    OneDriveEngine();
    explicit OneDriveEngine(std::shared_ptr<SecretStore> secret_store);
    OneDriveEngine(const OneDriveEngine&) = delete;
    OneDriveEngine& operator=(const OneDriveEngine&) = delete;
    ~OneDriveEngine();

    // Settings. Readers get a snapshot that a later save never changes under them.
    JsonSnapshot settings() const;
    Json _load_settings() const;
    // Throws InvalidValueError for a non-object or an unwritable value (settings untouched for the former),
    // StateFileError when the file cannot be written (settings already hold the merged values).
    void save_settings(const Json& new_settings);

    // Token store and sign-in state. Every save and every logout starts a new generation; a refresh that
    // read generation G hands G to _save_tokens, which refuses to write once the set has moved on.
    struct TokenSnapshot {
        JsonSnapshot tokens;
        std::uint64_t generation = 0;
    };
    JsonSnapshot tokens() const;
    TokenSnapshot token_snapshot() const;
    Json _load_tokens();
    // Returns false (nothing changed) when expected_generation is given and no longer current.
    // Throws InvalidValueError for a non-object or an unreadable expires_in (nothing changed), and
    // StateFileError when the token file cannot be written (the in-memory set is already replaced).
    bool _save_tokens(Json token_data, std::optional<std::uint64_t> expected_generation = std::nullopt);
    void logout();
    bool is_authenticated() const;

private:
    void publish_tokens(Json tokens);

    std::shared_ptr<SecretStore> secret_store_;
    mutable std::mutex snapshot_mutex_;  // guards the two snapshots and the generation, nothing slow
    JsonSnapshot settings_;
    JsonSnapshot tokens_;
    std::uint64_t token_generation_ = 0;

    // Held through the access-token check and refresh; nothing else takes it.
    std::mutex _lock;
};

}  // namespace vev
