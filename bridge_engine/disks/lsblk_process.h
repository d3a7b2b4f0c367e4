#pragma once

#include <QByteArray>

#include <optional>

namespace vev {

inline constexpr int LSBLK_TIMEOUT_MS = 8000;

// Standard output of `lsblk -J -o NAME,LABEL,SIZE,FSAVAIL,FSUSE%,MOUNTPOINT,RM,HOTPLUG,TYPE,MODEL,TRAN`,
// found on PATH and started without a shell; its exit status is not looked at. Nothing when it is not
// there, cannot start, or is still running after `timeout_ms` (it is killed then).
std::optional<QByteArray> run_lsblk(int timeout_ms = LSBLK_TIMEOUT_MS);

}  // namespace vev
