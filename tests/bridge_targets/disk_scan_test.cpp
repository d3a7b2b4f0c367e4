#include "bridge_engine/disks/lsblk_process.h"
#include "tests/bridge_targets/disk_test_support_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// lsblk replaced by a script on PATH that prints a recorded listing and notes its arguments.
class FakeLsblk : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_path_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ":/usr/bin:/bin");
        qputenv("LSBLK_ARGS_FILE", QFile::encodeName(bin.filePath("args")));
    }
    void TearDown() override { qputenv("PATH", saved_path_); }

    void install(const QByteArray& body, bool executable = true)
    {
        const QString path = bin.filePath("lsblk");
        bridge_test::write_bytes(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$LSBLK_ARGS_FILE\"\n" + body);
        QFile::setPermissions(path, executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    void prints(const char* sample, int exit_status = 0)
    {
        install("cat '" + QFile::encodeName(qEnvironmentVariable("VEV_LSBLK_SAMPLES")) + "/" + sample + "'\nexit " +
                QByteArray::number(exit_status) + "\n");
    }

    QTemporaryDir bin;
    bridge_test::Bridge b{std::make_shared<bridge_test::MemoryStore>()};

private:
    QByteArray saved_path_;
};

TEST_F(FakeLsblk, ScanRunsLsblkWithTheListingArgumentsAndNoShell)
{
    prints("usb_stick.json");
    EXPECT_EQ(bridge_test::disk_rows(b.bridge.scan_external_disks()),
              (QStringList{"sda1|KINGSTON|Ultra Fit|14.9G|12.1G|19%|/media/ali/KINGSTON|USB|R",
                           "nvme0n1p2|Sistem Diski|SAMSUNG MZVLB512HBJQ-000L7|476.7G|301.2G|32%|/|NVME|-"}));
    EXPECT_EQ(bridge_test::read_bytes(bin.filePath("args")),
              QByteArray("-J\n-o\nNAME,LABEL,SIZE,FSAVAIL,FSUSE%,MOUNTPOINT,RM,HOTPLUG,TYPE,MODEL,TRAN\n"));
}

TEST_F(FakeLsblk, AnErrorStatusIsNotLookedAt)
{
    prints("crypt_lvm.json", 32);
    EXPECT_EQ(b.bridge.scan_external_disks().size(), 2u);
    install("printf '{\"blockdev'\nexit 1\n");  // partial output of a failed run
    EXPECT_TRUE(b.bridge.scan_external_disks().empty());
}

TEST_F(FakeLsblk, NoUsableLsblkGivesAnEmptyList)
{
    qputenv("PATH", QFile::encodeName(bin.path()));
    EXPECT_TRUE(b.bridge.scan_external_disks().empty());  // none on PATH
    prints("usb_stick.json");
    install("cat /dev/null\n", false);  // present but not executable
    EXPECT_TRUE(b.bridge.scan_external_disks().empty());
}

TEST_F(FakeLsblk, AHangingLsblkIsKilledAtTheTimeOut)
{
    struct Case {
        const char* label;
        QByteArray body;
    };
    const Case cases[] = {
        {"the program itself hangs", "exec sleep 60\n"},
        {"it hangs in a child that holds its output", "printf '{\"blockdevices\": []}'\nsleep 20\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        install(c.body);
        EXPECT_EQ(vev::run_lsblk(300), std::nullopt);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
