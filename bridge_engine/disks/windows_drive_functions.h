#pragma once

// The Windows drive functions of the disk scan, behind one seam: kernel32 on Windows, a fake in tests.
// Plain C++ without Qt, so the Windows half builds with the cross toolchain on its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vev {

inline constexpr unsigned WINDOWS_DRIVE_REMOVABLE = 2;  // DRIVE_REMOVABLE

struct VolumeUsage {
    std::uint64_t total_bytes = 0;
    std::uint64_t free_bytes = 0;
};

class WindowsDriveFunctions {
public:
    virtual ~WindowsDriveFunctions() = default;

    // GetLogicalDrives: bit 0 for drive A.
    virtual std::uint32_t logical_drives() = 0;
    // GetDriveTypeW of a root path such as L"E:\\".
    virtual unsigned drive_type(const std::wstring& root) = 0;
    // The label that GetVolumeInformationW leaves in its 256-character buffer, up to the first NUL;
    // empty when the call fails.
    virtual std::wstring volume_label(const std::wstring& root) = 0;
    // Total and free bytes of the volume; nothing when they cannot be read (no medium, no access).
    virtual std::optional<VolumeUsage> volume_usage(const std::wstring& root) = 0;
};

// kernel32's functions on Windows; nothing on other systems.
std::unique_ptr<WindowsDriveFunctions> make_system_drive_functions();

}  // namespace vev
