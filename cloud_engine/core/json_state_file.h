#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <string_view>

namespace vev {

// One JSON state file on disk (settings, tokens, profiles, history, targets).

enum class StateFileStatus {
    missing,    // no file at that path
    read,       // parsed whole; value holds it
    malformed,  // present but unreadable, not UTF-8, BOM-prefixed, not JSON, or nested absurdly deep
};

struct StateFileRead {
    StateFileStatus status = StateFileStatus::missing;
    nlohmann::ordered_json value;  // null unless status is read
};

enum class StateFileMode {
    keep,           // a new file gets 0666 minus umask; a replaced file keeps its mode
    owner_only,     // 0600 from the moment the temp file exists (tokens, targets)
};

StateFileRead read_json_state_file(const QString& path);

// The on-disk form of every state file: indent 2, non-ASCII as is, no newline at the end.
// Throws nlohmann::json::type_error for a string that is not UTF-8.
std::string serialise_state(const nlohmann::ordered_json& value);

// Serialises first (a bad value fails before the disk is touched), then replaces the file atomically.
// Throws StateFileError; the old file is left as it was and no temp file remains.
void write_json_state_file(const QString& path, const nlohmann::ordered_json& value,
                           StateFileMode mode = StateFileMode::keep);

// Temp file in the same folder, write, fsync, rename over the real name.
void write_file_atomically(const QString& path, std::string_view bytes, StateFileMode mode = StateFileMode::keep);

// The process-wide lock of one state file, held across each read-modify-write of it.
// Paths are compared after making them absolute and clean; the lock lives as long as the process.
std::mutex& lock_for(const QString& path);

// Renames an unreadable file to "<file>.bad-YYYYmmdd-HHMMSS" (local time of `now`), adding "-2", "-3", …
// when that name is taken. Returns the new path, or an empty text when the file could not be moved.
QString move_aside_bad_file(const QString& path, const QDateTime& now = QDateTime::currentDateTime());

}  // namespace vev
