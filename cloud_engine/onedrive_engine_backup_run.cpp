// One run of a backup profile: a one-level copy between a local folder and a OneDrive folder,
// by name and size, never deleting anything.
#include "cloud_engine/backup/backup_paths.h"
#include "cloud_engine/backup/backup_run_report.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/drive/local_name.h"
#include "cloud_engine/onedrive_engine.h"
#include "cloud_engine/upload/local_tree.h"
#include "cloud_engine/upload/remote_folder.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>

namespace vev {

namespace {

// How OneDrive tells names apart: without regard to case.
QString onedrive_name_key(const QString& name) { return name.toCaseFolded(); }

struct LocalFile {
    QString name;
    std::uint64_t size = 0;
};

class BackupRun {
  public:
    BackupRun(OneDriveEngine& engine, const BackupProfile& profile, const ProgressCallback& progress_cb)
        : engine_(engine), profile_(profile), progress_cb_(progress_cb),
          local_root_(backup_local_root(profile.local_dir, engine_module_config().home)),
          remote_root_(backup_remote_root(profile.remote_dir))
    {
    }

    MessageResult execute()
    {
        const bool upload =
            profile_.direction == QLatin1String("pc_to_cloud") || profile_.direction == QLatin1String("two_way");
        const bool download =
            profile_.direction == QLatin1String("cloud_to_pc") || profile_.direction == QLatin1String("two_way");
        if (upload) {
            if (std::optional<MessageResult> early = upload_pass())
                return *early;
        }
        if (download) {
            if (std::optional<MessageResult> early = download_pass())
                return *early;
        }
        return finish();
    }

  private:
    void report(int percent, const QString& message) const
    {
        if (progress_cb_)
            progress_cb_(percent, message);
    }

    void make_remote_root()
    {
        QString parent = QStringLiteral("/");
        for (const QString& segment : backup_remote_segments(remote_root_)) {
            const QString folder = backup_child_remote_path(parent, segment);
            ensure_remote_folder(engine_, parent, folder, segment);
            parent = folder;
        }
    }

    // Regular files (links by what they point to) of the folder's own entries, dot names left out,
    // in the order of their lower-cased names. Throws LocalFileError when the folder cannot be listed.
    std::vector<LocalFile> select_local_files() const
    {
        std::vector<QString> names = list_local_folder(local_root_);
        sort_entry_names(names);
        std::vector<LocalFile> files;
        files.reserve(names.size());
        for (QString& name : names) {
            if (name.startsWith(QLatin1Char('.')))
                continue;
            if (profile_.only_media && !is_backup_media_name(name))
                continue;
            const LocalPathInfo info = stat_local_path(join_local_path(local_root_, name));
            if (info.kind != LocalPathInfo::Kind::file)
                continue;
            files.push_back({std::move(name), info.size});
        }
        return files;
    }

    std::optional<MessageResult> upload_pass()
    {
        if (stat_local_path(local_root_).kind == LocalPathInfo::Kind::missing)
            return MessageResult::failure(QStringLiteral("Yerel kaynak klasör bulunamadı: ") +
                                          QDir::toNativeSeparators(local_root_));
        if (remote_root_ != QLatin1String("/"))
            make_remote_root();

        // A listing that fails leaves the map empty: every selected file then goes up.
        QHash<QString, qint64> remote_sizes;
        const Result<std::vector<CloudItem>> listing = engine_.list_folder(remote_root_);
        if (listing.ok()) {
            remote_sizes.reserve(static_cast<int>(listing.value().size()));
            for (const CloudItem& item : listing.value())
                if (!item.is_folder)
                    remote_sizes.insert(item.name, item.size);
        }

        const std::vector<LocalFile> files = select_local_files();
        const std::size_t total = std::max<std::size_t>(files.size(), 1);
        // The first local name of each OneDrive name (OneDrive ignores case), in upload order.
        QHash<QString, QString> sent_as;
        for (std::size_t idx = 0; idx < files.size(); ++idx) {
            const LocalFile& file = files[idx];
            const int percent = backup_percent(idx, total);
            const QString key = onedrive_name_key(file.name);
            if (const auto first = sent_as.constFind(key); first != sent_as.constEnd()) {
                // Both would land on one OneDrive item, the second over the first.
                counts_.errors.push_back(file.name + QStringLiteral(": OneDrive büyük/küçük harf ayırmaz; '") +
                                         first.value() + QStringLiteral("' ile aynı öğeye düşerdi, yüklenmedi."));
                continue;
            }
            sent_as.insert(key, file.name);
            seen_by_upload_.insert(key);
            const auto twin = remote_sizes.constFind(file.name);
            if (twin != remote_sizes.constEnd() && twin.value() >= 0 &&
                static_cast<std::uint64_t>(twin.value()) == file.size) {
                ++counts_.skipped;
                continue;
            }
            report(percent, QStringLiteral("OneDrive'a yedekleniyor: ") + file.name);
            const MessageResult sent = engine_.upload_path(join_local_path(local_root_, file.name), remote_root_, {});
            if (sent.ok()) {
                ++counts_.transferred;
            } else {
                counts_.errors.push_back(file.name + QStringLiteral(": ") + sent.error());
            }
        }
        return std::nullopt;
    }

    std::optional<MessageResult> download_pass()
    {
        if (!QDir().mkpath(local_root_))
            throw LocalIoError(("Klasör oluşturulamadı: " + QDir::toNativeSeparators(local_root_)).toStdString());

        // Listed anew, so a two-way run sees what its upload pass has just stored.
        const Result<std::vector<CloudItem>> listing = engine_.list_folder(remote_root_);
        if (!listing.ok())
            return MessageResult::failure(QStringLiteral("OneDrive klasörü okunamadı (") + remote_root_ +
                                          QStringLiteral("): ") + listing.error());

        std::vector<const CloudItem*> files;
        files.reserve(listing.value().size());
        for (const CloudItem& item : listing.value()) {
            if (item.is_folder)
                continue;
            if (profile_.only_media && !is_backup_media_category(item.category))
                continue;
            files.push_back(&item);
        }

        const std::size_t total = std::max<std::size_t>(files.size(), 1);
        for (std::size_t idx = 0; idx < files.size(); ++idx) {
            const CloudItem& item = *files[idx];
            const int percent = backup_percent(idx, total);
            // The upload pass has dealt with every local file of this name, in any case: OneDrive
            // now holds its content, or its upload failed and the OneDrive copy is older. Bringing
            // it down could only overwrite an edit made since, or put a case twin beside it.
            if (seen_by_upload_.contains(onedrive_name_key(item.name)))
                continue;
            // A name that is no single local entry is never joined to the folder; the download refuses it.
            if (is_safe_local_name(item.name)) {
                const LocalPathInfo target = stat_local_path(join_local_path(local_root_, item.name));
                if (target.kind != LocalPathInfo::Kind::missing && item.size >= 0 &&
                    target.size == static_cast<std::uint64_t>(item.size)) {
                    ++counts_.skipped;
                    continue;
                }
            }
            report(percent, QStringLiteral("Bilgisayara yedekleniyor: ") + item.name);
            const MessageResult got = engine_.download_item(item, local_root_, {});
            if (got.ok())
                ++counts_.transferred;
            else
                counts_.errors.push_back(item.name + QStringLiteral(": ") + got.error());
        }
        return std::nullopt;
    }

    MessageResult finish()
    {
        report(100, QStringLiteral("Yedekleme işlemi tamamlandı."));
        const QString last_run = backup_run_time_text(QDateTime::currentDateTime());
        const QString last_status = backup_last_status(counts_);

        // Under the store's lock: a save by another run between our load and save cannot be undone.
        const QString& id = profile_.id;
        OneDriveEngine::update_backup_profiles([&](std::vector<BackupProfile>& stored) {
            bool changed = false;
            for (BackupProfile& p : stored) {
                if (p.id != id)
                    continue;
                p.last_run = last_run;
                p.last_status = last_status;
                changed = true;
            }
            return changed;
        });

        const QString summary = backup_summary(profile_.name, counts_);
        OneDriveEngine::_append_transfer_history(QStringLiteral("⇄ Yedekleme"), profile_.name,
                                                 format_unsigned_q(counts_.transferred) + QStringLiteral(" dosya"),
                                                 counts_.errors.empty() ? QStringLiteral("Başarılı")
                                                                        : QStringLiteral("Kısmi"),
                                                 QStringLiteral("Atlanan: ") + format_unsigned_q(counts_.skipped));
        if (counts_.errors.empty())
            return MessageResult::success(summary);
        return MessageResult::failure(summary);
    }

    OneDriveEngine& engine_;
    const BackupProfile& profile_;
    const ProgressCallback& progress_cb_;
    const QString local_root_;
    const QString remote_root_;
    BackupRunCounts counts_;
    // OneDrive name keys of every local file the upload pass selected, sent or not.
    QSet<QString> seen_by_upload_;
};

} // namespace

MessageResult OneDriveEngine::run_backup_profile(const BackupProfile& profile, const ProgressCallback& progress_cb)
{
    BackupRun run(*this, profile, progress_cb);
    return run.execute();
}

} // namespace vev
