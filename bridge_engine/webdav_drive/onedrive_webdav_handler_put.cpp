#include "bridge_engine/webdav_drive/onedrive_webdav_handler.h"

#include "bridge_engine/webdav_drive/dav_exchange.h"
#include "bridge_engine/webdav_drive/dav_exchange_p.h"
#include "bridge_engine/webdav_drive/dav_request_path.h"
#include "cloud_engine/onedrive_engine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vev {

// The body streams into a file of the item's name in a folder of its own, which the engine then
// uploads; only a body read to its end is uploaded. The folder goes before the answer, whatever
// happened.
void OneDriveWebDAVHandler::do_PUT()
{
    const QString clean_path = dav_clean_path(exchange_.path());
    const DavParentSplit split = dav_split_parent(clean_path);
    if (!dav_is_plain_name(split.name)) {
        exchange_.send_error(400);
        return;
    }
    const DavServerLimits& limits = exchange_.impl().limits;
    if (const auto length = exchange_.announced_length(); length && *length > limits.max_put_bytes) {
        exchange_.send_error(413);
        return;
    }

    bool uploaded = false;
    {
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vev-dav-put-XXXXXX"));
        if (!folder.isValid()) {
            send_status_only(500);
            return;
        }
        const QString local = folder.filePath(split.name);
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            send_status_only(500);
            return;
        }
        bool write_failed = false;
        const DavExchange::BodyEnd end = exchange_.read_body(
            [&](const char* data, std::size_t size) {
                write_failed = file.write(data, qint64(size)) != qint64(size);
                return !write_failed;
            },
            limits.max_put_bytes);
        const bool flushed = file.flush();
        file.close();
        if (end == DavExchange::BodyEnd::too_large) {
            exchange_.send_error(413);
            return;
        }
        if (end != DavExchange::BodyEnd::complete) {
            // A cut body is never uploaded; a client that is still there hears why.
            if (write_failed || !flushed)
                send_status_only(500);
            else
                exchange_.send_error(400);
            return;
        }
        if (!flushed || file.error() != QFileDevice::NoError) {
            send_status_only(500);
            return;
        }
        uploaded = onedrive_ref.upload_path(local, split.parent).ok();
    }
    send_status_only(uploaded ? 201 : 500);
}

}  // namespace vev
