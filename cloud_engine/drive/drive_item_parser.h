#pragma once

#include "cloud_engine/drive/cloud_item.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vev {

// A driveItem member of the wrong kind. The text names the member, never its value.
class DriveItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One Graph driveItem object as a CloudItem; `parent_path` is the drive path of its folder.
// Absent and null members give the field's default; a member of the wrong kind (text where a
// number belongs, a non-object where members are read) throws DriveItemError.
CloudItem parse_drive_item(const nlohmann::ordered_json& item, const QString& parent_path = QStringLiteral("/"));

}  // namespace vev
