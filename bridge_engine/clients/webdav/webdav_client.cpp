/*
 * Speaks WebDAV for one target: lists a folder, uploads a local file and downloads a remote one.
 * Each operation builds its URL from base_ and an encoded path, takes the login from headers() and
 * goes through send(). The listing, the PUT and the GET look at the transport error before the
 * HTTP status, since a status means little when the exchange broke off. Downloaded bytes go to a
 * DownloadPart, which is committed as the last step.
 */
#include "bridge_engine/clients/webdav/webdav_client.h"

#include "bridge_engine/clients/download_part.h"
#include "bridge_engine/clients/client_error.h"
#include "bridge_engine/clients/target_path.h"
#include "bridge_engine/clients/webdav/propfind_parser.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/net/http_client.h"
#include "cloud_engine/net/url_codec.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <charconv>

namespace vev {

namespace {

// Seconds for one request, not for one operation: an upload into a folder gives 12 to MKCOL and
// then 60 to PUT.
constexpr int kListTimeoutSec = 20;
constexpr int kFolderTimeoutSec = 12;
constexpr int kTransferTimeoutSec = 60;

QString quoted(const QString& name) { return QLatin1Char('\'') + name + QLatin1Char('\''); }

QString status_text(const HttpResponse& response)
{
    QString text = QStringLiteral("HTTP ") + format_integer_q(response.status);
    if (!response.reason.empty())
        text += QLatin1Char(' ') + QString::fromStdString(response.reason);
    return text;
}

QString error_text(const HttpError& error) { return QString::fromStdString(error.text); }

QString local_name(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

QString webdav_clean_folder(const QString& remote_path) { return target_folder_path(remote_path); }

// The second argument exempts the separators from encoding: "/a b/c" becomes "/a%20b/c".
std::string encode_target_path(const QString& path) { return percent_encode(path.toStdString(), "/"); }

// `target` is held by reference and must outlive the client. base_ is worked out once here,
// whereas the login is read again for each request.
WebdavClient::WebdavClient(const MultiCloudTarget& target) : target_(target), base_(base_url(target).toStdString())
{
}

QString WebdavClient::base_url(const MultiCloudTarget& target)
{
    // host_or_path plays no part for this provider.
    if (target.provider == QLatin1String("yandex_disk"))
        return YANDEX_ROOT();
    QString base = target.host_or_path;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

TargetHeaders WebdavClient::headers(const MultiCloudTarget& target, const TargetHeaders& extra)
{
    // The pair is turned into UTF-8 before Base64: user "a" with secret "b" gives "a:b", sent as
    // "YTpi".
    const QByteArray pair = (target.username + QLatin1Char(':') + target.secret_or_token).toUtf8();
    TargetHeaders map{{"Authorization", "Basic " + pair.toBase64().toStdString()}};
    for (const auto& entry : extra) {
        // Names are compared case-sensitively, so an extra "authorization" would be added next to
        // the first entry instead of replacing it.
        auto same = std::find_if(map.begin(), map.end(), [&entry](const auto& have) { return have.first == entry.first; });
        if (same != map.end())
            same->second = entry.second;
        else
            map.push_back(entry);
    }
    return map;
}

HttpResult WebdavClient::send(HttpRequest& request) const
{
    request.protocols = "https,http";
    HttpResult result = HttpClient::perform(request);
    // Other kinds of error stay in the result, so each caller can word them with its own prefix.
    if (result.error.kind == HttpErrorKind::invalid_request)
        throw TargetClientError("WebDAV isteği oluşturulamadı: " + result.error.text);
    return result;
}

TargetListing WebdavClient::list(const QString& remote_path) const
{
    const QString clean = webdav_clean_folder(remote_path);
    HttpRequest request;
    request.method = "PROPFIND";
    request.url = base_ + encode_target_path(clean);
    // Depth 1 asks for the folder and its direct members; the folder's own response is the one the
    // parser skips.
    request.headers = headers(target_, {{"Depth", "1"}});
    request.timeout_sec = kListTimeoutSec;
    // The listing comes from the requested address itself or not at all.
    request.follow_redirects = false;
    const HttpResult result = send(request);
    if (!result.ok())
        return TargetListing::failure(QStringLiteral("WebDAV Bağlantı Hatası: ") + error_text(result.error));
    if (!result.response.success())
        return TargetListing::failure(QStringLiteral("WebDAV HTTP Hatası (") + format_integer_q(result.response.status) +
                                      QStringLiteral("): Kullanıcı adı veya uygulama şifresini kontrol edin."));
    // A malformed body makes the parser throw, and that passes through to the caller of list()
    // instead of becoming a failure listing.
    return TargetListing::success(parse_propfind_listing(QByteArray::fromStdString(result.response.body), clean));
}

MessageResult WebdavClient::upload(const QString& local_file, const QString& remote_dir) const
{
    // Empty for the root: then no folder request, and the file goes to base + "/" + name.
    const QString folder = target_folder_path(remote_dir);
    // The root becomes empty so that the PUT address has no double slash. For "/a b/" and x.txt
    // the file goes to base_ + "/a%20b/x.txt".
    const std::string clean_dir = folder == QLatin1String("/") ? std::string() : encode_target_path(folder);
    if (!clean_dir.empty()) {
        // One level at most; an existing folder answers with an error status, which changes nothing.
        HttpRequest folder;
        folder.method = "MKCOL";
        folder.url = base_ + clean_dir;
        folder.headers = headers(target_);
        folder.timeout_sec = kFolderTimeoutSec;
        // The result is dropped, but send() can still throw here, which ends the upload before the
        // PUT.
        send(folder);
    }
    const QString name = local_name(local_file);
    const QFileInfo info(local_file);
    if (!info.isFile() || !info.isReadable())
        throw TargetClientError("Yerel dosya okunamadı: " + QDir::toNativeSeparators(local_file).toStdString());
    // Measured once before sending, this size serves as the declared length, as the length of the
    // region read and as the figure for the check afterwards.
    const std::uint64_t size = std::uint64_t(info.size());

    HttpRequest put;
    put.method = "PUT";
    put.url = base_ + clean_dir + "/" + encode_target_path(name);
    put.headers = headers(target_, {{"Content-Length", format_unsigned(size)}});
    put.body_file = FileRegion{local_file, 0, size};
    put.timeout_sec = kTransferTimeoutSec;
    const HttpResult result = send(put);
    const QString prefix = QStringLiteral("WebDAV yükleme hatası: ");
    if (!result.ok())
        return MessageResult::failure(prefix + error_text(result.error));
    if (!result.response.success())
        return MessageResult::failure(prefix + status_text(result.response));
    // A file that changed while it was sent is not on the target as it is now.
    if (QFileInfo(local_file).size() != qint64(size))
        return MessageResult::failure(prefix + QStringLiteral("dosya gönderilirken değişti."));
    return MessageResult::success(quoted(name) + QStringLiteral(" WebDAV/Yandex hedefine yüklendi."));
}

MessageResult WebdavClient::download(const QString& remote_file_path, const QString& local_dest) const
{
    const QString prefix = QStringLiteral("WebDAV indirme hatası: ");
    QString tail = remote_file_path;
    // Leading slashes are cut and one is put back below, so "a/b" and "//a/b" both ask for base_ +
    // "/a/b".
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    HttpRequest request;
    request.method = "GET";
    request.url = base_ + encode_target_path(QLatin1Char('/') + tail);
    request.headers = headers(target_);
    request.timeout_sec = kTransferTimeoutSec;
    request.follow_redirects = true;
    // Checked before the part is set up and before any request goes out.
    if (!DownloadPart::acceptable_destination(local_dest))
        return MessageResult::failure(prefix + quoted(local_name(local_dest)) +
                                      QStringLiteral(" yerel dosya adı olarak kullanılamaz."));

    DownloadPart part(local_dest);
    QString local_failure;
    // A part of the file where the whole was asked for is no download.
    request.on_success_headers = [&part](const HttpResponse& response) {
        if (response.status == 206)
            return false;
        if (const auto length = response.headers.value("Content-Length")) {
            std::uint64_t bytes = 0;
            const char* end = length->data() + length->size();
            // The length counts only when the whole value is a number that fits: "12x" sets no
            // expectation, and the download goes on without one.
            if (const auto [at, ec] = std::from_chars(length->data(), end, bytes); ec == std::errc() && at == end)
                part.expect_size(bytes);
        }
        return true;
    };
    request.body_sink = [&part, &local_failure](const char* data, std::size_t size) {
        // The exception ends here: its text is kept for the message after send(), and false stops
        // the transfer.
        try {
            part.write(data, size);
            return true;
        } catch (const TargetClientError& error) {
            local_failure = QString::fromStdString(error.what());
            return false;
        }
    };
    const HttpResult result = send(request);
    // Must come before the test for `aborted`: a failed write also stops the transfer by returning
    // false, and would otherwise be reported as a 206 answer.
    if (!local_failure.isEmpty())
        return MessageResult::failure(prefix + local_failure);
    if (!result.ok()) {
        if (result.error.kind == HttpErrorKind::aborted)
            return MessageResult::failure(prefix + QStringLiteral("sunucu dosyanın yalnızca bir kısmını gönderdi (206)."));
        return MessageResult::failure(prefix + error_text(result.error));
    }
    if (!result.response.success())
        return MessageResult::failure(prefix + status_text(result.response));
    // Reached only when the transfer ended without error and with a success status; a failure in
    // commit() becomes a message like the others.
    try {
        part.commit();
    } catch (const TargetClientError& error) {
        return MessageResult::failure(prefix + QString::fromStdString(error.what()));
    }
    return MessageResult::success(quoted(local_name(local_dest)) + QStringLiteral(" indirildi."));
}

}  // namespace vev
