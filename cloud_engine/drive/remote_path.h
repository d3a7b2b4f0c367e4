#pragma once

#include <QString>

namespace vev {

// Graph item address of a drive path: "/me/drive/root" for the root, else
// "/me/drive/root:" + the percent-encoded path + ":". Extra leading and trailing "/" are dropped.
QString encode_remote_path(const QString& remote_path);

// Percent-encodes every byte of the UTF-8 text except A-Z a-z 0-9 - . _ ~ and "/".
QString percent_encode_path(const QString& path);

// True when an item id may go into a URL path as it is: [A-Za-z0-9!._-]+ and not a dot segment.
bool is_safe_item_id(const QString& item_id);

}  // namespace vev
