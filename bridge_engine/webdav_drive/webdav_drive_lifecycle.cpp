// Start and stop of the local WebDAV drive, on the GUI thread.
#include "bridge_engine/mount/local_mount_manager.h"

#include "bridge_engine/webdav_drive/dav_exchange.h"
#include "bridge_engine/webdav_drive/onedrive_webdav_handler.h"
#include "bridge_engine/webdav_drive/reusable_dav_server.h"
#include "cloud_engine/platform/detached_spawn.h"

namespace vev {

// Starting twice is harmless: the second call reports the port already in use by the running
// server. The fields are set only after bind has succeeded, so a failed start leaves the manager's
// state as it was.
MessageResult LocalMountManager::start_webdav_server()
{
    if (webdav_active && _webdav_httpd)
        return MessageResult::success(QStringLiteral("WebDAV Sanal Sürücü zaten çalışıyor: http://127.0.0.1:") +
                                      QString::number(_webdav_httpd->port()) + QLatin1Char('/'));
    OneDriveEngine& onedrive_ref = onedrive;
    // The handler keeps a reference to the engine, not to the manager, so the engine must outlive
    // the serving thread.
    auto server = std::make_shared<ReusableDAVServer>(
        [&onedrive_ref](DavExchange& exchange, const std::function<bool()>& stopping) {
            OneDriveWebDAVHandler(onedrive_ref, exchange, stopping).handle();
        },
        webdav_limits);
    if (const std::optional<std::string> failure = server->bind(webdav_port))
        return MessageResult::failure(QStringLiteral("WebDAV başlatılamadı: ") + QString::fromStdString(*failure));
    _webdav_httpd = server;
    webdav_active = true;
    _webdav_thread.start(server);

    // Taken from the server rather than from webdav_port, as the two differ when webdav_port is 0
    // and the system picks one.
    const QString port = QString::number(server->port());
    // Best effort: without gio (or a desktop to mount on) the drive still serves.
    spawn_detached(QStringLiteral("gio"), {QStringLiteral("mount"), QStringLiteral("dav://127.0.0.1:") + port + '/'},
                   SpawnStdin::inherited);
    return MessageResult::success(QStringLiteral("WebDAV Sanal Sürücü başlatıldı: dav://127.0.0.1:") + port +
                                  QStringLiteral("/ (veya http://127.0.0.1:") + port + QStringLiteral("/)"));
}

MessageResult LocalMountManager::stop_webdav_server()
{
    // The thread is finished before server_close, because the loop must not lose its acceptor
    // while using it. With no server the call still succeeds.
    if (_webdav_httpd) {
        _webdav_thread.finish();
        _webdav_httpd->server_close();
        _webdav_httpd.reset();
    }
    webdav_active = false;
    return MessageResult::success(QStringLiteral("WebDAV sanal sürücüsü kapatıldı."));
}

}  // namespace vev
