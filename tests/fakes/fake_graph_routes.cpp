// Graph v1.0 endpoints of the fake: the drive, items by path and id, children with paging,
// and the pre-authenticated download addresses on the second port.
#include "tests/fakes/fake_graph_server.h"

#include <algorithm>
#include <charconv>

namespace vev::fake {

namespace {

// Page size when $top is missing, malformed, zero or negative.
constexpr int kGraphDefaultTop = 200;
// Used both for the drive itself and in each parentReference, so the two agree.
constexpr const char* kDriveId = "fake0drive0id";

// Decodes byte by byte, so a multi-byte UTF-8 character comes out of several escapes. "%20" gives
// 2 * 16 + 0 = 32, a space. An incomplete or malformed escape such as "%2" or "%zz" is kept as it
// stands, and "+" is not turned into a space.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto hex = [](char c) {
            return (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        };
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

int int_of(const std::optional<std::string>& text, int fallback) {
    if (!text || text->empty()) return fallback;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be a number: "20x", " 20" and a value too large for int give the
    // fallback. Negative numbers pass, so callers clamp them.
    return (ec == std::errc() && ptr == text->data() + text->size()) ? value : fallback;
}

std::string number_text(long long value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

FakeResponse not_found() { return FakeResponse::graph_error(404, "itemNotFound", "The resource could not be found."); }

}  // namespace

void FakeGraphServer::install_graph_routes() {
    // One prefix route on the first listener takes every method, as an empty method matches any;
    // graph_endpoint does the finer routing itself.
    routes_.push_back(Route{"", "/v1.0/", true, 0, [this](const FakeRequest& r) { return graph_endpoint(r); }});
}

void FakeGraphServer::install_download_routes() {
    // Pre-authenticated: no bearer token is asked for (and none should arrive).
    routes_.push_back(Route{"GET", "/download/", true, 1, [this](const FakeRequest& r) {
                                // The path excludes the query, so what follows the prefix is the
                                // id alone.
                                const std::string id = percent_decode(r.path.substr(std::string("/download/").size()));
                                std::lock_guard lock(state_mutex_);
                                const FakeItem* item = drive_.find_by_id(id);
                                if (!item || item->is_folder) return FakeResponse::text(404, "not found");
                                if (item->has_content) return FakeResponse::text(200, item->content, "application/octet-stream");
                                // Streamed: a benchmark's gigabyte never sits in the fake's memory.
                                FakeResponse res = FakeResponse::text(200, std::string(), "application/octet-stream");
                                // serve_connection sees this size and sends the repeating pattern
                                // through write_generated.
                                res.generated_size = item->size;
                                return res;
                            }});
}

// The caller holds state_mutex_, which guards valid_tokens_. The scheme must be spelled exactly
// "Bearer ", whose 7 characters are cut off before the lookup.
bool FakeGraphServer::bearer_ok(const FakeRequest& request) const {
    const auto auth = request.header("Authorization");
    if (!auth || auth->rfind("Bearer ", 0) != 0) return false;
    return valid_tokens_.count(auth->substr(7)) > 0;
}

// The caller holds state_mutex_, since this reads the tree for the parent path and child count.
// The JSON keeps insertion order, so the order of these assignments is the order on the wire.
nlohmann::ordered_json FakeGraphServer::item_json(const FakeItem& item, bool with_thumbnails) const {
    nlohmann::ordered_json j;
    if (!item.is_folder) j["@microsoft.graph.downloadUrl"] = second_origin() + "/download/" + item.id;
    j["createdDateTime"] = item.modified;
    j["id"] = item.id;
    j["lastModifiedDateTime"] = item.modified;
    j["name"] = item.name;
    j["webUrl"] = "https://onedrive.live.com/?id=" + item.id;
    j["size"] = item.size;
    // The root has no parent and so no parentReference.
    if (!item.parent_id.empty()) {
        nlohmann::ordered_json parent;
        parent["driveType"] = "personal";
        parent["driveId"] = kDriveId;
        parent["id"] = item.parent_id;
        const std::string parent_path = drive_.path_of(item.parent_id);
        // For "/a/b/c.txt" this gives "/drive/root:/a/b". A child of the root gets "/drive/root:"
        // with no trailing slash.
        parent["path"] = parent_path == "/" ? std::string("/drive/root:") : "/drive/root:" + parent_path;
        j["parentReference"] = parent;
    }
    if (item.is_folder) {
        j["folder"]["childCount"] = drive_.children(item.id).size();
    } else {
        j["file"]["mimeType"] = item.mime_type;
        // The facets become siblings of "file", not members of it; a facet with the key of an
        // earlier member would overwrite that member.
        for (auto it = item.facets.begin(); it != item.facets.end(); ++it) j[it.key()] = it.value();
    }
    if (with_thumbnails) {
        // An item without thumbnails still gets an empty array when they were asked for.
        j["thumbnails"] = nlohmann::ordered_json::array();
        if (!item.thumbnail_set.is_null()) j["thumbnails"].push_back(item.thumbnail_set);
    }
    return j;
}

FakeResponse FakeGraphServer::list_children(const FakeItem& folder, const FakeRequest& request) {
    if (!folder.is_folder) return FakeResponse::graph_error(400, "invalidRequest", "The item is not a folder.");
    const Fields query = request.query_fields();
    int top = int_of(field(query, "$top"), kGraphDefaultTop);
    if (top <= 0) top = kGraphDefaultTop;
    // A positive page_size_ only lowers the page: with 3 set, $top=5 gives 3 items and $top=2
    // still gives 2.
    if (page_size_ > 0) top = std::min(top, page_size_);
    // The token is simply the index of the first child to list, so an unreadable or negative one
    // starts again from the beginning.
    const int skip = std::max(0, int_of(field(query, "$skiptoken"), 0));
    const auto expand = field(query, "$expand");
    const bool thumbs = expand && expand->find("thumbnails") != std::string::npos;

    const auto children = drive_.children(folder.id);
    nlohmann::ordered_json body;
    body["@odata.context"] = graph_base() + "/$metadata#users('fake')/drive/items('" + folder.id + "')/children";
    // Both bounds are clamped, so a token past the end gives an empty page. With 5 children and a
    // page of 2, the ranges are 0-2, 2-4 and 4-5, and the last carries no nextLink.
    const std::size_t begin = std::min(children.size(), static_cast<std::size_t>(skip));
    const std::size_t end = std::min(children.size(), begin + static_cast<std::size_t>(top));
    if (end < children.size()) {
        // Continues by folder id even if the first request named a path, and repeats the page size
        // already capped. In the example above, the first link ends in "$top=2&$skiptoken=2".
        std::string next = graph_base() + "/me/drive/items/" + folder.id + "/children?$top=" + number_text(top);
        if (expand) next += "&$expand=" + *expand;
        next += "&$skiptoken=" + number_text(static_cast<long long>(end));
        body["@odata.nextLink"] = next;
    }
    body["value"] = nlohmann::ordered_json::array();
    for (std::size_t i = begin; i < end; ++i) body["value"].push_back(item_json(*children[i], thumbs));
    return FakeResponse::json(200, body);
}

FakeResponse FakeGraphServer::graph_endpoint(const FakeRequest& request) {
    // Held for the whole request. bearer_ok, list_children, item_json and item_request rely on it
    // and must not lock it again.
    std::lock_guard lock(state_mutex_);
    if (!bearer_ok(request)) {
        return FakeResponse::graph_error(401, "InvalidAuthenticationToken",
                                         request.header("Authorization") ? "Access token has expired or is not yet valid."
                                                                         : "Access token is empty.");
    }
    // Drops the version but keeps the slash: "/v1.0/me/drive" becomes "/me/drive". The route's
    // prefix guarantees that the path is long enough.
    const std::string rest = request.path.substr(std::string("/v1.0").size());
    const bool get = request.method == "GET";
    // Gets the first look at each authorized request; routing goes on below only if it returns
    // nothing.
    if (auto answer = upload_request(rest, request)) return *answer;

    if (rest == "/me/drive" && get && drive_resource_) return FakeResponse::json(200, *drive_resource_);
    if (rest == "/me/drive" && get) {
        nlohmann::ordered_json drive;
        drive["id"] = kDriveId;
        drive["driveType"] = "personal";
        drive["owner"]["user"]["displayName"] = "Deneme Kullanıcı";
        drive["owner"]["user"]["id"] = "fake0user";
        drive["quota"]["deleted"] = 0;
        // Kept equal to total minus used: 5 GiB - 1 GiB = 4 GiB.
        drive["quota"]["remaining"] = 5368709120LL - 1073741824LL;
        drive["quota"]["state"] = "normal";
        drive["quota"]["total"] = 5368709120LL;
        drive["quota"]["used"] = 1073741824LL;
        return FakeResponse::json(200, drive);
    }

    // Resolve the item the address names, and what is asked of it.
    const FakeItem* item = nullptr;
    std::string action;  // "" (the item itself), "/children", "/content", ...
    const std::string root_prefix = "/me/drive/root";
    const std::string items_prefix = "/me/drive/items/";
    // For "/me/drive/root:/a/b.txt:/content" the path is "/a/b.txt" and the action "/content". The
    // split comes before decoding, so an escaped colon (%3A) in a name does not end the path.
    if (rest.compare(0, root_prefix.size() + 1, root_prefix + ":") == 0) {
        const std::string tail = rest.substr(root_prefix.size() + 1);
        const std::size_t colon = tail.find(':');
        const std::string encoded_path = tail.substr(0, colon);
        action = colon == std::string::npos ? std::string() : tail.substr(colon + 1);
        item = drive_.find_by_path(percent_decode(encoded_path));
    } else if (rest.compare(0, root_prefix.size(), root_prefix) == 0 &&
               (rest.size() == root_prefix.size() || rest[root_prefix.size()] == '/')) {
        // Reached only when "root" ends the address or a slash follows, so "/me/drive/rootx" falls
        // through to the 400 below.
        item = drive_.find_by_id(drive_.root_id());
        action = rest.substr(root_prefix.size());
    } else if (rest.compare(0, items_prefix.size(), items_prefix) == 0) {
        const std::string tail = rest.substr(items_prefix.size());
        const std::size_t slash = tail.find('/');
        item = drive_.find_by_id(percent_decode(tail.substr(0, slash)));
        // The slash stays in the action, so "/me/drive/items/ID/children" gives "/children", the
        // same form the other two address styles give.
        action = slash == std::string::npos ? std::string() : tail.substr(slash);
    } else {
        return FakeResponse::graph_error(400, "invalidRequest", "Invalid request");
    }
    if (!item) return not_found();

    if (action.empty() && get) return FakeResponse::json(200, item_json(*item, false));
    if (action == "/children" && get) return list_children(*item, request);
    if (action == "/content" && get) {
        if (item->is_folder) return FakeResponse::graph_error(400, "invalidRequest", "Folders have no content.");
        // Sends the client to the other origin, whose download route serves the bytes without
        // looking at a token.
        return FakeResponse::redirect(second_origin() + "/download/" + item->id);
    }
    // Changes to items come last; a request that item_request does not know falls to the 405.
    if (auto answer = item_request(item->id, action, request)) return *answer;
    return FakeResponse::graph_error(405, "invalidRequest", "The fake does not serve this request yet.");
}

}  // namespace vev::fake
