#pragma once

#include <QString>

#include <string_view>

namespace vev {

// The OneDrive path a request target names: the target's path component (scheme, authority, query,
// fragment and a ";" part of the last segment dropped), percent-decoded as UTF-8 ("+" stays), then
// "/" + that path without leading and trailing "/" ("/" when nothing is left). Inner "//", "." and
// ".." are left as they are.
QString dav_clean_path(std::string_view target);

// The clean path split at its last "/": the parent folder ("/" at the top) and the item name
// ("" for "/").
struct DavParentSplit {
    QString parent;
    QString name;
};
DavParentSplit dav_split_parent(const QString& clean_path);

// One plain name to store a file under: not "", "." or "..", no "/", "\", ":" or NUL.
bool dav_is_plain_name(const QString& name);

}  // namespace vev
