/*
 * Starts the gallery's two bulk transfers from the GUI thread: each checks what it needs, then
 * hands a worker and a completion callback to the window's _run_async. The upload prepares its
 * remote folder in the worker and starts the single uploads from the callback. The backup raises a
 * shared atomic flag before its run, and a guard object inside the worker lowers it, so that two
 * backups cannot overlap.
 */
#include "app/gallery/media_transfers.h"

#include "app/gallery/gallery_page.h"
#include "app/gallery/media_backup.h"
#include "app/window/plain_text_widgets.h"
#include "app/window/roz_edere_zerodo.h"
#include "cloud_engine/onedrive_engine.h"
#include "cloud_engine/upload/remote_folder.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>

namespace vev {

namespace {

// Lowers the flag however the run ends, on the worker thread.
class RunningFlag {
public:
    // Takes its own share of the flag, so the store in the destructor stays valid even if the
    // MediaTransfers object is gone by then.
    explicit RunningFlag(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    ~RunningFlag() { flag_->store(false); }
    // A copied guard would lower the flag at its own end while the run still went on.
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace

// The page becomes the QObject parent and deletes this object with itself. The window is held by
// reference and must outlive it.
MediaTransfers::MediaTransfers(RozEdereZerodo& window, GalleryPage& page) : QObject(&page), window_(window)
{
    setObjectName(QStringLiteral("media_transfers"));
}

void MediaTransfers::_on_upload_media_files_dialog()
{
    OneDriveEngine* engine = window_.engine.get();
    if (!engine->is_authenticated()) {
        show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Bağlantı Gerekli"),
                       QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın."));
        return;
    }
    const QStringList paths = QFileDialog::getOpenFileNames(
        &window_, QStringLiteral("OneDrive'a Yüklenecek Fotoğraf ve Videoları Seçin"),
        QDir::homePath() + QStringLiteral("/Pictures"),
        QStringLiteral("Medya Dosyaları (*.jpg *.jpeg *.png *.webp *.heic *.mp4 *.mkv *.mov *.avi *.webm);;"
                       "Tüm Dosyalar (*)"));
    // A cancelled dialog gives an empty list; leaving here means no remote folder is made for
    // nothing.
    if (paths.isEmpty())
        return;
    const QString remote_dest = QString::fromUtf8(MEDIA_UPLOAD_DIR);
    // The folders first, each looked up before it is made: uploads side by side never race to create
    // them, and a second upload finds them instead of making "Medya 1".
    window_._run_async(
        [engine] {
            // The parent comes first because the second call creates its folder inside it. Both
            // paths are spelled out here and together must match MEDIA_UPLOAD_DIR, where the
            // uploads go.
            ensure_remote_folder(*engine, QStringLiteral("/"), QStringLiteral("/Vev_Yedekler"), QStringLiteral("Vev_Yedekler"));
            ensure_remote_folder(*engine, QStringLiteral("/Vev_Yedekler"), QStringLiteral("/Vev_Yedekler/Medya"),
                                 QStringLiteral("Medya"));
        },
        [this, paths, remote_dest] {
            for (const QString& path : paths)
                window_._upload_specific_local_path(path, remote_dest);
        },
        QStringLiteral("OneDrive '") + remote_dest + QStringLiteral("' klasörü hazırlanıyor..."), this);
}

void MediaTransfers::_on_backup_all_cloud_media_to_pc()
{
    if (window_._media_items.empty()) {
        show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Bilgi"),
                       QStringLiteral("Önce 'Tüm Medyaları Listele' butonuna basarak medyaları listeleyin."));
        return;
    }
    // This test and the store further down are two separate steps. That works because both run on
    // the GUI thread and the worker does nothing but lower the flag.
    if (backup_running_->load()) {
        window_.lbl_status->setText(QStringLiteral("ℹ Medya yedeklemesi zaten sürüyor; bitmesini bekleyin."));
        return;
    }
    const QString dest_dir = gallery::media_backup_dir();
    // mkpath also succeeds when the folder already exists. It runs before the flag is raised, so
    // this early return cannot leave the flag set.
    if (!QDir().mkpath(dest_dir)) {
        show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Medya Yedekleme Hatası"),
                       QStringLiteral("Yedek klasörü oluşturulamadı: ") + QDir::toNativeSeparators(dest_dir));
        return;
    }
    // Raised before the worker is handed over, so a second click is refused even while the first
    // run has yet to begin.
    backup_running_->store(true);
    OneDriveEngine* engine = window_.engine.get();
    window_._run_async(
        [engine, items = window_._media_items, dest_dir, flag = backup_running_](const ProgressCallback& progress_cb) {
            const RunningFlag running(flag);
            return gallery::backup_media_items(*engine, items, dest_dir, progress_cb);
        },
        [this](MessageResult res) {
            // Failed downloads do not make the result an error; they show up as a lower count in
            // the message, such as 7/10.
            const QString msg = res.ok() ? res.value() : res.error();
            window_.lbl_status->setText(QStringLiteral("✓ ") + msg);
            window_._refresh_transfer_history_table();
            show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Medya Yedekleme Tamamlandı"), msg);
        },
        QStringLiteral("Medya dosyaları bilgisayara yedekleniyor..."), AsyncOptions(this, true));
}

}  // namespace vev
