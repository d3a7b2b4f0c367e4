// Lists the drives that the disk scan's seam reports: letter, type, label, total and free bytes.
#include "bridge_engine/disks/windows_drive_functions.h"

#include <cstdio>

// Exits with 1 when the system's drive functions cannot be had.
int wmain()
{
    const auto drives = vev::make_system_drive_functions();
    if (!drives)
        return 1;
    const std::uint32_t mask = drives->logical_drives();
    for (int i = 0; i < 26; ++i) {
        // Bit 0 stands for A:, so a mask of binary 1100 means C: and D:.
        if (!(mask & (std::uint32_t{1} << i)))
            continue;
        const std::wstring root{static_cast<wchar_t>(L'A' + i), L':', L'\\'};
        const auto usage = drives->volume_usage(root);
        // A drive whose usage cannot be read prints 0 for both sizes, just like a volume of size
        // zero.
        std::wprintf(L"%ls type=%u label=%ls total=%llu free=%llu\n", root.c_str(), drives->drive_type(root),
                     drives->volume_label(root).c_str(), usage ? static_cast<unsigned long long>(usage->total_bytes) : 0ULL,
                     usage ? static_cast<unsigned long long>(usage->free_bytes) : 0ULL);
    }
    return 0;
}
