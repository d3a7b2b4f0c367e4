#pragma once

#include "bridge_engine/records/target_file_item.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vev {

inline constexpr const char* GDRIVE_FOLDER_MIME = "application/vnd.google-apps.folder";
inline constexpr const char* GDRIVE_BOUNDARY = "===============VevCloudGDriveBoundary==";

// The entries of a files.list answer, in its order. An answer that is not an object, an element that
// is not one, a size that is no whole number, or a name or modifiedTime that is not text throws
// TargetClientError.
std::vector<TargetFileItem> gdrive_listing_entries(const nlohmann::ordered_json& answer);

// The multipart/related body around the file's bytes: metadata part and media part header before,
// closing delimiter after.
struct GdriveMultipartFrame {
    std::string prefix;
    std::string suffix;
};
GdriveMultipartFrame gdrive_multipart_frame(const QString& file_name, const QString& media_type);

// The media type guessed from the file name's extension; application/octet-stream when there is none.
QString gdrive_media_type(const QString& file_name);

}  // namespace vev
