/*
 * Serialises record files and keeps one notice, shared by the whole process, about a bad file that
 * was moved aside. The notice waits under its own mutex until it is taken.
 */
#include "cloud_engine/backup/record_file.h"

#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/json_state_file.h"
#include "cloud_engine/platform/native_line_ends.h"

#include <QDir>
#include <QtGlobal>

#include <mutex>

namespace vev {

namespace {

// Allocated once and never freed, so it stays usable while other statics are being destroyed at
// exit.
std::mutex& notice_mutex()
{
    static auto* m = new std::mutex;
    return *m;
}

QString& pending_notice()
{
    static auto* s = new QString;
    return *s;
}

}  // namespace

std::string record_file_bytes(const nlohmann::ordered_json& records)
{
    std::string bytes = serialise_state(records);
    to_native_line_ends(bytes);
    return bytes;
}

void set_aside_unreadable_file(const QString& path, const QString& what)
{
    const QString moved = move_aside_bad_file(path);
    if (moved.isEmpty())
        throw StateFileError("Okunamayan dosya kenara alınamadı: '" + path.toStdString() + "'");
    std::lock_guard guard(notice_mutex());
    // Replaces a notice nobody has taken yet, so only the latest survives.
    pending_notice() = what + QDir::toNativeSeparators(moved);
}

QString take_record_file_notice()
{
    std::lock_guard guard(notice_mutex());
    QString notice;
    notice.swap(pending_notice());
    return notice;
}

}  // namespace vev
