/*
 * Sets up the mount folder and its file manager bookmark, and owns the state shared with the
 * watcher threads. The constructor settles the folder's path from the settings without creating
 * it; preparing or opening the folder does that. The event message and the known file times are
 * read and written under the mutex in `live_`. The destructor retires the watchers and joins their
 * threads before that state is freed.
 */
#include "bridge_engine/mount/local_mount_manager.h"

#include "bridge_engine/mount/gtk_bookmarks.h"
#include "bridge_engine/mount/live_mount_p.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/onedrive_engine.h"
#include "cloud_engine/platform/fs_path.h"
#include "cloud_engine/platform/open_path.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <filesystem>
#include <system_error>

namespace vev {

namespace {

// The leading space separates the URI from the label in the bookmark line.
const char kLabel[] = " Vev_OneDrive_Bulut";

// Makes the folder with its missing parents; an existing folder is fine, anything else under that
// name is not.
void make_folder(const QString& path)
{
    std::error_code ec;
    std::filesystem::create_directories(fs_path(path), ec);
    // The outcome decides, not `ec`: if a folder is there now, an error code from the call does
    // not matter.
    if (QFileInfo(path).isDir())
        return;
    QString cause = QLatin1Char('\'') + path + QStringLiteral("' klasörü oluşturulamadı");
    if (ec)
        cause += QStringLiteral(": ") + QString::fromLocal8Bit(ec.message().c_str());
    throw MountFolderError((cause + QLatin1Char('.')).toStdString());
}

}  // namespace

QString DEFAULT_MOUNT_DIR()
{
    return QDir(engine_module_config().home).filePath(QStringLiteral("OneDrive_Vev"));
}

LocalMountManager::LocalMountManager(OneDriveEngine& onedrive_engine)
    : onedrive(onedrive_engine), live_(std::make_unique<LiveMount>())
{
    // Only a text names a folder; anything a hand-edited file put there falls back to the default.
    const OneDriveEngine::JsonSnapshot settings = onedrive.settings();
    // `it` points into the snapshot, which `settings` holds until the constructor ends. The type
    // is tested before get_ref, which throws on anything but a string.
    const auto it = settings->find("mount_local_dir");
    if (it != settings->end() && it->is_string() && !it->get_ref<const std::string&>().empty())
        mount_dir = QString::fromStdString(it->get<std::string>());
    else
        mount_dir = DEFAULT_MOUNT_DIR();
}

LocalMountManager::~LocalMountManager()
{
    std::vector<LiveMount::WatcherThread> threads;
    {
        std::lock_guard lock(live_->mutex);
        // A watcher runs only while its own number is current, so the new number retires every one
        // of them.
        ++live_->generation;
        watcher_active = false;
        // The threads are moved out so that the joins happen without the mutex. Watchers take it
        // to check their number and to set the message; joining while holding it would deadlock.
        threads.swap(live_->threads);
    }
    live_->wake.notify_all();
    for (auto& t : threads)
        if (t.thread.joinable())
            t.thread.join();
}

std::map<QString, double> LocalMountManager::_known_mtimes() const
{
    std::lock_guard lock(live_->mutex);
    return live_->known_mtimes;
}

QString LocalMountManager::last_event_msg() const
{
    std::lock_guard lock(live_->mutex);
    return live_->last_event_msg;
}

// Takes the mutex itself, so a caller must not already hold it; std::mutex cannot be locked twice
// by one thread.
void LocalMountManager::set_last_event_msg(const QString& text)
{
    std::lock_guard lock(live_->mutex);
    live_->last_event_msg = text;
}

MessageResult LocalMountManager::ensure_mount_folder_and_bookmark()
{
    try {
        make_folder(mount_dir);
        const QString bookmarks = gtk_bookmarks_path(engine_module_config().home);
        // The bookmarks file is written further down, so its parent folder must exist first.
        make_folder(QFileInfo(bookmarks).path());
        // Throws for a relative `mount_dir`, which the handler below turns into a failure result.
        const QString uri = local_file_uri(mount_dir);
        add_bookmark_once(bookmarks, uri, uri + QString::fromUtf8(kLabel));
        return MessageResult::success(QLatin1Char('\'') + mount_dir
                                      + QStringLiteral("' klasörü hazırlandı ve Linux Dosya Yöneticisi sol paneline eklendi."));
    } catch (const std::exception& e) {
        return MessageResult::failure(QStringLiteral("Klasör hazırlanamadı: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        return MessageResult::failure(QStringLiteral("Klasör hazırlanamadı: beklenmeyen hata."));
    }
}

void LocalMountManager::open_in_file_manager()
{
    // The result is not looked at: a failed bookmark does not keep the folder from being opened.
    ensure_mount_folder_and_bookmark();
    const MessageResult opened = open_path(mount_dir);
    if (!opened.ok())
        set_last_event_msg(opened.error());
}

}  // namespace vev
