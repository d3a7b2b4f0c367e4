/*
 * Finds external disks by one of two routes chosen at build time: the drive functions on Windows,
 * lsblk's JSON elsewhere. Either route gives an empty list when its source is not available.
 */
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

#include "bridge_engine/disks/lsblk_process.h"
#include "bridge_engine/disks/lsblk_reader.h"
#include "bridge_engine/disks/windows_drive_scan.h"

#include <QtGlobal>

namespace vev {

std::vector<ExternalDiskInfo> MultiCloudBridgeEngine::scan_external_disks()
{
#ifdef Q_OS_WIN
    return _scan_windows_removable_drives();
#else
    const std::optional<QByteArray> output = run_lsblk();
    if (!output)
        return {};
    // The view points into the buffer of `output`, which outlives the call.
    return parse_lsblk_output(std::string_view(output->constData(), static_cast<std::size_t>(output->size())));
#endif
}

std::vector<ExternalDiskInfo> MultiCloudBridgeEngine::_scan_windows_removable_drives()
{
    const std::unique_ptr<WindowsDriveFunctions> drives = make_system_drive_functions();
    if (!drives)
        return {};
    return scan_windows_drives(*drives);
}

}  // namespace vev
