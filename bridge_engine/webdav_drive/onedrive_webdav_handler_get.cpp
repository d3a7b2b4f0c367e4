#include "bridge_engine/webdav_drive/onedrive_webdav_handler.h"

#include "bridge_engine/webdav_drive/dav_exchange.h"
#include "bridge_engine/webdav_drive/dav_relay.h"
#include "bridge_engine/webdav_drive/dav_request_path.h"
#include "cloud_engine/drive/remote_path.h"
#include "cloud_engine/net/http_client.h"
#include "cloud_engine/net/http_response.h"
#include "cloud_engine/onedrive_engine.h"

#include <QMimeDatabase>

#include <charconv>

namespace vev {

namespace {

const char* const kUserAgent = "Rer-Uduru/1.0";
// What may wait between OneDrive and the client: 4 blocks of 1 MiB.
constexpr std::size_t kRelayBlock = 1024 * 1024;
constexpr std::size_t kRelayDepth = 4;
// OneDrive's bytes are read in 64 KiB pieces: a piece is still in the core's cache when it is copied
// into the relay, and on a fast connection 512 KiB reads measured markedly slower.
constexpr std::size_t kReceivePiece = 64 * 1024;
const char* const kDownloadUrlKey = "@microsoft.graph.downloadUrl";

QString direction_download() { return QStringLiteral("↓ İndirme"); }

std::optional<std::uint64_t> decimal_length(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string content_type_of(const QString& name)
{
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return "application/octet-stream";
    return type.name().toStdString();
}

// The item's pre-authorised address, from the listing or from a look-up of its id.
QString download_link(OneDriveEngine& onedrive, const CloudItem& item)
{
    if (!item.download_url.isEmpty())
        return item.download_url;
    if (!is_safe_item_id(item.id))
        return QString();
    Result<OneDriveEngine::Json> answer =
        onedrive._graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive/items/") + item.id);
    if (!answer.ok() || !answer.value().is_object())
        return QString();
    const auto it = answer.value().find(kDownloadUrlKey);
    return it != answer.value().end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

void OneDriveWebDAVHandler::do_GET()
{
    const QString clean_path = dav_clean_path(exchange_.path());
    if (clean_path == QLatin1String("/")) {
        Result<std::vector<CloudItem>> root = list(QStringLiteral("/"));
        const QByteArray page = _index_page(root.ok() ? &root.value() : nullptr, exchange_.port());
        exchange_.send_response(200);
        exchange_.send_header("Content-Type", "text/html; charset=utf-8");
        exchange_.send_header("Content-Length", std::to_string(page.size()));
        exchange_.end_headers();
        exchange_.write(page.constData(), std::size_t(page.size()));
        return;
    }
    const DavParentSplit split = dav_split_parent(clean_path);
    Result<std::vector<CloudItem>> parent = list(split.parent);
    std::optional<CloudItem> target = parent.ok() ? _find_named(parent.value(), split.name) : std::nullopt;
    if (!target || target->is_folder) {
        send_status_only(404);
        return;
    }
    stream_file(*target, clean_path);
}

// OneDrive's bytes go to the client as they arrive, never whole in memory nor first on disk. The
// length is OneDrive's own; when the transfer ends short of it, the connection is cut so the client
// sees a failure and never a whole-looking file.
void OneDriveWebDAVHandler::stream_file(const CloudItem& item, const QString& clean_path)
{
    const QString size_text = item.size_human();
    const QString detail = QStringLiteral("WebDAV sürücüsü: ") + clean_path;
    const QString link = download_link(onedrive_ref, item);
    if (link.isEmpty()) {
        OneDriveEngine::_append_transfer_history(direction_download(), item.name, size_text, QStringLiteral("Hata"),
                                                 QStringLiteral("İndirme bağlantısı alınamadı."));
        send_status_only(500);
        return;
    }

    std::uint64_t expected = 0;
    std::uint64_t sent = 0;
    bool client_gone = false;
    std::optional<DavRelay> relay;
    HttpRequest request;
    request.method = "GET";
    request.url = link.toStdString();
    request.user_agent = kUserAgent;
    request.timeout_sec = OneDriveEngine::DOWNLOAD_TIMEOUT_SEC;
    request.follow_redirects = true;
    request.stream_piece_bytes = kReceivePiece;
    request.on_success_headers = [&](const HttpResponse& response) {
        if (response.status != 200)
            return false;  // a part of the file, or no file: nothing to pass on
        const std::optional<std::string> header = response.headers.value("Content-Length");
        std::optional<std::uint64_t> length = header ? decimal_length(*header) : std::nullopt;
        if (header && !length)
            return false;
        expected = length ? *length : std::uint64_t(item.size > 0 ? item.size : 0);
        exchange_.send_response(200);
        exchange_.send_header("Content-Type", content_type_of(item.name));
        exchange_.send_header("Content-Length", std::to_string(expected));
        try {
            exchange_.end_headers();
        } catch (const DavClientGone&) {
            client_gone = true;
            return false;
        }
        // The body goes out on a writer thread while this one keeps receiving.
        relay.emplace([this](const char* data, std::size_t size) { exchange_.write(data, size); }, kRelayBlock,
                      kRelayDepth);
        return true;
    };
    request.body_sink = [&](const char* data, std::size_t size) {
        if (size > expected - sent)
            return false;  // more than announced: cut, rather than send a length that lies
        if (!relay || !relay->push(data, size)) {
            client_gone = true;
            return false;
        }
        sent += size;
        return true;
    };
    request.progress = [this](const HttpProgress&) { return !stopping_(); };

    const HttpResult result = HttpClient::perform(request);
    const bool delivered = relay && relay->finish();
    if (relay && !delivered)
        client_gone = true;
    relay.reset();
    const bool whole = result.ok() && result.response.status == 200 && delivered && sent == expected;
    if (whole) {
        OneDriveEngine::_append_transfer_history(direction_download(), item.name, size_text,
                                                 QStringLiteral("Başarılı"), detail);
        return;
    }
    QString why;
    if (client_gone)
        why = QStringLiteral("İstemci bağlantıyı kapattı.");
    else if (!result.ok())
        why = QString::fromStdString(result.error.text);
    else if (result.response.status != 200)
        why = QStringLiteral("HTTP Hatası (") + QString::number(result.response.status) + QLatin1Char(')');
    else
        why = QStringLiteral("Eksik indirme.");
    OneDriveEngine::_append_transfer_history(direction_download(), item.name, size_text, QStringLiteral("Hata"), why);
    if (exchange_.response_started())
        exchange_.mark_broken();
    else
        send_status_only(500);
}

}  // namespace vev
