#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vev {

// One entry of the transfer history; stored as an object with these keys in this order.
struct TransferRecord {
    QString timestamp;
    QString direction;  // begins with "↑", "↓" or "⇄"
    QString filename;
    QString size_str;
    QString status;
    QString detail;

    bool operator==(const TransferRecord&) const = default;
};

nlohmann::ordered_json to_json(const TransferRecord& record);

// All six keys as texts and no other key, else no record.
std::optional<TransferRecord> transfer_record_from_json(const nlohmann::ordered_json& value);

}  // namespace vev
