#pragma once

#include "bridge_engine/records/target_file_item.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace vev {

// "/" followed by the path without its leading and trailing "/", or "/" alone.
QString ftp_folder_path(const QString& remote_path);

// A line split at runs of white space at most eight times, leading white space ignored: up to nine
// fields, the ninth the rest of the line as it stands from its first non-blank character.
QStringList split_list_fields(const QString& line);

// The entries of a LIST answer (UTF-8 text, lines ending in CR LF or LF) for the folder `folder`
// (as ftp_folder_path gives it). Lines of fewer than nine fields, "." and ".." give no entry.
std::vector<TargetFileItem> parse_ftp_list(const QByteArray& listing, const QString& folder);

}  // namespace vev
