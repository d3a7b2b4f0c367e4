/*
 * Builds disk records for removable Windows drives by asking the given drive functions about one
 * letter after another. Each accepted drive gets its label and then its usage texts. A failed
 * usage query costs only that drive's figures, while an exception from the other drive functions
 * ends the loop.
 */
#include "bridge_engine/disks/windows_drive_scan.h"

#include "cloud_engine/core/number_format.h"
#include "cloud_engine/drive/format_size.h"

#include <cmath>
#include <exception>

namespace vev {

namespace {

struct UsageTexts {
    QString size_str;
    QString avail_str;
    QString use_pct;
};

// Catches exceptions itself, so an unreadable volume yields three dashes and the caller's loop
// goes on.
UsageTexts usage_texts(WindowsDriveFunctions& drives, const std::wstring& root)
{
    const QString dash = QStringLiteral("—");
    try {
        const std::optional<VolumeUsage> usage = drives.volume_usage(root);
        if (!usage)
            return {dash, dash, dash};
        UsageTexts texts{format_size(static_cast<double>(usage->total_bytes)),
                         format_size(static_cast<double>(usage->free_bytes)), dash};
        // A volume of zero bytes would divide by zero; it keeps the dash for use but still shows
        // its sizes.
        if (usage->total_bytes != 0) {
            // The unsigned difference would wrap if more were free than the total, so the smaller
            // is always subtracted and the sign set apart. Total 1000 with 1100 free gives -100,
            // shown as "-10%".
            const double used = usage->total_bytes >= usage->free_bytes
                                    ? static_cast<double>(usage->total_bytes - usage->free_bytes)
                                    : -static_cast<double>(usage->free_bytes - usage->total_bytes);
            // Halves go to the even neighbour: nearbyint under the default rounding mode.
            const double pct = std::nearbyint(used * 100.0 / static_cast<double>(usage->total_bytes));
            texts.use_pct = format_integer_q(static_cast<std::int64_t>(pct)) + QLatin1Char('%');
        }
        return texts;
    } catch (const std::exception&) {
        return {dash, dash, dash};
    }
}

}  // namespace

std::vector<ExternalDiskInfo> scan_windows_drives(WindowsDriveFunctions& drives)
{
    std::vector<ExternalDiskInfo> found;
    try {
        const std::uint32_t mask = drives.logical_drives();
        for (int i = 0; i < 26; ++i) {
            // Bit i stands for the letter 'A' + i: a mask of binary 10100 has bits 2 and 4 set, so
            // C: and E: are looked at.
            if (!(mask & (std::uint32_t{1} << i)))
                continue;
            const wchar_t letter = static_cast<wchar_t>(L'A' + i);
            // The braces make a string of two characters, such as "E:"; the root below adds the
            // backslash.
            const std::wstring drive_name{letter, L':'};
            const std::wstring root = drive_name + L'\\';
            if (drives.drive_type(root) != WINDOWS_DRIVE_REMOVABLE)
                continue;
            const QString name = QString::fromStdWString(drive_name);
            const QString label = QString::fromStdWString(drives.volume_label(root));
            UsageTexts usage = usage_texts(drives, root);
            // A drive without a label shows its name, such as "E:". The root path serves as the
            // mount point.
            found.push_back(ExternalDiskInfo{
                name,
                label.isEmpty() ? name : label,
                QStringLiteral("USB / Harici Disk"),
                std::move(usage.size_str),
                std::move(usage.avail_str),
                std::move(usage.use_pct),
                QString::fromStdWString(root),
                QStringLiteral("USB"),
                true,
            });
        }
    } catch (const std::exception&) {
        // The drives found before the failure stay.
    }
    return found;
}

}  // namespace vev
