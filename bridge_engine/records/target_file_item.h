#pragma once

#include <QString>
#include <QtGlobal>

namespace vev {

// One entry of a target folder listing.
struct TargetFileItem {
    QString name;
    QString path;  // on the target, beginning with "/"
    bool is_folder = false;
    qint64 size = 0;
    QString modified_str{};
    QString extra_id{};

    // "Klasör" for a folder, else format_size(size).
    QString size_human() const;
};

}  // namespace vev
