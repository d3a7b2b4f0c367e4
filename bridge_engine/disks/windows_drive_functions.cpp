/*
 * Implements the drive interface with direct kernel32 calls and hands it out through a factory. On
 * other systems the factory returns null, which callers must check before use.
 */
#include "bridge_engine/disks/windows_drive_functions.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vev {

#ifdef _WIN32

namespace {

class Kernel32Drives : public WindowsDriveFunctions {
public:
    std::uint32_t logical_drives() override { return static_cast<std::uint32_t>(::GetLogicalDrives()); }

    unsigned drive_type(const std::wstring& root) override { return ::GetDriveTypeW(root.c_str()); }

    std::wstring volume_label(const std::wstring& root) override
    {
        // The buffers start zeroed and the call's result is not looked at, so a failure that
        // writes nothing gives an empty label.
        wchar_t label[256] = {};
        wchar_t fs_name[256] = {};
        DWORD serial = 0;
        DWORD max_component = 0;
        DWORD flags = 0;
        ::GetVolumeInformationW(root.c_str(), label, 256, &serial, &max_component, &flags, fs_name, 256);
        // Guarantees a terminator, without which the string constructor could read past the
        // buffer.
        label[255] = L'\0';
        return std::wstring(label);
    }

    std::optional<VolumeUsage> volume_usage(const std::wstring& root) override
    {
        ULARGE_INTEGER total{};
        ULARGE_INTEGER free{};
        // The null argument skips the bytes available to the calling user; `free` receives the
        // free bytes of the whole volume.
        if (!::GetDiskFreeSpaceExW(root.c_str(), nullptr, &total, &free))
            return std::nullopt;
        return VolumeUsage{total.QuadPart, free.QuadPart};
    }
};

}  // namespace

std::unique_ptr<WindowsDriveFunctions> make_system_drive_functions() { return std::make_unique<Kernel32Drives>(); }

#else

std::unique_ptr<WindowsDriveFunctions> make_system_drive_functions() { return nullptr; }

#endif

}  // namespace vev
