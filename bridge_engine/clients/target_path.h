#pragma once

#include <QString>
#include <QtGlobal>

namespace vev {

// A folder on a target: "/" followed by the path without its leading and trailing "/" (inner ones
// stay as they are), or "/" alone.
QString target_folder_path(const QString& path);

// The value of a text made of the ASCII digits 0-9 only; 0 for anything else (blanks, a sign, a
// separator, an empty text) and for a number too large to hold.
qint64 digits_only_value(const QString& text);

}  // namespace vev
