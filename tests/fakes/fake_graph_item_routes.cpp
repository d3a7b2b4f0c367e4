// Item changes of the fake Graph: folder creation under a folder (conflict "fail", "rename",
// "replace"), PATCH (rename), DELETE and createLink; and the /me/drive resource a test may replace.
#include "tests/fakes/fake_graph_server.h"

#include <charconv>

namespace vev::fake {

namespace {

using Json = nlohmann::ordered_json;

std::string number_text(long long value) {
    // The longest 64-bit value takes 20 characters with its sign. to_chars writes no terminator,
    // so the string is built up to `end`.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

// OneDrive refuses these in names, as well as blank names and a trailing dot.
bool acceptable_name(const std::string& name) {
    if (name.empty() || name.find_first_not_of(' ') == std::string::npos) return false;
    // A trailing space is refused too, while a leading one passes if something else follows it.
    if (name.back() == '.' || name.back() == ' ') return false;
    return name.find_first_of("\"*:<>?/\\|") == std::string::npos;
}

// "Name 1", "Name 2", ...; a file keeps its extension after the number ("a 1.txt").
std::string numbered_name(const std::string& name, bool is_folder, int n) {
    // Only the last dot counts: "a.tar.gz" becomes "a.tar 1.gz". A name that merely starts with a
    // dot gets the number at its end, as does a folder, so folder "v1.2" becomes "v1.2 1".
    const std::size_t dot = is_folder ? std::string::npos : name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + " " + number_text(n);
    return name.substr(0, dot) + " " + number_text(n) + name.substr(dot);
}

std::optional<Json> json_body(const FakeRequest& request) {
    const auto type = request.header("Content-Type");
    // A prefix match, so "application/json; charset=utf-8" passes. A wrong type, a parse error and
    // valid JSON that is not an object all end as nullopt, which callers answer with bad_body().
    if (!type || type->rfind("application/json", 0) != 0) return std::nullopt;
    try {
        Json body = Json::parse(request.body);
        if (body.is_object()) return body;
    } catch (const Json::exception&) {
    }
    return std::nullopt;
}

FakeResponse bad_body() { return FakeResponse::graph_error(400, "invalidRequest", "The request body is not a JSON object."); }
FakeResponse bad_name() { return FakeResponse::graph_error(400, "invalidRequest", "The provided name is not valid."); }
FakeResponse name_taken() {
    return FakeResponse::graph_error(409, "nameAlreadyExists", "The specified item name already exists.");
}

}  // namespace

// nullopt brings back the built-in drive answer of graph_endpoint.
void FakeGraphServer::set_drive_resource(std::optional<nlohmann::ordered_json> drive) {
    std::lock_guard lock(state_mutex_);
    drive_resource_ = std::move(drive);
}

void FakeGraphServer::set_share_links_with_web_url(bool on) {
    std::lock_guard lock(state_mutex_);
    share_link_web_url_ = on;
}

// Called by graph_endpoint with state_mutex_ held, for an item that exists.
std::optional<FakeResponse> FakeGraphServer::item_request(std::string item_id, const std::string& action,
                                                          const FakeRequest& request) {
    // Looked up again to get a mutable item, which PATCH writes to. item_id is taken by value
    // because the caller passes the id stored inside the item, and that string dies when the item
    // is removed.
    FakeItem* item = drive_.find_by_id(item_id);
    if (!item) return std::nullopt;
    const bool is_root = item->parent_id.empty();

    if (action == "/children" && request.method == "POST") {
        if (!item->is_folder) return FakeResponse::graph_error(400, "invalidRequest", "The item is not a folder.");
        const auto body = json_body(request);
        if (!body) return bad_body();
        const auto name_it = body->find("name");
        if (name_it == body->end() || !name_it->is_string()) return bad_name();
        std::string name = name_it->get<std::string>();
        if (!acceptable_name(name)) return bad_name();
        if (body->find("folder") == body->end())
            return FakeResponse::graph_error(400, "invalidRequest", "The fake creates folders only.");
        // Applies when the behavior is absent or not a string. Any value other than "rename" and
        // "replace" ends in the same 409.
        std::string conflict = "fail";
        if (const auto c = body->find("@microsoft.graph.conflictBehavior"); c != body->end() && c->is_string())
            conflict = c->get<std::string>();

        if (const FakeItem* existing = drive_.child_named(item_id, name)) {
            if (conflict == "rename") {
                std::string free_name;
                // Counts up until a name is free: with "Docs" and "Docs 1" present, a new "Docs"
                // becomes "Docs 2". The loop ends because a folder holds finitely many names.
                for (int n = 1; free_name.empty(); ++n) {
                    const std::string candidate = numbered_name(name, true, n);
                    if (!drive_.child_named(item_id, candidate)) free_name = candidate;
                }
                name = free_name;
            } else if (conflict == "replace") {
                // Removes the old item with everything below it, so the new folder starts empty.
                // The id is copied because the original string belongs to the item being erased.
                drive_.remove(std::string(existing->id));
            } else {
                return name_taken();
            }
        }
        const std::string id = drive_.add_folder_in(item_id, name);
        return FakeResponse::json(201, item_json(*drive_.find_by_id(id), false));
    }

    if (action.empty() && request.method == "PATCH") {
        if (is_root) return FakeResponse::graph_error(400, "invalidRequest", "The root cannot be renamed.");
        const auto body = json_body(request);
        if (!body) return bad_body();
        // A body without a name is accepted and answers with the unchanged item.
        if (const auto name_it = body->find("name"); name_it != body->end()) {
            if (!name_it->is_string() || !acceptable_name(name_it->get<std::string>())) return bad_name();
            const std::string name = name_it->get<std::string>();
            // The match ignores case, so changing "docs" to "Docs" finds the item itself.
            // Comparing ids lets that rename through while still refusing a sibling's name.
            if (const FakeItem* other = drive_.child_named(item->parent_id, name); other && other->id != item->id)
                return name_taken();
            // Written straight into the tree's item, so its id, parent and place among its
            // siblings stay as they were.
            item->name = name;
        }
        return FakeResponse::json(200, item_json(*item, false));
    }

    if (action.empty() && request.method == "DELETE") {
        if (is_root) return FakeResponse::graph_error(403, "accessDenied", "The root cannot be deleted.");
        drive_.remove(item_id);
        return FakeResponse::empty(204);
    }

    if (action == "/createLink" && request.method == "POST") {
        const auto body = json_body(request);
        if (!body) return bad_body();
        Json permission;
        // The ids derive from the item id, so repeated calls for one item give the same link.
        permission["id"] = "link0" + item->id;
        permission["roles"] = Json::array({"read"});
        permission["shareId"] = "s!" + item->id;
        Json link;
        link["type"] = body->value("type", "view");
        link["scope"] = body->value("scope", "anonymous");
        if (share_link_web_url_) link["webUrl"] = "https://1drv.ms/u/s!" + item->id;
        permission["link"] = link;
        return FakeResponse::json(201, permission);
    }
    // Tells graph_endpoint that nothing here matched, which it answers with 405.
    return std::nullopt;
}

}  // namespace vev::fake
