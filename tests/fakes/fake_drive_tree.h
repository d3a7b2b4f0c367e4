#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vev::fake {

struct FakeItem {
    std::string id;
    std::string name;
    std::string parent_id;  // empty for the root
    bool is_folder = false;
    std::uint64_t size = 0;
    std::string modified = "2024-01-02T03:04:05Z";
    std::string mime_type;  // files only
    std::string content;    // files with known bytes; others serve a generated pattern of `size`
    bool has_content = false;
    // Members shown beside "file" in the item's JSON (the image, video and photo facets).
    nlohmann::ordered_json facets = nlohmann::ordered_json::object();
    // The one thumbnail set listed under $expand=thumbnails; null lists none.
    nlohmann::ordered_json thumbnail_set;
};

// The drive as OneDrive keeps it: names unique per folder regardless of case, children in the
// order they were added. Paths are "/" or "/a/b" (decoded UTF-8).
class FakeDriveTree {
public:
    FakeDriveTree();

    const std::string& root_id() const { return root_id_; }

    // Missing parent folders are created; an existing item of that path is kept (folders) or
    // replaced in place (files). Each returns the item's id.
    std::string add_folder(std::string_view path);
    std::string add_file(std::string_view path, std::string content, std::string modified = {});
    std::string add_file_of_size(std::string_view path, std::uint64_t size, std::string modified = {});
    // Adds `count` files "<prefix>0000", "<prefix>0001", ... to a folder (listing and paging tests).
    void add_many_files(std::string_view folder, int count, std::string_view prefix = "file_");
    // A new folder under an existing folder, with the name as given (the caller settles conflicts).
    std::string add_folder_in(std::string_view parent_id, std::string name);

    const FakeItem* find_by_id(std::string_view id) const;
    const FakeItem* find_by_path(std::string_view path) const;
    FakeItem* find_by_id(std::string_view id);
    const FakeItem* child_named(std::string_view folder_id, std::string_view name) const;
    std::vector<const FakeItem*> children(std::string_view folder_id) const;
    std::string path_of(std::string_view id) const;
    std::size_t item_count() const { return items_.size(); }

    bool remove(std::string_view id);  // with everything below it; the root stays

    // One line per item, indented by depth, for failure messages.
    std::string dump() const;

    static bool same_name(std::string_view a, std::string_view b);
    static std::vector<std::string> split_path(std::string_view path);

private:
    std::string new_id();
    std::string ensure_folder(const std::vector<std::string>& segments, std::size_t count);
    FakeItem& put_file(std::string_view path, std::string modified);
    void dump_into(std::string& out, const std::string& id, int depth) const;

    std::string root_id_;
    std::map<std::string, FakeItem, std::less<>> items_;
    std::map<std::string, std::vector<std::string>, std::less<>> children_;
    int next_id_ = 100;
};

inline std::ostream& operator<<(std::ostream& os, const FakeDriveTree& tree) { return os << tree.dump(); }

}  // namespace vev::fake
