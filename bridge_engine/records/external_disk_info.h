#pragma once

#include <QString>

namespace vev {

// One mounted disk or drive found by the disk scan; the scan fills every field.
struct ExternalDiskInfo {
    QString name;
    QString label;
    QString model;
    QString size_str;
    QString avail_str;
    QString use_pct;
    QString mountpoint;
    QString transport;
    bool is_removable = false;
};

}  // namespace vev
