#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

namespace vev {

// What the profiles and history files share: their on-disk bytes and the setting aside of a bad file.

// Indent 2, non-ASCII as is, the platform's line breaks, nothing after the closing bracket.
std::string record_file_bytes(const nlohmann::ordered_json& records);

// Moves the unreadable file at `path` aside and keeps `what` + its new path as the pending notice.
// Throws StateFileError when it cannot be moved, so the caller never overwrites the only copy.
// Call with the file's lock held.
void set_aside_unreadable_file(const QString& path, const QString& what);

// The pending notice, cleared; empty when there is none.
QString take_record_file_notice();

}  // namespace vev
