#pragma once

#include "cloud_engine/core/result.h"
#include "cloud_engine/core/secret_store.h"
#include "cloud_engine/drive/cloud_item.h"
#include "cloud_engine/net/http_request.h"
#include "cloud_engine/net/url_codec.h"
#include "cloud_engine/upload/progress_callback.h"

#include <QString>
#include "cloud_engine/records/backup_profile.h"
#include "cloud_engine/records/transfer_record.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vev {

class SigninClock;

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

    // Token endpoint and authorised Graph requests (onedrive_engine_graph.cpp).
    using HeaderList = std::vector<std::pair<std::string, std::string>>;
    static constexpr int GRAPH_TIMEOUT_SEC = 25;
    static constexpr int POST_FORM_TIMEOUT_SEC = 20;

    // One form POST: (true, parsed JSON) for a 2xx JSON answer; (false, the error answer's body with
    // undecodable bytes dropped) for an error status; (false, a description) for anything else.
    Result<Json> _post_form(const QString& url, const QueryPairs& payload);
    // The access token to send, refreshed under _lock when it has expired; nothing when signed out.
    // Throws InvalidValueError for an unreadable expires_at, StateFileError when the refreshed set
    // cannot be written.
    std::optional<std::string> _ensure_valid_access_token();
    // Sends one request to Graph with the bearer token. `endpoint` is a path under GRAPH_BASE_URL or an
    // absolute address; an address outside GRAPH_BASE_URL's origin is refused, the token never leaves it.
    Result<Json> _graph_request(const QString& method, const QString& endpoint,
                                std::optional<std::string> data = std::nullopt, const HeaderList& headers = {},
                                int timeout = GRAPH_TIMEOUT_SEC);
    // The same with a region of a local file streamed as the body (the simple upload).
    Result<Json> _graph_request(const QString& method, const QString& endpoint, const FileRegion& body_file,
                                const HeaderList& headers = {}, int timeout = GRAPH_TIMEOUT_SEC);

    // Sign-in flows (onedrive_engine_signin_*.cpp). Each success ends in _save_tokens.
    // Opens an http(s) address in the user's browser; anything else is ignored. Never waits, never fails.
    static void _open_url_in_browser(const QString& url);
    // Device code and user code for the sign-in page; the failure text is what _post_form reported.
    Result<Json> start_device_code_flow();
    // Polls the token endpoint every max(interval, 3) s (+2 s per "slow_down") until timeout_sec has passed.
    MessageResult poll_device_code_token(const QString& device_code, int interval = 5, int timeout_sec = 300,
                                         const QString& client_id = QString());
    // Browser sign-in with a loopback redirect on 127.0.0.1 at the port of the `redirect_uri` setting.
    // Throws InvalidValueError when that setting's port is not a port number.
    MessageResult authenticate_interactive_browser(int timeout_sec = 180);
    // The same address on every call until a code is redeemed: its PKCE verifier stays in the engine.
    QString get_native_login_url();
    // Throws when the redeemed tokens cannot be saved.
    MessageResult authenticate_with_native_redirect_url(const QString& redirected_url_or_code);
    MessageResult import_raw_token_json(const QString& raw_text);
    MessageResult import_from_rclone_config();
    // Tests hand in a clock whose sleep takes no real time.
    void set_signin_clock(std::shared_ptr<SigninClock> clock);

    // Backup profiles and transfer history. Static: they use no engine state. Each holds its file's
    // process-wide lock across its read-modify-write; a file that was not read whole is moved aside before
    // it is overwritten (see take_state_file_notice). Write failures throw StateFileError.
    // No file: writes and returns the three default profiles. An unreadable file: an empty list.
    static std::vector<BackupProfile> load_backup_profiles();
    static void save_backup_profiles(const std::vector<BackupProfile>& profiles);
    // Load, change and save under one lock, so concurrent updates never undo each other. `change` returns
    // false to leave the file as it is; it must not call the store itself (the lock is not recursive).
    // Returns the list as it stands afterwards.
    static std::vector<BackupProfile> update_backup_profiles(
        const std::function<bool(std::vector<BackupProfile>&)>& change);
    // "prof_" + seconds since the epoch, raised until no profile in `stored` has it.
    static QString make_backup_profile_id(const std::vector<BackupProfile>& stored);
    static QString make_backup_profile_id(const std::vector<BackupProfile>& stored, std::int64_t epoch_seconds);
    // Newest first; an absent or unreadable file gives an empty list.
    static std::vector<TransferRecord> load_transfer_history();
    static void _append_transfer_history(const QString& direction, const QString& filename,
                                         const QString& size_str, const QString& status, const QString& detail);
    // The status-line text of the last unreadable profiles or history file moved aside, cleared by the call;
    // empty when none was.
    static QString take_state_file_notice();

    // Folder listing, item actions, account and quota (onedrive_engine_drive.cpp). Failures carry the
    // authorised request's text unchanged; an item id outside [A-Za-z0-9!._-] is refused before any request.
    // Graph item address of a drive path ("/me/drive/root" or "/me/drive/root:/a/b:").
    static QString _encode_remote_path(const QString& remote_path);
    // Throws DriveItemError for a member of the wrong kind.
    static CloudItem _parse_drive_item(const Json& item, const QString& parent_path = QStringLiteral("/"));
    // Every page of the folder's children, folders first. A next-page link that repeats, or that leaves
    // GRAPH_BASE_URL's origin, ends the listing as a failure. Throws DriveItemError for an answer whose
    // members are of the wrong kind.
    Result<std::vector<CloudItem>> list_folder(const QString& remote_path = QStringLiteral("/"));
    MessageResult create_folder(const QString& parent_path, const QString& folder_name);
    MessageResult rename_item(const QString& item_id, const QString& new_name);
    MessageResult delete_item(const QString& item_id, const QString& item_name = QString());
    // The link address on success.
    MessageResult create_share_link(const QString& item_id);
    // The account object (display_name, email, drive_type, total_human, used_human, remaining_human,
    // deleted_human, used_percent); on failure error() is the request's text (the object's `error`).
    // Throws InvalidValueError for a quota count that is no number.
    Result<Json> get_account_and_quota();

    // Download, media listing, thumbnails and opening items (onedrive_engine_download.cpp,
    // onedrive_engine_media.cpp). Pre-authorised addresses get no bearer token. Item names that are not
    // one local name component are refused before anything is written for them.
    using ProgressCb = std::function<void(int percent, const QString& message)>;
    static constexpr int DOWNLOAD_TIMEOUT_SEC = 60;
    static constexpr int THUMBNAIL_TIMEOUT_SEC = 15;
    // A file streams into a hidden sibling that replaces the target only when whole (an earlier file
    // stays on failure); a folder downloads depth first. Throws LocalIoError when a local folder
    // cannot be made; list_folder's exceptions pass through.
    MessageResult download_item(const CloudItem& item, const QString& local_dest_dir,
                                const ProgressCb& progress_cb = {});
    // Photos and videos of one folder, newest first; at the root also of its media-named sub-folders,
    // and of any sub-folder while fewer than 25 are gathered.
    Result<std::vector<CloudItem>> list_media_items(const QString& media_filter = QStringLiteral("all"),
                                                    const QString& folder_path = QStringLiteral("/"));
    // The cache file of the item's large or small thumbnail, or nothing when no image could be had.
    // Throws std::filesystem::filesystem_error when the cache file cannot be looked at.
    std::optional<QString> fetch_thumbnail_cached(const CloudItem& item, bool large = true);
    // Streams a video with a media player from PATH, else opens a preview copy with the default handler.
    // Throws LocalIoError when a player found on PATH cannot be started.
    MessageResult open_cloud_item_locally(const CloudItem& item);

    // Upload of a file or a folder tree (onedrive_engine_upload.cpp). Files up to SIMPLE_UPLOAD_LIMIT
    // go up in one request, larger ones through an upload session in UPLOAD_CHUNK_SIZE pieces streamed
    // from the file. A file whose size changes while it is sent fails; a folder is looked up before it
    // is created; a link back into the folder's own path is a failed entry. Writes the history records.
    // Throws LocalFileError for a folder that cannot be listed or a small file that cannot be opened.
    static constexpr std::uint64_t SIMPLE_UPLOAD_LIMIT = 4194304;
    static constexpr std::uint64_t UPLOAD_CHUNK_SIZE = 5242880;
    static constexpr int SIMPLE_UPLOAD_TIMEOUT_SEC = 60;
    static constexpr int UPLOAD_CHUNK_TIMEOUT_SEC = 120;
    MessageResult upload_path(const QString& local_path, const QString& remote_folder_path = QStringLiteral("/"),
                              const ProgressCallback& progress_cb = {});

    // One run of a backup profile, stored or not (onedrive_engine_backup_run.cpp): one folder level, files
    // compared by name and size, nothing deleted. The outcome goes to every stored profile with the
    // profile's id under the store's lock; a two-way run never brings down a file whose upload failed.
    // The failure text is the summary, or one of the two early ends. Throws what the local listing,
    // the stores and the transfers throw.
    MessageResult run_backup_profile(const BackupProfile& profile, const ProgressCallback& progress_cb = {});

private:
    void publish_tokens(Json tokens);
    Result<Json> send_graph_request(HttpRequest request, const QString& endpoint, const HeaderList& headers);
    // The same up to the body: a success answer's bytes, checked to be UTF-8 ("" when it had none).
    Result<std::string> send_graph_request_text(HttpRequest request, const QString& endpoint,
                                                const HeaderList& headers);
    // A GET whose answer is read by a reader of its own (the listing pages).
    Result<std::string> _graph_get_text(const QString& endpoint);
    // The failure text of a success answer that is not JSON.
    static QString unreadable_answer_text();

    std::shared_ptr<SecretStore> secret_store_;
    mutable std::mutex snapshot_mutex_;  // guards the two snapshots and the generation, nothing slow
    JsonSnapshot settings_;
    JsonSnapshot tokens_;
    std::uint64_t token_generation_ = 0;

    // Held through the access-token check and refresh; nothing else takes it.
    std::mutex _lock;

    // Sign-in state: the native PKCE verifier, the poll clock and the loopback serving threads, which
    // the engine waits for when it goes. Declared last so it goes first.
    struct SigninState;
    SigninState& signin_state();
    std::once_flag signin_once_;
    std::shared_ptr<SigninState> signin_;
};

}  // namespace vev
