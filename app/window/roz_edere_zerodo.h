#pragma once

#include "app/window/async_call_p.h"
#include "app/window/cloud_worker.h"
#include "bridge_engine/records/external_disk_info.h"
#include "bridge_engine/records/multi_cloud_target.h"
#include "bridge_engine/records/target_file_item.h"
#include "cloud_engine/drive/cloud_item.h"
#include "cloud_engine/records/backup_profile.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;

namespace vev {

class OneDriveEngine;
class LocalMountManager;
class MultiCloudBridgeEngine;
class ExplorerPage;
class GalleryPage;
class BackupCenterPage;
class TransferHistoryPage;
class AccountPage;
class MultiCloudPage;

inline constexpr const char* WINDOW_TITLE_PREFIX = "Vev Zozod (OneDrive & Çoklu Zozod) v";
// The footer bar stays at 100 this long after a successful progress call.
inline constexpr int PROGRESS_HIDE_DELAY_MS = 1800;

// The kind of a listing whose result only the newest call may show ("remote", "gallery", ...).
// Only listings have one: a transfer's or an item change's result, its status text and the history
// refresh after it are never dropped, so there is no way to give them a kind.
struct ListingKind {
    explicit ListingKind(QString listing) : name(std::move(listing)) {}
    QString name;
};

// How one background call is run. Implicit from a page pointer, so pages write `_run_async(..., this, ...)`.
struct AsyncOptions {
    AsyncOptions(QObject* context_object = nullptr, bool with_progress = false)
        : context(context_object), use_progress(with_progress)
    {
    }
    AsyncOptions(QObject* context_object, ListingKind listing)
        : context(context_object), use_progress(false), kind(std::move(listing.name))
    {
    }

    QObject* context;   // the done step is dropped once this object is gone
    bool use_progress;  // offer the operation progress_cb and drive the footer bar
    QString kind;       // a listing's kind: a newer listing of the same kind makes this one's done step stale
};

// The one main window: engines, shared state, frame, pages and the background-call mechanism.
class RozEdereZerodo : public QMainWindow {
    Q_OBJECT

public:
    RozEdereZerodo();
    ~RozEdereZerodo() override;

    // Runs fn(args..., [progress_cb]) on a new worker thread and hands its return value to on_done on the
    // GUI thread; a failure ends in the status line as "⚠ Hata: ...". Arguments are copied (by value)
    // before the call returns. A void operation leads to on_done() without arguments.
    template <typename Fn, typename Done, typename... Args>
    void _run_async(Fn fn, Done on_done, const QString& status_msg, AsyncOptions options, Args... args);

    // True while a worker thread started here has not ended; quitting then must not destroy anything.
    bool workers_still_running() const;

    void _build_ui();
    void _build_page_1_dual_explorer();
    void _build_page_2_media_gallery();
    void _build_page_3_backup_center();
    void _build_page_4_transfer_history();
    void _build_page_5_account_settings();
    void _build_page_6_multicloud_and_mount();

    // The explorer's shared file interface, reachable from every page through the window.
    void _navigate_local(const QString& target_dir);
    void _navigate_remote(const QString& remote_path);
    void _upload_specific_local_path(const QString& local_p, const QString& remote_dest);
    void _download_specific_remote_item(const CloudItem& it, const QString& dest_dir);
    void _download_remote_to_custom_dir(const CloudItem& it);
    void _open_cloud_item(const CloudItem& item);
    void _on_share_remote_item(const CloudItem& item);
    // The explorer's "Dosya Yöneticisine Bağla": the multi-cloud page, or the account page after a warning
    // when no account is signed in. The mount itself comes with the multi-cloud page.
    void _on_quick_mount_file_manager();

    // The pages' refreshes, reachable from every page through the window.
    void _refresh_local_files();
    void _refresh_backup_profiles_table();
    void _refresh_transfer_history_table();
    void _refresh_external_disks_table();
    void _refresh_multicloud_targets_table();
    void _refresh_account_status();
    void _check_scheduled_backups();
    // One run of any profile, stored or not (the explorer's quick sync hands in an unsaved one).
    void _execute_backup_profile(const BackupProfile& prof);

    void _apply_pastel_theme();

    // Shared state, in the order the constructor sets it.
    QString font_family;
    std::unique_ptr<OneDriveEngine> engine;
    std::unique_ptr<LocalMountManager> mount_mgr;
    std::unique_ptr<MultiCloudBridgeEngine> multicloud;
    QList<CloudWorker*> _active_workers;
    QString current_local_dir;
    QString current_remote_dir;
    QStringList _local_entries;
    std::vector<CloudItem> _remote_items;
    std::vector<CloudItem> _media_items;
    std::vector<BackupProfile> _backup_profiles;
    std::vector<ExternalDiskInfo> _ext_disks;
    std::vector<MultiCloudTarget> _mc_targets;
    std::vector<TargetFileItem> _mc_target_files;
    QTimer* _auto_backup_timer = nullptr;
    std::map<QString, double> _last_auto_run_ts;
    QSystemTrayIcon* _tray = nullptr;

    // Frame widgets that the pages use.
    QLabel* lbl_top_account = nullptr;
    QListWidget* nav_list = nullptr;
    QStackedWidget* pages = nullptr;
    QLabel* lbl_status = nullptr;
    QProgressBar* progress_bar = nullptr;
    QStringList nav_items;

    ExplorerPage* explorer_page = nullptr;
    GalleryPage* gallery_page = nullptr;
    BackupCenterPage* backup_center_page = nullptr;
    TransferHistoryPage* transfer_history_page = nullptr;
    AccountPage* account_page = nullptr;
    MultiCloudPage* multicloud_page = nullptr;

signals:
    // The stored sign-in was just cleared: pages empty what they showed of the drive.
    void account_signed_out();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // One outstanding call, shared by its handlers.
    struct AsyncCall {
        CloudWorker* worker = nullptr;
        bool use_progress = false;
        bool has_context = false;
        QPointer<QObject> context;
        QString kind;
        quint64 serial = 0;
        std::function<void(std::any&)> deliver;
        bool delivered = false;
        bool thread_ended = false;
        bool released = false;
    };

    void start_async_call(CloudWorker::Operation operation, std::function<void(std::any&)> deliver,
                          const QString& status_msg, AsyncOptions options);
    void _on_prog(int pct, const QString& msg);
    void _cleanup_done(AsyncCall& call, const WorkerResult& res);
    void _cleanup_err(AsyncCall& call, const QString& err);
    void release_worker(AsyncCall& call);
    void show_failure(const QString& err);

    std::map<QString, quint64> latest_request_;
    std::set<CloudWorker*> unreleased_workers_;
};

template <typename Fn, typename Done, typename... Args>
void RozEdereZerodo::_run_async(Fn fn, Done on_done, const QString& status_msg, AsyncOptions options, Args... args)
{
    using Traits = async_detail::OperationTraits<Fn, Args...>;
    using R = typename Traits::result;
    CloudWorker::Operation operation = [fn = std::move(fn), bound = std::make_tuple(std::move(args)...)](
                                           const ProgressCallback* progress_cb) mutable -> std::any {
        return async_detail::invoke_operation<Traits>(fn, std::move(bound), progress_cb);
    };
    std::function<void(std::any&)> deliver = [on_done = std::move(on_done)](std::any& value) mutable {
        if constexpr (std::is_void_v<R>)
            on_done();
        else
            on_done(std::any_cast<R&&>(std::move(value)));
    };
    start_async_call(std::move(operation), std::move(deliver), status_msg, std::move(options));
}

}  // namespace vev
