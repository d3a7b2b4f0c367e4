#pragma once

#include "bridge_engine/records/target_file_item.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vev {

// The members of a Depth 1 multistatus answer for the folder `clean` ("/" or "/a/b"). The first
// response stands for the folder itself and is skipped by position. Throws TargetClientError when the
// body is not well-formed XML; the text gives the place of the fault, never the body.
std::vector<TargetFileItem> parse_propfind_listing(const QByteArray& body, const QString& clean);

// Last path component of a decoded href, trailing "/" ignored.
QString webdav_href_name(const QString& href);

}  // namespace vev
