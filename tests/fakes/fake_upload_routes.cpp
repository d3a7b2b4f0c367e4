// Uploads into the fake Graph: the simple PUT of a file's content by path, and upload sessions whose
// chunks arrive on the second ("pre-authenticated") port. Uploaded bytes are kept only as their length
// and a running SHA-1, so large uploads cost the fake no memory beyond one chunk.
#include "tests/fakes/fake_graph_server.h"

#include <QCryptographicHash>
#include <QString>

#include <charconv>
#include <map>

namespace vev::fake {

namespace {

using Json = nlohmann::ordered_json;

// Both the route installed below and the upload addresses handed out are built from this prefix,
// and upload_chunk cuts exactly its length off the path to get the session id, so the three must
// keep sharing it.
const std::string kUploadPrefix = "/upload/";

// The largest 64-bit value has 20 digits, so 24 bytes always suffice and the error code needs no
// check. to_chars writes no terminator, hence the string is built from the two pointers.
std::string number_text(unsigned long long value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

// Turns %XX escapes into bytes: "a%20b" gives "a b". A '%' without two hex digits after it stays
// as it stands, and so does '+', since this is a path and not a form field.
std::string decode_path(std::string_view text) {
    auto hex = [](char c) {
        return (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// True only if the whole text is one unsigned decimal number that fits 64 bits. A sign, a space,
// trailing characters or overflow fail. A failed call may still have changed value ("12x" leaves
// 12), so use it only after true.
bool read_number(std::string_view text, std::uint64_t& value) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
};

// "bytes FIRST-LAST/TOTAL", nothing else.
std::optional<ContentRange> parse_content_range(const std::optional<std::string>& header) {
    if (!header || header->rfind("bytes ", 0) != 0) return std::nullopt;
    // For "bytes 0-99/250" this leaves "0-99/250": the dash is at 1 and the slash at 4, so first
    // is "0", last is "99" and total is "250".
    const std::string_view range_text = std::string_view(*header).substr(6);
    const std::size_t dash = range_text.find('-');
    const std::size_t slash = range_text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
    ContentRange range;
    if (!read_number(range_text.substr(0, dash), range.first) || !read_number(range_text.substr(dash + 1, slash - dash - 1), range.last) ||
        !read_number(range_text.substr(slash + 1), range.total))
        return std::nullopt;
    // Both ends are inclusive, so last must stay below total. A total of 0 can therefore never
    // pass, and last + 1 cannot overflow later.
    if (range.last < range.first || range.last >= range.total) return std::nullopt;
    return range;
}

// Paths compare as OneDrive names do, whatever their case.
std::string digest_key(std::string_view path) {
    // Storing and looking up digests both go through this key, so a file uploaded as "/A.txt" is
    // found as "/a.txt".
    return QString::fromUtf8(path.data(), static_cast<int>(path.size())).toCaseFolded().toStdString();
}

std::string sha1_hex(QCryptographicHash& hash) { return hash.result().toHex().toStdString(); }

// One answer body for two cases: 202 after an accepted chunk and 416 for one out of place. The
// open range "100-" tells the client that bytes 0 to 99 have arrived and sending continues at 100.
FakeResponse next_ranges(int status, std::uint64_t next) {
    Json body;
    body["expirationDateTime"] = "2030-01-01T00:00:00Z";
    body["nextExpectedRanges"] = Json::array({number_text(next) + "-"});
    return FakeResponse::json(status, body);
}

// A parent path segment that is a file stops the upload, as on OneDrive.
bool parent_is_file(const FakeDriveTree& drive, const std::string& path) {
    const auto segments = FakeDriveTree::split_path(path);
    std::string prefix;
    // Stops before the last segment, which is the file itself: for "/a/b/c.txt" it looks up "/a"
    // and then "/a/b".
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        prefix += "/" + segments[i];
        const FakeItem* item = drive.find_by_path(prefix);
        // Nothing can exist below a missing folder, so the deeper segments need no lookup.
        if (!item) return false;
        if (!item->is_folder) return true;
    }
    return false;
}

}  // namespace

// Upload bookkeeping shared by the Graph endpoint, which opens sessions, and the chunk route,
// which fills and ends them. Every access after installation happens with state_mutex_ held.
struct FakeGraphServer::UploadState {
    struct Session {
        std::string path;  // decoded drive path of the file
        // Offset of the first byte not yet received. Chunks are accepted only when they start
        // here.
        std::uint64_t next = 0;
        // Empty until createUploadSession declares a fileSize or the first accepted chunk names
        // the total; from then on it may not change.
        std::optional<std::uint64_t> total;
        QCryptographicHash hash{QCryptographicHash::Sha1};
        // Once a chunk arrives whose bytes were not all kept, this stays false for the rest of the
        // session and the digest ends up as "unknown".
        bool hashed = true;
    };
    std::map<std::string, Session> sessions;
    std::map<std::string, std::string> digests;  // decoded path (case-folded) -> SHA-1 of the last upload
    // Only ever counts up, so a finished or cancelled session's address answers 404 instead of
    // reaching a newer upload.
    int next_session = 1;
};

// Must run before the other methods here, which use uploads_ without a null check. A second call
// would drop the open sessions and digests and add the route again.
void FakeGraphServer::install_upload_routes() {
    uploads_ = std::make_shared<UploadState>();
    routes_.push_back(Route{"", kUploadPrefix, true, 1, [this](const FakeRequest& r) { return upload_chunk(r); }});
}

// Empty if no upload to this path was recorded, and "unknown" if one was but its bytes were not
// all kept.
std::string FakeGraphServer::uploaded_sha1(std::string_view path) const {
    std::lock_guard lock(state_mutex_);
    const auto it = uploads_->digests.find(digest_key(path));
    return it == uploads_->digests.end() ? std::string() : it->second;
}

// Counts sessions that were created but neither completed nor deleted, so a test can tell whether
// a client cleaned up.
std::size_t FakeGraphServer::open_upload_sessions() const {
    std::lock_guard lock(state_mutex_);
    return uploads_->sessions.size();
}

// Called by graph_endpoint with state_mutex_ held and the bearer token checked.
std::optional<FakeResponse> FakeGraphServer::upload_request(const std::string& rest, const FakeRequest& request) {
    // Returning nullopt means the request is not an upload and the caller should go on with its
    // other routes. An upload looks like "/me/drive/root:/Foto/a.jpg:/content".
    const std::string root_prefix = "/me/drive/root:";
    if (rest.rfind(root_prefix, 0) != 0) return std::nullopt;
    const std::string tail = rest.substr(root_prefix.size());
    const std::size_t colon = tail.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string action = tail.substr(colon + 1);
    const bool simple = action == "/content" && request.method == "PUT";
    const bool session = action == "/createUploadSession" && request.method == "POST";
    if (!simple && !session) return std::nullopt;

    // Decoding comes after the split at the first colon, so a colon within a name must arrive as
    // %3A or it would end the path early.
    const std::string path = decode_path(tail.substr(0, colon));
    if (FakeDriveTree::split_path(path).empty()) return FakeResponse::graph_error(400, "invalidRequest", "No file name.");
    const FakeItem* existing = drive_.find_by_path(path);
    if (existing && existing->is_folder)
        return FakeResponse::graph_error(409, "nameAlreadyExists", "A folder with this name already exists.");
    if (parent_is_file(drive_, path))
        return FakeResponse::graph_error(409, "nameAlreadyExists", "A parent of the item is a file.");
    
    if (simple) {
        // Has to be decided before the file is added, because afterwards the path exists in either
        // case. It picks 201 for a new file or 200 for a replaced one.
        const bool created = existing == nullptr;
        std::string id;
        // body_size is the length received and body is what was kept. If they differ, storing body
        // would give the file a wrong size, so only the length is recorded.
        if (request.body_size == request.body.size()) {
            id = drive_.add_file(path, request.body);
        } else {
            id = drive_.add_file_of_size(path, request.body_size);
        }
        if (const auto type = request.header("Content-Type")) drive_.find_by_id(id)->mime_type = *type;
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(request.body.data(), static_cast<int>(request.body.size()));
        // A hash over part of the content would look valid yet match nothing, hence the fixed word
        // instead.
        uploads_->digests[digest_key(path)] = request.body_size == request.body.size() ? sha1_hex(hash) : std::string("unknown");
        return FakeResponse::json(created ? 201 : 200, item_json(*drive_.find_by_id(id), false));
    }

    Json body;
    // A body is required even though every field in it is optional: an empty one does not parse
    // and gets 400, while "{}" is accepted.
    try {
        body = Json::parse(request.body);
    } catch (const Json::exception&) {
        return FakeResponse::graph_error(400, "invalidRequest", "The request body is not JSON.");
    }
    std::string conflict = "replace";
    std::optional<std::uint64_t> declared_size;
    if (body.is_object() && body.contains("item") && body["item"].is_object()) {
        const Json& item = body["item"];
        if (const auto c = item.find("@microsoft.graph.conflictBehavior"); c != item.end() && c->is_string())
            conflict = c->get<std::string>();
        // A negative, fractional or text fileSize is ignored, which leaves the total to be set by
        // the first chunk.
        if (const auto s = item.find("fileSize"); s != item.end() && s->is_number_unsigned())
            declared_size = s->get<std::uint64_t>();
    }
    if (existing && conflict == "fail")
        return FakeResponse::graph_error(409, "nameAlreadyExists", "The specified item name already exists.");

    const std::string id = "sess" + number_text(static_cast<unsigned long long>(uploads_->next_session++));
    // The session is stored only after all refusals above, so a rejected request leaves none open.
    UploadState::Session& s = uploads_->sessions[id];
    s.path = path;
    s.total = declared_size;
    Json answer;
    // Real session addresses carry their authorisation in the query; errors must never show it.
    answer["uploadUrl"] = second_origin() + kUploadPrefix + id + "?tempauth=fake0secret0" + id;
    answer["expirationDateTime"] = "2030-01-01T00:00:00Z";
    answer["nextExpectedRanges"] = Json::array({"0-"});
    return FakeResponse::json(200, answer);
}

// Takes state_mutex_ itself, unlike upload_request, which runs with it already held. A refused
// chunk leaves the session unchanged, so the client can send it again.
FakeResponse FakeGraphServer::upload_chunk(const FakeRequest& request) {
    std::lock_guard lock(state_mutex_);
    // The session address is its own authorisation; Graph refuses a bearer token sent along.
    if (request.header("Authorization"))
        return FakeResponse::graph_error(401, "unauthenticated", "An Authorization header is not allowed here.");
    const std::string id = request.path.substr(kUploadPrefix.size());
    const auto it = uploads_->sessions.find(id);
    if (it == uploads_->sessions.end()) return FakeResponse::graph_error(404, "itemNotFound", "The upload session does not exist.");
    UploadState::Session& s = it->second;

    if (request.method == "DELETE") {
        // Cancelling leaves the drive as it was, since the file is added only when the last chunk
        // is in.
        uploads_->sessions.erase(it);
        return FakeResponse::empty(204);
    }
    if (request.method != "PUT") return FakeResponse::graph_error(405, "invalidRequest", "Only PUT and DELETE.");

    const auto range = parse_content_range(request.header("Content-Range"));
    if (!range) return FakeResponse::graph_error(400, "invalidRange", "The Content-Range header is not valid.");
    // Inclusive ends: "bytes 0-99/250" must carry 100 bytes. The check uses the received length,
    // so it also holds when the body was not kept in full.
    if (range->last - range->first + 1 != request.body_size)
        return FakeResponse::graph_error(400, "invalidRange", "The Content-Range does not match the body length.");
    if (s.total && *s.total != range->total)
        return FakeResponse::graph_error(400, "invalidRange", "The file size changed within the session.");
    // A repeated chunk and a gap are treated alike: with next at 100, a chunk starting at 0 or at
    // 200 gets 416 and "100-".
    if (range->first != s.next) {
        FakeResponse res = next_ranges(416, s.next);
        return res;
    }
    s.total = range->total;
    // With the kept body limit below a chunk (benchmarks) only lengths are checked.
    if (request.body.size() != request.body_size) s.hashed = false;
    if (s.hashed) s.hash.addData(request.body.data(), static_cast<int>(request.body.size()));
    s.next = range->last + 1;
    // With 250 bytes in chunks of 100, the first two answer 202 with "100-" and "200-". The third,
    // 200-249, brings next to 250 and falls through to completion.
    if (s.next < *s.total) return next_ranges(202, s.next);

    // Looked up now and not when the session opened, as the path may have been created or removed
    // in between.
    const bool created = drive_.find_by_path(s.path) == nullptr;
    const std::string item_id = drive_.add_file_of_size(s.path, *s.total);
    uploads_->digests[digest_key(s.path)] = s.hashed ? sha1_hex(s.hash) : std::string("unknown");
    // s refers into this map entry, so its path, total and hash must be used before the erase.
    uploads_->sessions.erase(it);
    return FakeResponse::json(created ? 201 : 200, item_json(*drive_.find_by_id(item_id), false));
}

}  // namespace vev::fake
