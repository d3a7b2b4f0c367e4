#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

#include "bridge_engine/targets/disk_folder_listing.h"

#include <exception>

namespace vev {

namespace {

TargetListing dispatch(MultiCloudBridgeEngine& engine, const MultiCloudTarget& target, const QString& remote_path)
{
    const QString& p = target.provider;
    if (p == QLatin1String("usb_disk"))
        return list_disk_folder(target.host_or_path, remote_path);
    // Until each protocol client lands, its method answers (false, text) and that pair passes through.
    if (p == QLatin1String("yandex_disk") || p == QLatin1String("webdav"))
        return engine._webdav_list(target, remote_path);
    if (p == QLatin1String("ftp"))
        return engine._ftp_list(target, remote_path);
    if (p == QLatin1String("sftp"))
        return engine._sftp_list(target, remote_path);
    if (p == QLatin1String("google_drive"))
        return engine._gdrive_list(target, remote_path);
    return TargetListing::failure(QStringLiteral("Bilinmeyen sağlayıcı: ") + p);
}

}  // namespace

TargetListing MultiCloudBridgeEngine::list_target_directory(const MultiCloudTarget& target, const QString& remote_path)
{
    QString cause;
    try {
        TargetListing listing = dispatch(*this, target, remote_path);
        if (listing.ok())
            return listing;
        // A client's own text is passed on, but never with the target's password in it.
        return TargetListing::failure(without_target_secret(listing.error(), target));
    } catch (const std::exception& e) {
        cause = QString::fromUtf8(e.what());
    } catch (...) {
        cause = QStringLiteral("bilinmeyen hata");
    }
    return TargetListing::failure(QStringLiteral("Hedef listeleme hatası: ") + without_target_secret(cause, target));
}

}  // namespace vev
