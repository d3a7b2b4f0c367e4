// The live folder mount: the first two-way run, the snapshot of local times and the watcher thread
// that uploads new and changed files of the mount folder.
#include "bridge_engine/mount/live_mount_p.h"
#include "bridge_engine/mount/local_mount_manager.h"
#include "bridge_engine/mount/mount_folder_walk.h"
#include "bridge_engine/mount/remote_folder_chain.h"
#include "cloud_engine/onedrive_engine.h"
#include "cloud_engine/records/backup_profile.h"

#include <QFileInfo>

#include <exception>
#include <utility>

namespace vev {

namespace {

// A save within this many seconds of the time last seen is not sent again.
constexpr double kMinTimeStep = 1.5;

bool skipped_by_watcher(const QString& name)
{
    return name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1String(".part"))
        || name.endsWith(QLatin1String(".tmp")) || name.endsWith(QLatin1String(".crdownload"));
}

// The OneDrive folder of a file: the mount's folder without trailing "/", then the file's local
// sub-folder; "/" for the root.
QString target_folder(const QString& remote_subpath, const QString& relative_folder)
{
    QString target = remote_subpath;
    while (target.endsWith(QLatin1Char('/')))
        target.chop(1);
    if (!relative_folder.isEmpty() && relative_folder != QLatin1String("."))
        target += QLatin1Char('/') + relative_folder;
    return target.isEmpty() ? QStringLiteral("/") : target;
}

}  // namespace

MessageResult LocalMountManager::start_live_folder_mount(const QString& remote_subpath, bool initial_pull,
                                                         const ProgressCallback& progress_cb)
{
    if (!onedrive.is_authenticated())
        return MessageResult::failure(QStringLiteral("Önce Microsoft OneDrive hesabınızı bağlamanız gerekiyor."));
    const MessageResult prepared = ensure_mount_folder_and_bookmark();
    if (!prepared.ok())
        return MessageResult::failure(prepared.error());

    {
        // No pass of a running watcher in between: what the pull brings down is in the snapshot and is
        // not sent straight back.
        std::lock_guard pass(live_->pass_mutex);
        if (initial_pull) {
            BackupProfile profile;
            profile.id = QStringLiteral("live_mount_sync");
            profile.name = QStringLiteral("OneDrive Yerel Klasör Bağlama");
            profile.local_dir = mount_dir;
            profile.remote_dir = remote_subpath;
            profile.direction = QStringLiteral("two_way");
            profile.only_media = false;
            onedrive.run_backup_profile(profile, progress_cb);
        }
        std::map<QString, double> snapshot = scan_local_times();
        std::lock_guard lock(live_->mutex);
        live_->known_mtimes = std::move(snapshot);
        live_->waiting.clear();
    }

    {
        std::lock_guard lock(live_->mutex);
        if (!watcher_active) {
            // Threads of earlier watchers that have ended are collected; one still finishing its
            // upload stays until it ends or the manager goes.
            auto& threads = live_->threads;
            for (auto it = threads.begin(); it != threads.end();) {
                if (it->ended->load()) {
                    it->thread.join();
                    it = threads.erase(it);
                } else {
                    ++it;
                }
            }
            const std::uint64_t generation = ++live_->generation;
            auto ended = std::make_shared<std::atomic<bool>>(false);
            std::thread thread([this, remote_subpath, generation, ended] {
                _watch_loop(remote_subpath, generation);
                ended->store(true);
            });
            threads.push_back({std::move(thread), std::move(ended)});
            watcher_active = true;
        }
        live_->last_event_msg = QStringLiteral("Canlı klasör köprüsü aktif (") + mount_dir
            + QStringLiteral(" ⇄ OneDrive:") + remote_subpath + QLatin1Char(')');
    }
    return MessageResult::success(QStringLiteral("OneDrive '") + remote_subpath + QStringLiteral("' dizini '") + mount_dir
                                  + QStringLiteral("' konumuna bağlandı ve canlı izleme başlatıldı!"));
}

MessageResult LocalMountManager::stop_live_folder_mount()
{
    const QString stopped = QStringLiteral("Canlı klasör izleyicisi durduruldu.");
    {
        std::lock_guard lock(live_->mutex);
        ++live_->generation;
        watcher_active = false;
        live_->last_event_msg = stopped;
    }
    live_->wake.notify_all();
    return MessageResult::success(stopped);
}

void LocalMountManager::set_watch_tuning(WatchTuning tuning)
{
    {
        std::lock_guard lock(live_->mutex);
        live_->tuning = std::move(tuning);
    }
    live_->wake.notify_all();
}

std::map<QString, double> LocalMountManager::scan_local_times() const
{
    std::map<QString, double> times;
    if (!QFileInfo(mount_dir).isDir())
        return times;
    walk_mount_folder(mount_dir, [&](const MountFile& file) {
        if (file.name.startsWith(QLatin1Char('.')))
            return true;
        if (const auto status = mount_file_status(file.path))
            times[file.path] = status->mtime;
        return true;
    });
    return times;
}

void LocalMountManager::_scan_local_state()
{
    std::lock_guard pass(live_->pass_mutex);
    std::map<QString, double> snapshot = scan_local_times();
    std::lock_guard lock(live_->mutex);
    live_->known_mtimes = std::move(snapshot);
    live_->waiting.clear();
}

bool LocalMountManager::is_current(std::uint64_t generation) const
{
    std::lock_guard lock(live_->mutex);
    return live_->generation == generation;
}

void LocalMountManager::_watch_loop(const QString& remote_subpath, std::uint64_t generation)
{
    // Nothing may leave the thread: an exception here would end the process.
    try {
        for (;;) {
            std::function<void()> after_poll;
            {
                std::unique_lock lock(live_->mutex);
                const auto interval = live_->tuning.poll_interval;
                live_->wake.wait_for(lock, interval, [&] { return live_->generation != generation; });
                if (live_->generation != generation)
                    return;
                after_poll = live_->tuning.after_poll;
            }
            if (onedrive.is_authenticated() && QFileInfo(mount_dir).isDir()) {
                std::lock_guard pass(live_->pass_mutex);
                if (is_current(generation))
                    run_watch_pass(remote_subpath, generation);
            }
            if (after_poll)
                after_poll();
        }
    } catch (...) {
    }
}

void LocalMountManager::run_watch_pass(const QString& remote_subpath, std::uint64_t generation)
{
    RemoteFolderChain chain(onedrive);
    std::map<QString, SeenFile> still_changing;
    bool whole = false;
    try {
        walk_mount_folder(mount_dir, [&](const MountFile& file) {
            if (skipped_by_watcher(file.name))
                return true;
            const auto status = mount_file_status(file.path);
            if (!status)
                return true;
            {
                std::lock_guard lock(live_->mutex);
                const auto known = live_->known_mtimes.find(file.path);
                if (known != live_->known_mtimes.end() && status->mtime - known->second <= kMinTimeStep)
                    return true;
            }
            // A file still being written changes between two looks; it goes up once it held still.
            const SeenFile seen{status->size, status->mtime};
            const auto last = live_->waiting.find(file.path);
            if (last == live_->waiting.end() || !(last->second == seen)) {
                still_changing[file.path] = seen;
                return true;
            }
            {
                std::lock_guard lock(live_->mutex);
                // A stop, or a newer start, ends the pass before anything more is sent.
                if (live_->generation != generation)
                    return false;
                // Before the upload: a failed one is tried again only after the next change.
                live_->known_mtimes[file.path] = status->mtime;
            }
            const QString target = target_folder(remote_subpath, file.relative_folder);
            if (file.relative_folder != QLatin1String("."))
                chain.ensure(target);
            if (onedrive.upload_path(file.path, target).ok())
                set_last_event_msg(QStringLiteral("Otomatik yüklendi: ") + file.name + QStringLiteral(" ➔ ") + target);
            return true;
        });
        whole = true;
    } catch (...) {
        // The pass ends silently; the next one comes after the wait.
    }
    if (!whole)
        still_changing.merge(live_->waiting);
    live_->waiting = std::move(still_changing);
}

}  // namespace vev
