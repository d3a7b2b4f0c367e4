/*
 * Lists files and uploads single files through the Google Drive web API. Both methods build a
 * request and hand it to exchange, which adds the token and follows redirects itself. Network
 * errors and unsuccessful statuses come back as failure results, while an unreadable local file or
 * a listing of the wrong shape throws TargetClientError, so callers have to deal with both.
 */
#include "bridge_engine/clients/gdrive/gdrive_client.h"

#include "bridge_engine/clients/client_error.h"
#include "bridge_engine/clients/gdrive/gdrive_answers.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/net/http_client.h"
#include "cloud_engine/net/url_codec.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace vev {

namespace {

constexpr int MAX_REDIRECTS = 10;

// Blanks or a line end around a pasted token would spoil the Authorization header, so they are cut
// off.
std::string bearer_token(const MultiCloudTarget& target)
{
    return target.secret_or_token.trimmed().toStdString();
}

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// "HTTP 401 Unauthorized": the status only, never the answer's body.
QString status_text(const HttpResponse& response)
{
    QString text = QStringLiteral("HTTP ") + QString::number(response.status);
    if (!response.reason.empty())
        text += QLatin1Char(' ') + QString::fromUtf8(response.reason.c_str()).trimmed();
    return text;
}

}  // namespace

HttpResult GdriveClient::exchange(HttpRequest request, const std::string& token) const
{
    const std::string origin = GDRIVE_ROOT().toStdString();
    // Redirects are followed by the loop below, because the target of each hop has to be compared
    // with the API's origin before the token is attached.
    request.follow_redirects = false;
    for (int hop = 0;; ++hop) {
        // The token goes only into this copy. request never holds it, so a hop to another origin
        // is sent without it.
        HttpRequest sent = request;
        if (same_origin(sent.url, origin))
            sent.headers.insert(sent.headers.begin(), {"Authorization", "Bearer " + token});
        HttpResult result = HttpClient::perform(sent);
        // At most ten redirects are followed, which makes eleven requests (hop 0 to 10); the last
        // answer is returned even if it redirects again.
        if (!result.ok() || !is_redirect(result.response.status) || hop == MAX_REDIRECTS)
            return result;
        const auto location = result.response.headers.value("Location");
        // Without a Location there is nowhere to go, so the redirect itself is returned to the
        // caller.
        if (!location)
            return result;
        // A relative Location such as "/files/x" keeps the scheme and host of the URL just
        // requested.
        const QUrl next = QUrl(QString::fromStdString(request.url)).resolved(QUrl(QString::fromStdString(*location)));
        request.url = next.toString(QUrl::FullyEncoded).toStdString();
        // As browsers do: 303, and 301/302 after a POST, go on as a GET without the body.
        const long status = result.response.status;
        // A 307 or 308 does not enter this branch, so an upload is repeated at the new address
        // with its method and whole body.
        if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body.reset();
            request.body_file.reset();
            request.body_prefix.clear();
            request.body_suffix.clear();
            // The headers go as well, since an upload's Content-Type and Content-Length describe
            // the body just dropped.
            request.headers.clear();
        }
    }
}

TargetListing GdriveClient::list(const MultiCloudTarget& target) const
{
    const std::string token = bearer_token(target);
    if (token.empty())
        return TargetListing::failure(QStringLiteral("Google Drive erişim anahtarı (Bearer Token) boş."));

    HttpRequest request;
    request.method = "GET";
    // The fields list matches the members gdrive_listing_entries reads. Drive sends only what is
    // named here, so a member newly read there has to be added to this list too.
    request.url = GDRIVE_ROOT().toStdString() + "/drive/v3/files?q=" + percent_encode("trashed = false", "/") +
                  "&pageSize=100&fields=files(id,name,mimeType,size,modifiedTime)";
    request.timeout_sec = LISTING_TIMEOUT_SEC;
    const HttpResult result = exchange(std::move(request), token);
    if (!result.ok())
        return TargetListing::failure(QStringLiteral("Google Drive Bağlantı Hatası: ") + QString::fromStdString(result.error.text));
    if (!result.response.success())
        return TargetListing::failure(QStringLiteral("Google Drive API Hatası (") + QString::number(result.response.status) +
                                      QStringLiteral("): Token süresi dolmuş veya geçersiz."));
    QString parse_error;
    // Text that is not valid JSON becomes a failure result; valid JSON of the wrong shape throws
    // in gdrive_listing_entries instead.
    const auto answer = parse_json_strict(result.response.body, &parse_error);
    if (!answer)
        return TargetListing::failure(QStringLiteral("Google Drive Bağlantı Hatası: ") + parse_error);
    return TargetListing::success(gdrive_listing_entries(*answer));
}

MessageResult GdriveClient::upload(const MultiCloudTarget& target, const QString& local_file) const
{
    const std::string token = bearer_token(target);
    const QFileInfo info(local_file);
    const QString name = info.fileName();
    {
        // Opened only to test that the file can be read before anything is sent; the block closes
        // it again, and the request names the file by path.
        QFile probe(local_file);
        if (!info.isFile() || !probe.open(QIODevice::ReadOnly))
            throw TargetClientError("Yerel dosya okunamadı: " + name.toStdString());
    }
    const GdriveMultipartFrame frame = gdrive_multipart_frame(name, gdrive_media_type(name));
    // Measured once and used for both Content-Length and the file region, so that the two agree.
    const auto file_size = static_cast<std::uint64_t>(std::max<qint64>(info.size(), 0));

    HttpRequest request;
    request.method = "POST";
    request.url = GDRIVE_ROOT().toStdString() + "/upload/drive/v3/files?uploadType=multipart";
    // Content-Length has to cover prefix, file and suffix together, not the file alone, and the
    // boundary must be the one the frame was built with.
    request.headers = {{"Content-Type", std::string("multipart/related; boundary=") + GDRIVE_BOUNDARY},
                       {"Content-Length", format_unsigned(frame.prefix.size() + file_size + frame.suffix.size())}};
    request.body_file = FileRegion{local_file, 0, file_size};
    request.body_prefix = frame.prefix;
    request.body_suffix = frame.suffix;
    request.timeout_sec = UPLOAD_TIMEOUT_SEC;
    // A success answer's body is not read; keep at most a little of it.
    request.max_body_bytes = 1u << 20;
    // Accepts every piece of the answer without storing it.
    request.body_sink = [](const char*, std::size_t) { return true; };

    const HttpResult result = exchange(std::move(request), token);
    if (!result.ok())
        return MessageResult::failure(QStringLiteral("Google Drive yükleme hatası: ") + QString::fromStdString(result.error.text));
    if (!result.response.success())
        return MessageResult::failure(QStringLiteral("Google Drive yükleme hatası: ") + status_text(result.response));
    return MessageResult::success(QLatin1Char('\'') + name + QStringLiteral("' Google Drive'a yüklendi."));
}

}  // namespace vev
