#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/backup/record_file.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/json_state_file.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace vev {

namespace {

constexpr std::size_t kHistoryLimit = 250;

struct HistoryFile {
    StateFileStatus status = StateFileStatus::missing;  // read only when every element made a record
    std::vector<TransferRecord> records;
};

HistoryFile read_history_file(const QString& path)
{
    StateFileRead file = read_json_state_file(path);
    if (file.status != StateFileStatus::read)
        return {file.status, {}};
    if (!file.value.is_array())
        return {StateFileStatus::malformed, {}};
    HistoryFile result{StateFileStatus::read, {}};
    result.records.reserve(file.value.size());
    for (const auto& element : file.value) {
        auto record = transfer_record_from_json(element);
        if (!record)
            return {StateFileStatus::malformed, {}};
        result.records.push_back(std::move(*record));
    }
    return result;
}

// "%Y-%m-%d %H:%M:%S" in local time; the C locale keeps the digits ASCII whatever the user's locale.
QString local_timestamp()
{
    return QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

std::vector<TransferRecord> OneDriveEngine::load_transfer_history()
{
    // Appends replace the file by rename, so a reader needs no lock to see a whole file.
    return read_history_file(TRANSFER_HISTORY_FILE()).records;
}

void OneDriveEngine::_append_transfer_history(const QString& direction, const QString& filename,
                                              const QString& size_str, const QString& status,
                                              const QString& detail)
{
    const QString& path = TRANSFER_HISTORY_FILE();
    std::lock_guard guard(lock_for(path));
    const HistoryFile current = read_history_file(path);

    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    // Stamped under the lock, so the file's order and its timestamps agree unless the clock goes back.
    records.push_back(to_json(TransferRecord{local_timestamp(), direction, filename, size_str, status, detail}));
    const std::size_t kept = std::min(current.records.size(), kHistoryLimit - 1);
    for (std::size_t i = 0; i < kept; ++i)
        records.push_back(to_json(current.records[i]));
    const std::string bytes = record_file_bytes(records);

    if (current.status == StateFileStatus::malformed)
        set_aside_unreadable_file(path, QStringLiteral("⚠ Bozuk geçmiş dosyası kenara alındı: "));
    write_file_atomically(path, bytes);
}

}  // namespace vev
