/*
 * Feeds scan_windows_drives from a table of made-up drives, so the scan can be tested without
 * Windows calls. FakeDrives turns the table into the answers the scan asks for, first the mask of
 * letters and then type, label and usage by root path, and can fail on request. The rows that come
 * out are compared as text.
 */
#include "bridge_engine/disks/windows_drive_scan.h"
#include "tests/bridge_targets/disk_test_support_p.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace {

// The tests fill this by position, so the order of the members matters. A missing usage and a
// throwing one are separate cases.
struct FakeDrive {
    unsigned type = vev::WINDOWS_DRIVE_REMOVABLE;
    std::wstring label;
    std::optional<vev::VolumeUsage> usage;
    bool usage_throws = false;
};

// The drive functions of a Windows machine, from a table of drives; a letter in `failing` makes
// GetDriveTypeW unreachable there.
class FakeDrives : public vev::WindowsDriveFunctions {
public:
    std::map<wchar_t, FakeDrive> drives;
    // Zero matches no letter, so by default nothing fails.
    wchar_t failing = 0;

    std::uint32_t logical_drives() override
    {
        std::uint32_t mask = 0;
        for (const auto& [letter, drive] : drives)
            mask |= std::uint32_t{1} << (letter - L'A');
        return mask;
    }
    unsigned drive_type(const std::wstring& root) override
    {
        // Insists on the full root form such as "D:\"; a bare "D:" is a mistake in the caller and
        // throws.
        if (root.size() != 3 || root[1] != L':' || root[2] != L'\\')
            throw std::logic_error("root path");
        if (root[0] == failing)
            throw std::runtime_error("kernel32");
        return drives.at(root[0]).type;
    }
    std::wstring volume_label(const std::wstring& root) override { return drives.at(root[0]).label; }
    std::optional<vev::VolumeUsage> volume_usage(const std::wstring& root) override
    {
        const FakeDrive& d = drives.at(root[0]);
        if (d.usage_throws)
            throw std::runtime_error("usage");
        return d.usage;
    }
};

TEST(WindowsDriveScan, RemovableDrivesInLetterOrder)
{
    // The values GetDriveTypeW returns for these kinds of drive; none of them may be listed.
    constexpr unsigned fixed = 3, remote = 4, cdrom = 5;
    FakeDrives f;
    f.drives[L'C'] = {fixed, L"Windows", vev::VolumeUsage{500107862016, 100000000000}};
    // Used space is 1000 - 875 = 125, or 12.5 %, and is expected as 12%, while the 13.5 % of D:
    // becomes 14%: halves go to the even number.
    f.drives[L'E'] = {vev::WINDOWS_DRIVE_REMOVABLE, L"KINGSTON", vev::VolumeUsage{1000, 875}};  // 12.5 %
    f.drives[L'D'] = {vev::WINDOWS_DRIVE_REMOVABLE, L"SD_KART", vev::VolumeUsage{1000, 865}};   // 13.5 %
    f.drives[L'F'] = {vev::WINDOWS_DRIVE_REMOVABLE, L"", std::nullopt};                          // empty reader
    // A total of 0 allows no percentage, so the row shows a dash there but keeps both sizes.
    f.drives[L'G'] = {vev::WINDOWS_DRIVE_REMOVABLE, L"BOŞ", vev::VolumeUsage{0, 0}};
    f.drives[L'H'] = {fixed, L"Harici HDD", vev::VolumeUsage{2000, 1000}};  // reported as fixed: not listed
    f.drives[L'Z'] = {remote, L"Ağ", vev::VolumeUsage{1, 1}};
    f.drives[L'R'] = {cdrom, L"DVD", std::nullopt};
    // The sizes given here must not show up, because asking for them throws.
    f.drives[L'A'] = {vev::WINDOWS_DRIVE_REMOVABLE, L"", vev::VolumeUsage{1474560, 0}, true};
    f.drives[L'Y'] = {vev::WINDOWS_DRIVE_REMOVABLE, L"Yedek", vev::VolumeUsage{31914983424, 10000000000}};

    // Rows come in letter order whatever the order of insertion. A drive without a label is named
    // by its letter. For Y:, 21914983424 of 31914983424 bytes are used, about 68.7 %, shown as
    // 69%.
    EXPECT_EQ(bridge_test::disk_rows(vev::scan_windows_drives(f)),
              (QStringList{
                  "A:|A:|USB / Harici Disk|—|—|—|A:\\|USB|R",  // usage unreadable: dashes, still listed
                  "D:|SD_KART|USB / Harici Disk|1000 B|865 B|14%|D:\\|USB|R",
                  "E:|KINGSTON|USB / Harici Disk|1000 B|875 B|12%|E:\\|USB|R",
                  "F:|F:|USB / Harici Disk|—|—|—|F:\\|USB|R",
                  "G:|BOŞ|USB / Harici Disk|0 B|0 B|—|G:\\|USB|R",
                  "Y:|Yedek|USB / Harici Disk|29.72 GB|9.31 GB|69%|Y:\\|USB|R",
              }));
}

TEST(WindowsDriveScan, AFailingDriveFunctionEndsTheWalkWithWhatWasFound)
{
    FakeDrives f;
    f.drives[L'D'] = {vev::WINDOWS_DRIVE_REMOVABLE, L"BİR", vev::VolumeUsage{100, 50}};
    f.drives[L'E'] = {vev::WINDOWS_DRIVE_REMOVABLE, L"İKİ", vev::VolumeUsage{100, 50}};
    f.drives[L'F'] = {vev::WINDOWS_DRIVE_REMOVABLE, L"ÜÇ", vev::VolumeUsage{100, 50}};
    // D: is found before the failure and stays in the result; F: comes after it and is not
    // reached. The exception does not leave the scan.
    f.failing = L'E';
    EXPECT_EQ(bridge_test::disk_rows(vev::scan_windows_drives(f)),
              QStringList{"D:|BİR|USB / Harici Disk|100 B|50 B|50%|D:\\|USB|R"});
}

}  // namespace
