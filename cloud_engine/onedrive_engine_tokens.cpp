/*
 * Holds the signed-in account's token set in memory, in a file and, when there is one, in a
 * credential store that takes the refresh token out of the file. Readers get immutable snapshots
 * under a short lock, while saves and logouts run one at a time under the token file's lock. Each
 * published set raises a generation number. A caller that read the tokens earlier can pass its
 * number to the save, which then refuses to overwrite a newer set or a logout.
 */
#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/json_state_file.h"
#include "cloud_engine/signin/token_set.h"

#include <QFile>

#include <charconv>
#include <chrono>
#include <cmath>
#include <unistd.h>

namespace vev {

namespace {

const QString& refresh_key()
{
    static const QString key = QString::fromLatin1(REFRESH_TOKEN_SECRET_KEY);
    return key;
}

// expires_in as a whole number: integers as they are, fractions cut, texts of digits read; else nothing.
std::optional<std::int64_t> whole_seconds(const OneDriveEngine::Json& v)
{
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Below this bound, a little under 2 to the power 53, a double still holds each whole
        // number exactly and the cast cannot overflow. 3599.9 becomes 3599, while infinity and NaN
        // give nothing.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e15)
            return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(d));
    }
    if (v.is_string()) {
        // Blanks around the number are allowed and one sign before it: " +3600 " reads as 3600,
        // while "-" and "36x" give nothing.
        std::string s = v.get<std::string>();
        const auto first = s.find_first_not_of(" \t\r\n");
        const auto last = s.find_last_not_of(" \t\r\n");
        if (first == std::string::npos)
            return std::nullopt;
        s = s.substr(first, last - first + 1);
        std::size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
        if (start == s.size())
            return std::nullopt;
        for (std::size_t i = start; i < s.size(); ++i)
            if (s[i] < '0' || s[i] > '9')
                return std::nullopt;
        std::int64_t out = 0;
        // from_chars takes a minus but no plus, so a plus is stepped over. A number too large for
        // 64 bits comes back as an error and gives nothing.
        const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
        const auto res = std::from_chars(begin, s.data() + s.size(), out);
        if (res.ec != std::errc() || res.ptr != s.data() + s.size())
            return std::nullopt;
        return out;
    }
    return std::nullopt;
}

double now_seconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool non_empty_text(const OneDriveEngine::Json& set, const char* key)
{
    const auto it = set.find(key);
    return it != set.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

}  // namespace

OneDriveEngine::JsonSnapshot OneDriveEngine::tokens() const
{
    // The lock covers only the copy of the pointer. The set behind it never changes, so callers
    // may go on reading it after a newer one is published.
    std::lock_guard guard(snapshot_mutex_);
    return tokens_;
}

OneDriveEngine::TokenSnapshot OneDriveEngine::token_snapshot() const
{
    // Both values are taken under one lock, so the number surely belongs to these tokens.
    std::lock_guard guard(snapshot_mutex_);
    return {tokens_, token_generation_};
}

void OneDriveEngine::publish_tokens(Json tokens)
{
    auto snapshot = std::make_shared<const Json>(std::move(tokens));
    std::lock_guard guard(snapshot_mutex_);
    tokens_ = std::move(snapshot);
    // Counts logouts too, since they publish an empty set.
    ++token_generation_;
}

OneDriveEngine::Json OneDriveEngine::_load_tokens()
{
    const StateFileRead file = read_json_state_file(TOKEN_FILE());
    // A missing or unusable file means signed out, and the credential store is not even asked.
    if (file.status != StateFileStatus::read || !file.value.is_object())
        return Json::object();
    Json set = file.value;
    // A refresh token in the file wins, because it is there when the store did not take it.
    if (!set.contains("refresh_token") && secret_store_) {
        const SecretStore::ReadResult stored = secret_store_->read_secret(refresh_key());
        if (stored.status == SecretStore::Status::ok)
            set["refresh_token"] = stored.value;
    }
    return set;
}

// Returns false only when the set has changed since the expected generation, and throws
// InvalidValueError for a set it will not accept. These checks of the content come before the
// lock, so a refused set changes nothing.
bool OneDriveEngine::_save_tokens(Json token_data, std::optional<std::uint64_t> expected_generation)
{
    if (!token_data.is_object())
        throw InvalidValueError("Token verisi bir JSON nesnesi olmalı");
    if (token_data.contains("expires_in") && !token_data.contains("expires_at")) {
        const auto seconds = whole_seconds(token_data["expires_in"]);
        if (!seconds)
            throw InvalidValueError("expires_in tam sayı olarak okunamadı");
        // Counts the token as expired a minute early: received at second 10000 with 3600 to live,
        // it gets 13540. An expires_at already in the set is kept as it is.
        token_data["expires_at"] = now_seconds() + static_cast<double>(*seconds) - 60.0;
    }
    if (const std::optional<std::string> problem = token_set_problem(token_data))
        throw InvalidValueError(*problem);
    try {
        // A set that cannot be written out (a text that is not UTF-8) is refused before anything changes.
        (void)serialise_state(token_data);
    } catch (const nlohmann::ordered_json::exception&) {
        throw InvalidValueError("Token verisi yazılabilir bir biçime çevrilemedi");
    }

    // One save or logout at a time: memory, credential store and file always describe the same set,
    // and a save that lost the race to a logout cannot bring the old account back.
    std::lock_guard file_guard(lock_for(TOKEN_FILE()));
    // Tested with the file lock held, which logout takes as well. If a refresh read generation 4
    // and a logout made it 5, the save stops here. Without an expected number the save always goes
    // ahead.
    if (expected_generation && *expected_generation != token_snapshot().generation)
        return false;
    publish_tokens(token_data);

    // A separate copy, so the refresh token can leave the file while the published set keeps it.
    Json file_content = token_data;
    if (secret_store_) {
        const auto rt = token_data.find("refresh_token");
        if (rt == token_data.end()) {
            // An old secret left in the store would be joined to this new set by the next
            // _load_tokens.
            secret_store_->delete_secret(refresh_key());
        } else if (rt->is_string() && !rt->get_ref<const std::string&>().empty()) {
            // A store that refuses the value leaves it in the owner-only file, so it is never lost.
            if (secret_store_->write_secret(refresh_key(), rt->get<std::string>()) == SecretStore::Status::ok)
                file_content.erase("refresh_token");
        } else {
            secret_store_->delete_secret(refresh_key());
        }
    }
    write_json_state_file(TOKEN_FILE(), file_content, StateFileMode::owner_only);
    return true;
}

void OneDriveEngine::logout()
{
    std::lock_guard file_guard(lock_for(TOKEN_FILE()));
    // Publishing the empty set raises the generation, so a refresh that began before the logout
    // can no longer save its result.
    publish_tokens(Json::object());
    ::unlink(QFile::encodeName(TOKEN_FILE()).constData());
    if (secret_store_)
        secret_store_->delete_secret(refresh_key());
}

bool OneDriveEngine::is_authenticated() const
{
    // Looks only at presence and not at expiry. A refresh token alone is enough, as a new access
    // token can be obtained with it.
    const JsonSnapshot set = tokens();
    return non_empty_text(*set, "access_token") || non_empty_text(*set, "refresh_token");
}

}  // namespace vev
