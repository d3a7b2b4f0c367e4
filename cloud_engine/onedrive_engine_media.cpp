// Media listing for the gallery, the thumbnail cache and opening items with local programs.
#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/drive/local_name.h"
#include "cloud_engine/drive/remote_path.h"
#include "cloud_engine/net/http_client.h"
#include "cloud_engine/platform/detached_spawn.h"
#include "cloud_engine/platform/open_path.h"
#include "cloud_engine/platform/fs_path.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <filesystem>

namespace vev {

namespace {

const char* const kUserAgent = "Rer-Uduru/1.0";
// A single member name, dots and "@" included, not a path into nested objects.
const char* const kDownloadUrlKey = "@microsoft.graph.downloadUrl";
// The item id is appended directly, so it has to pass is_safe_item_id first.
const char* const kItemsPrefix = "/me/drive/items/";

// Once this many items are gathered, list_media_items stops looking into root folders that have no
// usual media name.
constexpr int kMediaScanThreshold = 25;
// 8 MiB (8 * 1024 * 1024). The comparison is strict, so a photo of exactly this size is not
// fetched in place of a thumbnail.
constexpr qint64 kPhotoFallbackLimit = 8388608;
// A thumbnail (or a photo taken in its place) is never larger than the photo fallback allows.
constexpr std::size_t kThumbnailMaxBytes = 8388608;
constexpr qint64 kUsableCacheBytes = 100;
// 20 hex characters are 80 bits of the digest, which keeps file names short while making a clash
// between two items very unlikely.
constexpr int kCacheKeyChars = 20;

// These two texts are compared with CloudItem::category, so they must match what is stored there
// letter for letter.
QString photo_category() { return QStringLiteral("Fotoğraf"); }
QString video_category() { return QStringLiteral("Video"); }

// Expects a name already in lower case and compares it whole: "camera roll" matches, "camera roll
// 2" does not.
bool is_common_media_dir(const QString& lowered)
{
    static const std::array<QString, 8> names = {
        QStringLiteral("pictures"),    QStringLiteral("resimler"),       QStringLiteral("photos"),
        QStringLiteral("fotoğraflar"), QStringLiteral("camera roll"),    QStringLiteral("kamera rulosu"),
        QStringLiteral("videos"),      QStringLiteral("videolar")};
    return std::find(names.begin(), names.end(), lowered) != names.end();
}

// Items of other categories are dropped first. A filter other than "photo" or "video", the empty
// one included, keeps both kinds.
bool kept_by_filter(const CloudItem& item, const QString& media_filter)
{
    if (item.category != photo_category() && item.category != video_category())
        return false;
    if (media_filter == QLatin1String("photo"))
        return item.category == photo_category();
    if (media_filter == QLatin1String("video"))
        return item.category == video_category();
    return true;
}

// First `chars` lower-case hex characters of the SHA-1 of the text's UTF-8 bytes.
QString digest_key(const QString& text, int chars)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(digest.left(chars));
}

// A cache file worth handing out: a file of more than 100 bytes. Failing to look is an error.
bool usable_cache_file(const QString& path)
{
    // A missing file is an ordinary status here and gives false. Other failures of status or
    // file_size throw filesystem_error, which fetch_thumbnail_cached lets through because it calls
    // this before its try block.
    const std::filesystem::path p = fs_path(path);
    const std::filesystem::file_status status = std::filesystem::status(p);
    if (!std::filesystem::is_regular_file(status))
        return false;
    return std::filesystem::file_size(p) > std::uintmax_t(kUsableCacheBytes);
}

bool is_web_address(const QString& address)
{
    return address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

}  // namespace

// Lists one folder; for the root it also looks one level down, never deeper. Failing to list the
// folder itself fails the call, while a subfolder that cannot be listed is left out of the result.
Result<std::vector<CloudItem>> OneDriveEngine::list_media_items(const QString& media_filter,
                                                                const QString& folder_path)
{
    using ListResult = Result<std::vector<CloudItem>>;
    Result<std::vector<CloudItem>> first = list_folder(folder_path);
    if (!first.ok())
        return ListResult::failure(first.error());

    std::vector<CloudItem> media_list;
    std::vector<CloudItem> subfolders;
    for (CloudItem& item : std::move(first).value()) {
        if (item.is_folder)
            subfolders.push_back(std::move(item));
        else if (kept_by_filter(item, media_filter))
            media_list.push_back(std::move(item));
    }

    // Below the root the subfolders gathered above are ignored.
    if (folder_path == QLatin1String("/")) {
        for (const CloudItem& folder : subfolders) {
            // Full Unicode lower-casing, no language rules: "RESİMLER" does not become "resimler".
            const bool named = is_common_media_dir(folder.name.toLower());
            // The count includes what earlier folders added, so folder order matters. With 24
            // items "Belgeler" is still listed and all its media added; with 25 it is skipped,
            // while "Pictures" is listed at any count.
            if (!named && media_list.size() >= std::size_t(kMediaScanThreshold))
                continue;
            Result<std::vector<CloudItem>> inner = list_folder(folder.path);
            if (!inner.ok())
                continue;
            for (CloudItem& item : std::move(inner).value()) {
                if (!item.is_folder && kept_by_filter(item, media_filter))
                    media_list.push_back(std::move(item));
            }
        }
    }

    // Newest first. Stable, so items with equal times keep the order in which they were gathered,
    // the folder's own items before those of its subfolders.
    std::stable_sort(media_list.begin(), media_list.end(),
                     [](const CloudItem& a, const CloudItem& b) { return a.modified_ts > b.modified_ts; });
    return ListResult::success(std::move(media_list));
}

std::optional<QString> OneDriveEngine::fetch_thumbnail_cached(const CloudItem& item, bool large)
{
    // A small request makes do with the large picture if there is no small one; a large request
    // does not fall back to the small one.
    QString address = large ? item.thumb_large_url
                            : (item.thumb_small_url.isEmpty() ? item.thumb_large_url : item.thumb_small_url);
    // Without a thumbnail a photo under 8 MiB stands in for its own. Videos get no such fallback.
    if (address.isEmpty() && item.category == photo_category() && item.size < kPhotoFallbackLimit)
        address = item.download_url;
    if (address.isEmpty())
        return std::nullopt;

    // Built from the id and the size letter, not from the address, so a new address for the same
    // item still finds the cached file, and the large and small pictures never overwrite each
    // other.
    const QString key = digest_key(item.id + (large ? QStringLiteral("_L") : QStringLiteral("_S")), kCacheKeyChars);
    const QString cache_file = THUMB_CACHE_DIR() + QLatin1Char('/') + key + QStringLiteral(".jpg");
    if (usable_cache_file(cache_file))
        return cache_file;

    // A thumbnail is optional, so exceptions from the download or the writing end as "no picture"
    // instead of reaching the caller.
    try {
        HttpRequest request;
        request.method = "GET";
        request.url = address.toStdString();
        request.user_agent = kUserAgent;
        request.timeout_sec = THUMBNAIL_TIMEOUT_SEC;
        // No bearer token is attached to this request, unlike those of send_graph_request_text, so
        // following a redirect hands none on.
        request.follow_redirects = true;
        request.max_body_bytes = kThumbnailMaxBytes;
        const HttpResult result = HttpClient::perform(request);
        if (!result.ok() || !result.response.success())
            return std::nullopt;
        // Written beside and renamed over: a reader never sees half an image, a failed write keeps the old file.
        QSaveFile out(cache_file);
        if (!out.open(QIODevice::WriteOnly))
            return std::nullopt;
        const std::string& body = result.response.body;
        // The cache file changes only at commit(). Returning after a short write destroys the
        // QSaveFile, which discards what was written.
        if (out.write(body.data(), qint64(body.size())) != qint64(body.size()) || !out.commit())
            return std::nullopt;
        return cache_file;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

MessageResult OneDriveEngine::open_cloud_item_locally(const CloudItem& item)
{
    QString address = item.download_url;
    // An item may come without a download address, so Graph is asked for the item again. If that
    // fails the address stays empty and the method ends with the message below.
    if (address.isEmpty() && is_safe_item_id(item.id)) {
        const Result<Json> answer = _graph_request(QStringLiteral("GET"), QLatin1String(kItemsPrefix) + item.id);
        if (answer.ok() && answer.value().is_object()) {
            const auto it = answer.value().find(kDownloadUrlKey);
            if (it != answer.value().end() && it->is_string())
                address = QString::fromStdString(it->get<std::string>());
        }
    }
    const QString quoted_name = QLatin1Char('\'') + item.name + QLatin1Char('\'');
    if (address.isEmpty())
        return MessageResult::failure(quoted_name + QStringLiteral(" için erişim bağlantısı alınamadı."));

    // A player gets a web address only, after "--", so nothing in it can pass for an option or a local file.
    if (item.category == video_category() && is_web_address(address)) {
        // Tried in this order, and the first one installed is used. With none installed the video
        // takes the same way as other files: download, then the system's viewer.
        for (const char* player : {"mpv", "vlc", "totem", "celluloid"}) {
            const QString program = QString::fromLatin1(player);
            if (QStandardPaths::findExecutable(program).isEmpty())
                continue;
            // The result is a system error number, 0 for success. A player that is installed but
            // fails to start ends the call with an exception; the next one is not tried.
            const int rc = spawn_detached(program, {QStringLiteral("--"), address}, SpawnStdin::inherited);
            if (rc != 0)
                throw LocalIoError((program + QStringLiteral(" başlatılamadı: ") + qt_error_string(rc)).toStdString());
            return MessageResult::success(quoted_name + QStringLiteral(" videosu ") + program +
                                          QStringLiteral(" üzerinden doğrudan bulut akışı (stream) ile açıldı."));
        }
    }

    // Must come before the name is joined to the cache folder, since a name with separators or
    // ".." could lead out of it.
    if (!is_safe_local_name(item.name))
        return MessageResult::failure(quoted_name +
                                      QStringLiteral(" adı bir yerel dosya adı olarak kullanılamaz; açılmadı."));
    // One folder per item, so two items of the same name and size never share a copy.
    const QString folder = PREVIEW_CACHE_DIR() + QLatin1Char('/') + digest_key(item.id, kCacheKeyChars);
    const QString copy = folder + QLatin1Char('/') + item.name;
    const QFileInfo info(copy);
    // Existence and size alone decide whether an earlier copy is reused: a 500-byte copy of an
    // item now listed with 800 bytes is downloaded again.
    if (!info.exists() || info.size() != item.size) {
        MessageResult downloaded = download_item(item, folder);
        if (!downloaded.ok())
            return downloaded;
    }
    // Opens the path built above, so download_item has to store the file in that folder under
    // item.name.
    MessageResult opened = open_path(copy);
    if (!opened.ok())
        return opened;
    return MessageResult::success(quoted_name + QStringLiteral(" sistem görüntüleyicisinde açıldı."));
}

}  // namespace vev
