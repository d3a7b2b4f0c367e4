#pragma once

#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"
#include "tests/backup_run/backup_run_test_support_p.h"
#include "tests/fakes/fake_google_drive.h"

#include <QDirIterator>

#include <memory>
#include <utility>

namespace vev_test {

// The Google Drive fake, named in the environment before the engine module reads its roots.
vev::fake::FakeGoogleDrive& google_fake();

// A signed-in engine on the Graph fake, a bridge over it, and a folder that stands for a disk.
class CrossBackupOnFake : public BackupRunOnFake {
protected:
    void SetUp() override
    {
        google_fake().reset();
        BackupRunOnFake::SetUp();
        if (HasFatalFailure())
            return;
        server->set_kept_body_limit(80u * 1024u * 1024u);
        bridge = std::make_unique<vev::MultiCloudBridgeEngine>(*engine);
        disk = local(QStringLiteral("disk"));
        QDir().mkpath(disk);
    }

    vev::MultiCloudTarget target(const QString& provider, const QString& name = QStringLiteral("Hedefim")) const
    {
        vev::MultiCloudTarget t;
        t.id = QStringLiteral("mc_1");
        t.name = name;
        t.provider = provider;
        t.host_or_path = provider == QLatin1String("usb_disk") ? disk : QStringLiteral("127.0.0.1");
        t.username = QStringLiteral("vev");
        t.secret_or_token = QStringLiteral("gd-token");
        return t;
    }

    // Runs with a progress recorder; the calls land in `progress`.
    vev::MessageResult run(const vev::MultiCloudTarget& t, const QString& onedrive_folder, const QString& sub,
                           const QString& direction)
    {
        progress.clear();
        return bridge->run_cross_backup(t, onedrive_folder, sub, direction, [this](int pct, const QString& msg) {
            progress.emplace_back(pct, msg.toStdString());
        });
    }

    // Per-file temporary folders left in this test's temporary directory.
    static int leftover_step_folders()
    {
        int n = 0;
        QDirIterator it(QDir::tempPath(), {QStringLiteral("vev-cross-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    }

    std::unique_ptr<vev::MultiCloudBridgeEngine> bridge;
    QString disk;
    std::vector<std::pair<int, std::string>> progress;
};

}  // namespace vev_test
