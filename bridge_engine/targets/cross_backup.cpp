#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

#include "cloud_engine/backup/backup_run_report.h"
#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/drive/local_name.h"
#include "cloud_engine/onedrive_engine.h"
#include "cloud_engine/upload/remote_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace vev {

namespace {

const QString ONEDRIVE_TO_TARGET = QStringLiteral("onedrive_to_target");

QString without_leading_slashes(QString text)
{
    while (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    return text;
}

// The folder one remote file passes through; removed with its contents when the step ends, also
// when an error ends the run.
std::unique_ptr<QTemporaryDir> make_step_folder()
{
    auto dir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("vev-cross-XXXXXX")));
    if (!dir->isValid())
        throw LocalIoError("Geçici klasör oluşturulamadı: " + dir->errorString().toStdString());
    return dir;
}

bool is_webdav(const QString& provider)
{
    return provider == QLatin1String("yandex_disk") || provider == QLatin1String("webdav");
}

// Copied files and failures of one run; a run that failed some files is partial, one that copied
// nothing and failed something is a failure.
struct CrossCounts {
    int transferred = 0;
    int errors = 0;
    int total_files = 0;

    void add(bool ok) { ++(ok ? transferred : errors); }
    int total() const { return std::max(1, total_files); }
    QString status() const { return errors == 0 ? QStringLiteral("Başarılı") : QStringLiteral("Kısmi"); }
    MessageResult outcome(const QString& summary) const
    {
        if (transferred == 0 && errors > 0)
            return MessageResult::failure(summary);
        return MessageResult::success(summary);
    }
};

QString counts_text(const CrossCounts& counts)
{
    return QStringLiteral(" çapraz yedekleme tamamlandı: ") + format_integer_q(counts.transferred) +
           QStringLiteral(" dosya aktarıldı (") + format_integer_q(counts.errors) + QStringLiteral(" hata).");
}

QString progress_text(const QString& route, const QString& name, int idx, int total)
{
    return route + QStringLiteral(": '") + name + QStringLiteral("' aktarılıyor (") + format_integer_q(idx) +
           QLatin1Char('/') + format_integer_q(total) + QStringLiteral(")...");
}

// The name's part after its last "/", when it may be a file inside a local folder.
QString final_local_component(const QString& name)
{
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    return is_safe_local_name(last) ? last : QString();
}

}  // namespace

MessageResult MultiCloudBridgeEngine::run_cross_backup(const MultiCloudTarget& target, const QString& onedrive_folder,
                                                       const QString& target_subfolder, const QString& direction,
                                                       const ProgressCallback& progress_cb)
{
    if (!onedrive.is_authenticated())
        return MessageResult::failure(QStringLiteral("Önce Microsoft OneDrive hesabınızı bağlamanız gerekiyor."));
    CrossCounts counts;
    const QString& provider = target.provider;

    if (direction == ONEDRIVE_TO_TARGET) {
        const Result<std::vector<CloudItem>> listing = onedrive.list_folder(onedrive_folder);
        if (!listing.ok())
            return MessageResult::failure(QStringLiteral("OneDrive klasörü okunamadı: ") + listing.error());
        std::vector<CloudItem> files;
        for (const CloudItem& item : listing.value())
            if (!item.is_folder)
                files.push_back(item);
        counts.total_files = static_cast<int>(files.size());
        const QString route = QStringLiteral("OneDrive ➔ ") + target.name;
        int idx = 0;
        for (const CloudItem& item : files) {
            ++idx;
            if (progress_cb)
                progress_cb(backup_percent(static_cast<std::size_t>(idx), static_cast<std::size_t>(counts.total())),
                            progress_text(route, item.name, idx, counts.total()));
            if (provider == QLatin1String("usb_disk")) {
                const QString rest = without_leading_slashes(target_subfolder);
                const QString dest_dir = rest.isEmpty() ? target.host_or_path : QDir(target.host_or_path).filePath(rest);
                if (!QDir().mkpath(dest_dir))
                    throw LocalIoError("Hedef klasör oluşturulamadı: " + QDir::toNativeSeparators(dest_dir).toStdString());
                counts.add(onedrive.download_item(item, dest_dir).ok());
                continue;
            }
            if (!is_safe_local_name(item.name)) {
                counts.add(false);
                continue;
            }
            const auto step = make_step_folder();
            if (!onedrive.download_item(item, step->path()).ok()) {
                counts.add(false);
                continue;
            }
            const QString local_tmp = QDir(step->path()).filePath(item.name);
            if (!QFileInfo(local_tmp).isFile()) {
                counts.add(false);
                continue;
            }
            bool ok_up = false;
            if (is_webdav(provider))
                ok_up = _webdav_upload_file(target, local_tmp, target_subfolder).ok();
            else if (provider == QLatin1String("ftp"))
                ok_up = _ftp_upload_file(target, local_tmp, target_subfolder).ok();
            else if (provider == QLatin1String("google_drive"))
                ok_up = _gdrive_upload_file(target, local_tmp).ok();
            counts.add(ok_up);
        }
        const QString summary = QStringLiteral("OneDrive ('") + onedrive_folder + QStringLiteral("') ➔ ") + target.name +
                                counts_text(counts);
        OneDriveEngine::_append_transfer_history(QStringLiteral("⇄ Çapraz Yedek"), route,
                                                 format_integer_q(counts.transferred) + QStringLiteral(" dosya"),
                                                 counts.status(), summary);
        return counts.outcome(summary);
    }

    const TargetListing listing = list_target_directory(target, target_subfolder);
    if (!listing.ok())
        return MessageResult::failure(QStringLiteral("Hedef klasör okunamadı: ") + listing.error());
    std::vector<TargetFileItem> files;
    for (const TargetFileItem& entry : listing.value())
        if (!entry.is_folder)
            files.push_back(entry);
    counts.total_files = static_cast<int>(files.size());

    // The OneDrive folder chain, each level looked up before it is made, once per run.
    QString parent = QStringLiteral("/");
    for (const QString& part : onedrive_folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString path = (parent == QLatin1String("/") ? QString() : parent) + QLatin1Char('/') + part;
        ensure_remote_folder(onedrive, parent, path, part);
        parent = path;
    }

    const QString route = target.name + QStringLiteral(" ➔ OneDrive");
    int idx = 0;
    for (const TargetFileItem& entry : files) {
        ++idx;
        if (progress_cb)
            progress_cb(backup_percent(static_cast<std::size_t>(idx), static_cast<std::size_t>(counts.total())),
                        progress_text(route, entry.name, idx, counts.total()));
        if (provider == QLatin1String("usb_disk")) {
            const QString src_file = QDir(target.host_or_path).filePath(without_leading_slashes(entry.path));
            if (!QFileInfo::exists(src_file))
                continue;
            counts.add(onedrive.upload_path(src_file, onedrive_folder).ok());
            continue;
        }
        const auto step = make_step_folder();
        const QString local_name = final_local_component(entry.name);
        if (local_name.isEmpty()) {
            counts.add(false);
            continue;
        }
        const QString local_tmp = QDir(step->path()).filePath(local_name);
        bool ok_dl = false;
        if (is_webdav(provider))
            ok_dl = _webdav_download_file(target, entry.path, local_tmp).ok();
        else if (provider == QLatin1String("ftp"))
            ok_dl = _ftp_download_file(target, entry.path, local_tmp).ok();
        if (ok_dl && QFileInfo(local_tmp).isFile())
            counts.add(onedrive.upload_path(local_tmp, onedrive_folder).ok());
        else
            counts.add(false);
    }
    const QString summary = target.name + QStringLiteral(" ➔ OneDrive ('") + onedrive_folder + QStringLiteral("')") +
                            counts_text(counts);
    OneDriveEngine::_append_transfer_history(QStringLiteral("⇄ Çapraz Yedek"), route,
                                             format_integer_q(counts.transferred) + QStringLiteral(" dosya"),
                                             counts.status(), summary);
    return counts.outcome(summary);
}

}  // namespace vev
