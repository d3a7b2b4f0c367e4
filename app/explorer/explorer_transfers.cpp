/*
 * Moves files and folders between the local folder and the OneDrive folder that the window
 * currently shows. Selected rows, a drop and the quick sync are turned into plain paths or items
 * first. The transfer itself is then handed to the window, either as a job for `_run_async` or as
 * a profile for `_execute_backup_profile`. Each job is a pair of callables: the first captures
 * only the engine pointer and takes its paths as arguments, the second gets the result and updates
 * panes, status line and history. Row numbers index the window's `_local_entries` and
 * `_remote_items`, so those lists must keep the order of the tables.
 */
#include "app/explorer/explorer_transfers.h"

#include "app/explorer/explorer_page.h"
#include "app/explorer/explorer_rows_p.h"
#include "app/explorer/local_pane.h"
#include "app/explorer/remote_pane.h"
#include "app/window/roz_edere_zerodo.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/onedrive_engine.h"
#include "cloud_engine/records/backup_profile.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>

namespace vev {

namespace {

const QString kSignInText = QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın.");

}  // namespace

// The page is the QObject parent and so deletes this object; both references are only borrowed and
// must outlive it.
ExplorerTransfers::ExplorerTransfers(RozEdereZerodo& window, ExplorerPage& page)
    : QObject(&page), window_(window), page_(page)
{
    setObjectName(QStringLiteral("explorer_transfers"));
}

bool ExplorerTransfers::signed_in_or_warn(const QString& text)
{
    if (window_.engine->is_authenticated())
        return true;
    explorer::show_plain_warning(&window_, QStringLiteral("Bağlantı Gerekli"), text);
    // Row 4 depends on the order of the entries in the window's `nav_list`, so moving entries
    // there means changing this number too.
    window_.nav_list->setCurrentRow(4);
    return false;
}

void ExplorerTransfers::_on_upload_selected_local()
{
    const int row = explorer::accepted_current_row(*page_.local_pane->tbl_local,
                                                   window_._local_entries.size());
    // A negative row means there is no usable current row; any other value goes straight into
    // `at()` on the list whose size was passed in.
    if (row < 0) {
        explorer::show_plain_information(
            &window_, QStringLiteral("Bilgi"),
            QStringLiteral("Lütfen sol panelden (Bilgisayarım) yüklenecek dosya veya klasörü seçin."));
        return;
    }
    _upload_specific_local_path(window_._local_entries.at(row), window_.current_remote_dir);
}

void ExplorerTransfers::_upload_specific_local_path(const QString& local_p, const QString& remote_dest)
{
    // The gate sits here rather than in the caller above, so the local pane's backup action, which
    // passes its own destination, goes through it as well.
    if (!signed_in_or_warn(kSignInText))
        return;
    OneDriveEngine* engine = window_.engine.get();
    // The two trailing arguments line up with the first two parameters of the job, so changing one
    // side means changing the other. The engine stays owned by the window and is only borrowed by
    // the job.
    window_._run_async(
        [engine](const QString& local, const QString& remote, const ProgressCallback& progress_cb) {
            return engine->upload_path(local, remote, progress_cb);
        },
        [this](MessageResult res) {
            const bool ok = res.ok();
            const QString msg = ok ? res.value() : res.error();
            // The folder is read when the upload ends, so this is the one shown at that moment,
            // which need not be `remote_dest`.
            page_.remote_pane->relist_after_action(window_.current_remote_dir, explorer::result_line(ok, msg));
            window_._refresh_transfer_history_table();
            if (!ok)
                explorer::show_plain_warning(&window_, QStringLiteral("Yükleme Hatası"), msg);
        },
        QLatin1Char('\'') + explorer::last_path_component(local_p) + QStringLiteral("' OneDrive '") + remote_dest +
            QStringLiteral("' konumuna yükleniyor..."),
        AsyncOptions(this, true), local_p, remote_dest);
}

void ExplorerTransfers::_on_download_selected_remote()
{
    const int row = explorer::accepted_current_row(*page_.remote_pane->tbl_remote,
                                                   qsizetype(window_._remote_items.size()));
    if (row < 0) {
        explorer::show_plain_information(
            &window_, QStringLiteral("Bilgi"),
            QStringLiteral("Lütfen sağ panelden (OneDrive) indirilecek dosya veya klasörü seçin."));
        return;
    }
    // Copies the item out of the window's list, so a listing that replaces the list later does not
    // touch the one being downloaded.
    const CloudItem it = window_._remote_items.at(std::size_t(row));
    _download_specific_remote_item(it, window_.current_local_dir);
}

void ExplorerTransfers::_download_remote_to_custom_dir(const CloudItem& it)
{
    const QString chosen = QFileDialog::getExistingDirectory(&window_, QStringLiteral("İndirilecek Yerel Klasörü Seçin"),
                                                             window_.current_local_dir);
    // A cancelled dialog returns an empty string, and nothing is started.
    if (chosen.isEmpty())
        return;
    _download_specific_remote_item(it, chosen);
}

void ExplorerTransfers::_download_specific_remote_item(const CloudItem& it, const QString& dest_dir)
{
    OneDriveEngine* engine = window_.engine.get();
    window_._run_async(
        [engine](const CloudItem& item, const QString& dest, const ProgressCallback& progress_cb) {
            return engine->download_item(item, dest, progress_cb);
        },
        [this](MessageResult res) {
            const bool ok = res.ok();
            const QString msg = ok ? res.value() : res.error();
            // A download leaves the OneDrive folder as it was, so the status line is set directly
            // here instead of through a relisting of the remote pane.
            window_.lbl_status->setText(explorer::result_line(ok, msg));
            window_._refresh_local_files();
            window_._refresh_transfer_history_table();
            if (!ok)
                explorer::show_plain_warning(&window_, QStringLiteral("İndirme Hatası"), msg);
        },
        QLatin1Char('\'') + it.name + QStringLiteral("' bilgisayara indiriliyor..."), AsyncOptions(this, true), it,
        dest_dir);
}

void ExplorerTransfers::_on_quick_sync_current_folders()
{
    if (!signed_in_or_warn(kSignInText))
        return;
    // The profile exists only for this call and is built from the two folders shown right now,
    // with a fixed id, so each quick sync uses the same one. Fields not set here keep the defaults
    // of `BackupProfile`.
    BackupProfile prof;
    prof.id = QStringLiteral("quick_sync");
    prof.name = QStringLiteral("Hızlı Eşitleme (") + explorer::last_path_component(window_.current_local_dir) +
                QStringLiteral(" <-> ") + window_.current_remote_dir + QLatin1Char(')');
    prof.local_dir = window_.current_local_dir;
    prof.remote_dir = window_.current_remote_dir;
    prof.direction = QStringLiteral("two_way");
    prof.only_media = false;
    window_._execute_backup_profile(prof);
}

QStringList ExplorerTransfers::drop_list(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // `exists` follows links, so a link whose target is gone is dropped from the batch as
        // well.
        if (QFileInfo::exists(path))
            paths << path;
    }
    return paths;
}

void ExplorerTransfers::_on_window_drop(QDropEvent* event)
{
    // The drop is never accepted: a file manager that sees a move accepted would delete the originals.
    const QMimeData* data = event->mimeData();
    if (!data)
        return;
    const QStringList paths = drop_list(data->urls());
    // Tested before the sign-in gate, so dropping only web links does nothing at all instead of
    // asking for an account.
    if (paths.isEmpty())
        return;
    if (!signed_in_or_warn(QStringLiteral("Sürüklenen dosyaları yüklemek için önce OneDrive hesabınızı bağlayın.")))
        return;
    // This copy fixes the destination at the moment of the drop. The upload, the status text and
    // the later relisting all use it, even if the user has opened another OneDrive folder
    // meanwhile.
    const QString remote_dir = window_.current_remote_dir;
    OneDriveEngine* engine = window_.engine.get();
    window_._run_async(
        [engine](const QStringList& batch, const QString& dest, const ProgressCallback& progress_cb) {
            return _upload_batch(*engine, batch, dest, progress_cb);
        },
        [this, remote_dir](MessageResult res) {
            page_.remote_pane->relist_after_action(
                remote_dir, (res.ok() ? QStringLiteral("✓ ") : QStringLiteral("⚠ ")) + (res.ok() ? res.value() : res.error()));
            window_._refresh_transfer_history_table();
        },
        QStringLiteral("Sürüklenen ") + format_integer_q(qint64(paths.size())) + QStringLiteral(" öğe OneDrive '") +
            remote_dir + QStringLiteral("' klasörüne yükleniyor..."),
        AsyncOptions(this, true), paths, remote_dir);
}

MessageResult ExplorerTransfers::_upload_batch(OneDriveEngine& engine, const QStringList& paths,
                                               const QString& remote_dir, const ProgressCallback& progress_cb)
{
    qint64 ok_count = 0;
    qint64 err_count = 0;
    // With an empty list the loop body never runs, so there is no division by zero; the result is
    // then a failure, because no item succeeded.
    const qint64 total = paths.size();
    qint64 index = 0;
    for (const QString& path : paths) {
        ++index;
        if (progress_cb) {
            // Divide first, then scale: the 29th of 50 is 57, as the double division gives it.
            const int pct = int(double(index) / double(total) * 100.0);
            // The step is sent before the item's own upload: with 4 paths the values are 25, 50,
            // 75 and 100, and 100 appears while the fourth is still to be sent.
            progress_cb(pct, QStringLiteral("Sürükle-Bırak yükleniyor (") + format_integer_q(index) +
                                 QLatin1Char('/') + format_integer_q(total) + QStringLiteral("): ") +
                                 explorer::last_path_component(path));
        }
        // No progress callback is passed on, so the percentage moves per dropped item and not
        // within one. A failed item is counted and the loop goes on with the next.
        if (engine.upload_path(path, remote_dir).ok())
            ++ok_count;
        else
            ++err_count;
    }
    const QString summary = QStringLiteral("Sürükle-Bırak tamamlandı: ") + format_integer_q(ok_count) +
                            QStringLiteral(" öğe OneDrive '") + remote_dir + QStringLiteral("' konumuna yüklendi (") +
                            format_integer_q(err_count) + QStringLiteral(" hata).");
    // One uploaded item is enough for success: 3 paths with 1 failure give a success whose text
    // reports 2 items and 1 error. Only a batch without a single upload is a failure, with the
    // same summary as its error text.
    return ok_count > 0 ? MessageResult::success(summary) : MessageResult::failure(summary);
}

}  // namespace vev
