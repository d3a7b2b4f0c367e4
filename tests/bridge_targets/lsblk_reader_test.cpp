#include "bridge_engine/disks/lsblk_reader.h"
#include "tests/bridge_targets/disk_test_support_p.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using bridge_test::disk_rows;

QByteArray sample(const char* name)
{
    QFile f(qEnvironmentVariable("VEV_LSBLK_SAMPLES") + QLatin1Char('/') + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing sample>");
}

QStringList parse(const QByteArray& bytes)
{
    return disk_rows(vev::parse_lsblk_output(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

// Listings recorded on real machines (util-linux 2.38; the last one from an older lsblk with text flags).
TEST(LsblkReader, RecordedMachines)
{
    struct Case {
        const char* file;
        QStringList rows;
    };
    const Case cases[] = {
        {"usb_stick.json",
         {"sda1|KINGSTON|Ultra Fit|14.9G|12.1G|19%|/media/ali/KINGSTON|USB|R",
          "nvme0n1p2|Sistem Diski|SAMSUNG MZVLB512HBJQ-000L7|476.7G|301.2G|32%|/|NVME|-"}},
        {"nvme_partitions.json",  // /boot/efi, /home and swap make no record
         {"sdb1|Arsiv|WDC WD20EZAZ-00GGJB0|1.8T|1.1T|38%|/mnt/arsiv|SATA|R",
          "nvme0n1p2|Sistem Diski|Samsung SSD 970 EVO Plus 1TB|100G|61.3G|32%|/|NVME|-"}},
        {"loop_devices.json",  // snaps are not external; an image under /mnt is
         {"loop2|Ubuntu 22.04.3 LTS amd64|USB / Harici Disk|4.7G|0|100%|/mnt/iso|USB|R",
          "vda1|cloudimg-rootfs|Yerel Disk|39.9G|31.5G|17%|/|NVMe/SATA|-"}},
        {"crypt_lvm.json",  // model and transport reach volumes two levels down
         {"luks-3f2a|T5|Portable SSD T5|931.5G|700G|25%|/run/media/ali/T5|USB|R",
          "vg-root|Sistem Diski|Crucial_CT240M500SSD1|230G|120.4G|43%|/|SATA|-"}},
        {"no_mount_points.json", {}},
        {"old_lsblk_text_flags.json",  // a text "0" counts as set, so every device there is removable
         {"sda1|Sistem Diski|ST500LM021-1KJ15|465.8G|380.1G|13%|/|SATA|R",
          "sdb1|DT|DataTraveler 2.0|7.5G|7.4G|1%|/media/veli/DT|USB|R"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(parse(sample(c.file)), c.rows);
    }
}

TEST(LsblkReader, WalkRules)
{
    struct Case {
        const char* label;
        const char* json;
        QStringList rows;
    };
    const Case cases[] = {
        {"/mediafiles begins with /media",
         R"({"blockdevices": [{"name": "sdd1", "mountpoint": "/mediafiles", "rm": false, "model": "X", "tran": "sata"}]})",
         {"sdd1|mediafiles|X|—|—|—|/mediafiles|SATA|R"}},
        {"an internal partition elsewhere gives nothing",
         R"({"blockdevices": [{"name": "sdd2", "mountpoint": "/srv/data", "rm": false, "hotplug": false, "tran": "sata"}]})",
         {}},
        {"swap on a USB disk gives nothing, its children are walked",
         R"({"blockdevices": [{"name": "sdx", "mountpoint": "[SWAP]", "tran": "usb", "children": [{"name": "sdx1", "mountpoint": "/media/u/A"}]}]})",
         {"sdx1|A|USB / Harici Disk|—|—|—|/media/u/A|USB|R"}},
        {"/boot on a USB disk gives nothing",
         R"({"blockdevices": [{"name": "sdx1", "mountpoint": "/boot", "rm": true}, {"name": "sdx2", "mountpoint": "/boot/efi", "rm": true}]})",
         {}},
        {"transport usb makes removable though rm and hotplug are false",
         R"({"blockdevices": [{"name": "sde1", "mountpoint": "/data", "rm": false, "hotplug": false, "tran": "usb"}]})",
         {"sde1|data|USB / Harici Disk|—|—|—|/data|USB|R"}},
        {"transport USB in capitals alone does not",
         R"({"blockdevices": [{"name": "sde1", "mountpoint": "/data", "rm": false, "hotplug": false, "tran": "USB"}]})",
         {}},
        {"hotplug alone makes removable",
         R"({"blockdevices": [{"name": "mmcblk0p1", "mountpoint": "/srv/kart", "hotplug": true}]})",
         {"mmcblk0p1|kart|USB / Harici Disk|—|—|—|/srv/kart|USB|R"}},
        {"placeholders are never inherited",
         R"({"blockdevices": [{"name": "sdf", "mountpoint": "/media/a", "rm": true, "children": [{"name": "sdf1", "mountpoint": "/", "rm": false}]}]})",
         {"sdf|a|USB / Harici Disk|—|—|—|/media/a|USB|R", "sdf1|Sistem Diski|Yerel Disk|—|—|—|/|NVMe/SATA|-"}},
        {"blank model and transport count as empty once trimmed",
         R"({"blockdevices": [{"name": "sdg1", "mountpoint": "/media/g", "rm": true, "model": "   ", "tran": " "}]})",
         {"sdg1|g|USB / Harici Disk|—|—|—|/media/g|USB|R"}},
        {"numbers are written as text; zero and empty texts count as unset",
         R"({"blockdevices": [{"name": 7, "label": "", "size": 16008609792, "fsavail": "", "fsuse%": 0, "mountpoint": "/media/n", "rm": 1}]})",
         {"7|n|USB / Harici Disk|16008609792|—|—|/media/n|USB|R"}},
        {"no name",
         R"({"blockdevices": [{"mountpoint": "/media/a", "rm": true}, {"name": null, "mountpoint": "/media/b", "rm": true}]})",
         {"|a|USB / Harici Disk|—|—|—|/media/a|USB|R", "|b|USB / Harici Disk|—|—|—|/media/b|USB|R"}},
        {"removable first, then by mount point",
         R"({"blockdevices": [{"name": "r", "mountpoint": "/"}, {"name": "a", "mountpoint": "/run/media/a", "rm": true}, {"name": "b", "mountpoint": "/media/b", "rm": true}]})",
         {"b|b|USB / Harici Disk|—|—|—|/media/b|USB|R", "a|a|USB / Harici Disk|—|—|—|/run/media/a|USB|R",
          "r|Sistem Diski|Yerel Disk|—|—|—|/|NVMe/SATA|-"}},
        {"a second device that is not an object keeps the first",
         R"({"blockdevices": [{"name": "sdg1", "mountpoint": "/media/a", "rm": true}, 5, {"name": "sdh1", "mountpoint": "/media/b", "rm": true}]})",
         {"sdg1|a|USB / Harici Disk|—|—|—|/media/a|USB|R"}},
        {"a model that is not a text ends the walk",
         R"({"blockdevices": [{"name": "a1", "mountpoint": "/media/a", "rm": true}, {"name": "b1", "mountpoint": "/media/b", "rm": true, "model": 5}]})",
         {"a1|a|USB / Harici Disk|—|—|—|/media/a|USB|R"}},
        {"children that are not an array end the walk",
         R"({"blockdevices": [{"name": "a1", "mountpoint": "/media/a", "rm": true, "children": {"x": 1}}, {"name": "b1", "mountpoint": "/media/b", "rm": true}]})",
         {"a1|a|USB / Harici Disk|—|—|—|/media/a|USB|R"}},
        {"empty children are skipped",
         R"({"blockdevices": [{"name": "a1", "mountpoint": "/media/a", "rm": true, "children": []}]})",
         {"a1|a|USB / Harici Disk|—|—|—|/media/a|USB|R"}},
        {"no blockdevices member", R"({"devices": []})", {}},
        {"blockdevices not an array", R"({"blockdevices": {"name": "sda"}})", {}},
        {"blockdevices null", R"({"blockdevices": null})", {}},
        {"top-level array", R"([{"name": "sda1", "mountpoint": "/media/a", "rm": true}])", {}},
        {"JSON null", "null", {}},
        {"empty output", "", {}},
        {"cut output", R"({"blockdevices": [{"name": "sda1", "mountpoint": "/media/a", "rm": true}, {"na)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parse(QByteArray(c.json)), c.rows);
    }
}

}  // namespace
