/*
 * Fills in the starting set of backup profiles: two that copy from the computer to OneDrive and
 * one that copies the other way. It only builds the records; no folder is created or checked here.
 */
#include "cloud_engine/backup/default_backup_profiles.h"

#include <QDir>

namespace vev {

std::vector<BackupProfile> default_backup_profiles(const QString& home)
{
    const QDir h(home);
    // filePath joins with "/", so the result is converted to the platform's separators.
    const auto under_home = [&h](const char* name) {
        return QDir::toNativeSeparators(h.filePath(QString::fromUtf8(name)));
    };
    // Fields not assigned below keep the defaults of BackupProfile; only the photo profile sets
    // only_media. The size must grow with any profile added.
    std::vector<BackupProfile> profiles(3);
    profiles[0].id = QStringLiteral("prof_photos");
    profiles[0].name = QStringLiteral("Fotoğraf & Videolarımı OneDrive'a Yedekle");
    profiles[0].local_dir = under_home("Pictures");
    profiles[0].remote_dir = QStringLiteral("/Vev_Yedekler/Resimler");
    profiles[0].direction = QStringLiteral("pc_to_cloud");
    profiles[0].only_media = true;

    profiles[1].id = QStringLiteral("prof_docs");
    profiles[1].name = QStringLiteral("Belgelerimi OneDrive'a Yedekle");
    profiles[1].local_dir = under_home("Documents");
    profiles[1].remote_dir = QStringLiteral("/Vev_Yedekler/Belgeler");
    profiles[1].direction = QStringLiteral("pc_to_cloud");

    // Fixed on purpose: the default_backup_local_dir setting does not move it.
    profiles[2].id = QStringLiteral("prof_cloud_to_pc");
    profiles[2].name = QStringLiteral("OneDrive Dosyalarımı Bilgisayara Yedekle");
    profiles[2].local_dir = under_home("OneDrive_Vev_Yedek");
    profiles[2].remote_dir = QStringLiteral("/");
    profiles[2].direction = QStringLiteral("cloud_to_pc");
    return profiles;
}

}  // namespace vev
