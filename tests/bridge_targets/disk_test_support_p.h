#pragma once

#include "bridge_engine/records/external_disk_info.h"
#include "tests/bridge_targets/targets_test_support_p.h"

#include <QStringList>

#include <vector>

namespace bridge_test {

// One record per line: name|label|model|size|avail|use|mount point|transport|R (removable) or -.
inline QStringList disk_rows(const std::vector<vev::ExternalDiskInfo>& disks)
{
    QStringList out;
    for (const vev::ExternalDiskInfo& d : disks)
        out << QStringList{d.name,       d.label,     d.model,
                           d.size_str,   d.avail_str, d.use_pct,
                           d.mountpoint, d.transport, d.is_removable ? QStringLiteral("R") : QStringLiteral("-")}
                   .join(QLatin1Char('|'));
    return out;
}

}  // namespace bridge_test
