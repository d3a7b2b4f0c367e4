/*
 * Keeps a drive in memory as two linked tables: items_ holds each item under its id, and children_
 * holds, for a folder's id, the ids of its children in the order they were added. Paths are not
 * stored; they are split into names and walked down from the root, or rebuilt by climbing
 * parent_id. Every id in a child list must also be in items_, because the walks follow it without
 * a check, so adding and removing have to change both tables. Nothing here takes a lock, so
 * callers on several threads must hold their own.
 */
#include "tests/fakes/fake_drive_tree.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <set>

namespace vev::fake {

namespace {

std::string number_text(std::uint64_t value, int width = 0) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, end);
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

// The ending is compared in lower case, so A.JPG is image/jpeg too. put_file() asks only for new
// files, so a type set later survives a second add at the same path.
std::string mime_for(std::string_view name) {
    const QString lower = QString::fromUtf8(name.data(), static_cast<int>(name.size())).toLower();
    if (lower.endsWith(".jpg") || lower.endsWith(".jpeg")) return "image/jpeg";
    if (lower.endsWith(".png")) return "image/png";
    if (lower.endsWith(".mp4")) return "video/mp4";
    if (lower.endsWith(".txt")) return "text/plain";
    if (lower.endsWith(".pdf")) return "application/pdf";
    return "application/octet-stream";
}

}  // namespace

// The root takes the first id. Its empty parent_id is what marks it: path_of() stops there,
// remove() refuses it and dump_into() prints it as a bare slash.
FakeDriveTree::FakeDriveTree() {
    root_id_ = new_id();
    FakeItem root;
    root.id = root_id_;
    root.name = "root";
    root.is_folder = true;
    items_.emplace(root_id_, root);
    children_[root_id_];
}

// Both names are case-folded as Unicode, so Ödev and ödev are the same name. They are not
// normalized: an ö written as o plus a combining mark does not match the single character.
bool FakeDriveTree::same_name(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), static_cast<int>(a.size())).toCaseFolded() ==
           QString::fromUtf8(b.data(), static_cast<int>(b.size())).toCaseFolded();
}

// Empty segments are dropped, so /a//b/ gives a and b, while / gives nothing, which the callers
// take as the root.
std::vector<std::string> FakeDriveTree::split_path(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string FakeDriveTree::new_id() { return "FAKE0D0C!" + number_text(static_cast<std::uint64_t>(next_id_++)); }

const FakeItem* FakeDriveTree::child_named(std::string_view folder_id, std::string_view name) const {
    const auto it = children_.find(folder_id);
    if (it == children_.end()) return nullptr;
    for (const auto& id : it->second) {
        const FakeItem& item = items_.find(id)->second;
        if (same_name(item.name, name)) return &item;
    }
    return nullptr;
}

// Walks down the first count segments and creates those that are missing. The count lets
// put_file() leave out the last segment, the file's own name.
std::string FakeDriveTree::ensure_folder(const std::vector<std::string>& segments, std::size_t count) {
    std::string current = root_id_;
    for (std::size_t i = 0; i < count; ++i) {
        if (const FakeItem* child = child_named(current, segments[i])) {
            current = child->id;
            continue;
        }
        FakeItem folder;
        folder.id = new_id();
        folder.name = segments[i];
        folder.parent_id = current;
        folder.is_folder = true;
        children_[current].push_back(folder.id);
        children_[folder.id];
        // The id is taken before the next line moves folder away, after which folder.id can no
        // longer be relied on.
        current = folder.id;
        items_.emplace(folder.id, std::move(folder));
    }
    return current;
}

std::string FakeDriveTree::add_folder(std::string_view path) {
    const auto segments = split_path(path);
    return ensure_folder(segments, segments.size());
}

// Finds or creates the file and leaves size and content to the caller. An existing file keeps its
// id, its place among its siblings and its type, and an empty modified keeps its old time.
FakeItem& FakeDriveTree::put_file(std::string_view path, std::string modified) {
    const auto segments = split_path(path);
    const std::string parent = ensure_folder(segments, segments.empty() ? 0 : segments.size() - 1);
    const std::string name = segments.empty() ? std::string("unnamed") : segments.back();
    if (const FakeItem* existing = child_named(parent, name); existing && !existing->is_folder) {
        FakeItem& item = items_.find(existing->id)->second;
        if (!modified.empty()) item.modified = std::move(modified);
        return item;
    }
    FakeItem file;
    file.id = new_id();
    file.name = name;
    file.parent_id = parent;
    file.mime_type = mime_for(name);
    if (!modified.empty()) file.modified = std::move(modified);
    children_[parent].push_back(file.id);
    return items_.emplace(file.id, std::move(file)).first->second;
}

std::string FakeDriveTree::add_file(std::string_view path, std::string content, std::string modified) {
    FakeItem& item = put_file(path, std::move(modified));
    // The size has to be read before content is moved from.
    item.size = content.size();
    item.content = std::move(content);
    item.has_content = true;
    return item.id;
}

std::string FakeDriveTree::add_file_of_size(std::string_view path, std::uint64_t size, std::string modified) {
    FakeItem& item = put_file(path, std::move(modified));
    item.size = size;
    // Drops the text an earlier add_file() may have stored at this path. With has_content false,
    // the download route makes up size bytes instead.
    item.content.clear();
    item.has_content = false;
    return item.id;
}

// Sizes grow by 10 bytes per file: with prefix f, the fourth file is f0003 with 30 bytes.
void FakeDriveTree::add_many_files(std::string_view folder, int count, std::string_view prefix) {
    std::string base(folder);
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The folder's names are looked at once, so ten thousand files do not take ten thousand scans.
    const std::string folder_id = ensure_folder(split_path(base), split_path(base).size());
    std::set<QString> taken;
    for (const FakeItem* child : children(folder_id))
        taken.insert(QString::fromStdString(child->name).toCaseFolded());
    for (int i = 0; i < count; ++i) {
        const std::string name = std::string(prefix) + number_text(static_cast<std::uint64_t>(i), 4);
        const auto size = static_cast<std::uint64_t>(i) * 10u;
        // A name already there takes the slower path, which updates that file in place. The set
        // need not grow in the loop, as the names made here differ from each other.
        if (taken.count(QString::fromStdString(name).toCaseFolded())) {
            add_file_of_size(base + "/" + name, size);
            continue;
        }
        FakeItem file;
        file.id = new_id();
        file.name = name;
        file.parent_id = folder_id;
        file.mime_type = mime_for(name);
        file.size = size;
        children_[folder_id].push_back(file.id);
        const std::string id = file.id;
        items_.emplace(id, std::move(file));
    }
}

// parent_id must be the id of an existing folder; it is not checked. Siblings are not compared
// either, so this can make two folders of the same name, which add_folder() would merge.
std::string FakeDriveTree::add_folder_in(std::string_view parent_id, std::string name) {
    FakeItem folder;
    folder.id = new_id();
    folder.name = std::move(name);
    folder.parent_id = std::string(parent_id);
    folder.is_folder = true;
    children_[folder.parent_id].push_back(folder.id);
    children_[folder.id];
    const std::string id = folder.id;
    items_.emplace(id, std::move(folder));
    return id;
}

const FakeItem* FakeDriveTree::find_by_id(std::string_view id) const {
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : &it->second;
}

// The pointer leads into items_, so it must not be used once remove() has taken the item out.
FakeItem* FakeDriveTree::find_by_id(std::string_view id) {
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : &it->second;
}

const FakeItem* FakeDriveTree::find_by_path(std::string_view path) const {
    const FakeItem* current = find_by_id(root_id_);
    for (const auto& segment : split_path(path)) {
        current = child_named(current->id, segment);
        if (!current) return nullptr;
    }
    return current;
}

std::vector<const FakeItem*> FakeDriveTree::children(std::string_view folder_id) const {
    std::vector<const FakeItem*> out;
    const auto it = children_.find(folder_id);
    if (it == children_.end()) return out;
    for (const auto& id : it->second) out.push_back(&items_.find(id)->second);
    return out;
}

// Names are gathered from the item upwards and written in reverse, without the root's own name. An
// unknown id gives the same / as the root.
std::string FakeDriveTree::path_of(std::string_view id) const {
    std::vector<std::string> names;
    for (const FakeItem* item = find_by_id(id); item && !item->parent_id.empty(); item = find_by_id(item->parent_id)) {
        names.push_back(item->name);
    }
    if (names.empty()) return "/";
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) out += "/" + *it;
    return out;
}

bool FakeDriveTree::remove(std::string_view id) {
    const FakeItem* item = find_by_id(id);
    if (!item || item->parent_id.empty()) return false;
    // A copy is needed because id may be a view of the item's own id, which is destroyed in the
    // loop below.
    const std::string key(id);
    auto& siblings = children_[item->parent_id];
    siblings.erase(std::remove(siblings.begin(), siblings.end(), key), siblings.end());
    // Takes out the whole subtree with a stack instead of recursion. A folder's child ids are
    // copied to pending before its list is erased, or its descendants would stay in items_ with no
    // way to reach them.
    std::vector<std::string> pending{key};
    while (!pending.empty()) {
        const std::string current = pending.back();
        pending.pop_back();
        if (const auto it = children_.find(current); it != children_.end()) {
            pending.insert(pending.end(), it->second.begin(), it->second.end());
            children_.erase(it);
        }
        items_.erase(current);
    }
    return true;
}

// Two spaces per level; a folder ends in a slash and a file shows its size. An empty a.txt in the
// root gives two spaces and then a.txt (0).
void FakeDriveTree::dump_into(std::string& out, const std::string& id, int depth) const {
    const FakeItem& item = items_.find(id)->second;
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += item.parent_id.empty() ? std::string("/") : item.name + (item.is_folder ? "/" : "");
    if (!item.is_folder) out += " (" + number_text(item.size) + ")";
    out += "\n";
    for (const auto& child : children(id)) dump_into(out, child->id, depth + 1);
}

// Children appear in the order they were added, not sorted, so two drives with the same files can
// give different text.
std::string FakeDriveTree::dump() const {
    std::string out;
    dump_into(out, root_id_, 0);
    return out;
}

}  // namespace vev::fake
