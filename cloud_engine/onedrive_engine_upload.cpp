/*
 * Sends one local file, or a folder with its tree, to OneDrive and gives the outcome as a
 * MessageResult. Uploader::upload looks at the path first and hands it on: folders to a walk that
 * ensures the remote folder and calls upload again per entry, small files to a single PUT, larger
 * ones to an upload session filled chunk by chunk. A file's size is taken before sending and
 * compared again after, so a change of size makes the upload fail. check_unchanged and send_chunk
 * return a failure as text, where an empty QString means success.
 */
#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/core/json_body_writer.h"
#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/drive/format_size.h"
#include "cloud_engine/drive/remote_path.h"
#include "cloud_engine/net/http_client.h"
#include "cloud_engine/net/url_codec.h"
#include "cloud_engine/upload/local_file_error.h"
#include "cloud_engine/upload/local_tree.h"
#include "cloud_engine/upload/remote_folder.h"

#include <QFile>
#include <QMimeDatabase>

#include <algorithm>
#include <charconv>
#include <exception>
#include <string>

namespace vev {

namespace {

using Json = OneDriveEngine::Json;

const char* const kDirection = "↑ Yükleme";
const char* const kSucceeded = "Başarılı";
const char* const kFailed = "Hata";

QString u8(const char* text) { return QString::fromUtf8(text); }

QString decimal(std::uint64_t value)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so 24 chars hold any of them.
    // to_chars writes no terminating zero, which is why the length is passed on as end - buf.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? QString::fromLatin1(buf, static_cast<int>(end - buf)) : QString();
}

QString size_text(std::uint64_t bytes) { return format_size(static_cast<double>(bytes)); }

void record(const QString& name, const QString& size_str, const char* status, const QString& detail)
{
    OneDriveEngine::_append_transfer_history(u8(kDirection), name, size_str, u8(status), detail);
}

void report(const ProgressCallback& progress_cb, int percent, const QString& message)
{
    // An empty callback is allowed: upload_folder passes {} for its entries, so their own
    // percentages don't disturb those of the folder.
    if (progress_cb)
        progress_cb(percent, message);
}

// Percentages in double precision, truncated: (29 / 100) * 100 gives 28, as the arithmetic does.
int folder_percent(std::size_t idx, std::size_t total)
{
    return static_cast<int>(static_cast<double>(idx) / static_cast<double>(total) * 100.0);
}

int chunk_percent(std::uint64_t uploaded, std::uint64_t file_size)
{
    // Capped at 99 because the full count, say 200 of 200, is reached before the last size check;
    // 100 is reported only after that check. file_size is above zero here, since the loop calling
    // this runs only while uploaded < file_size.
    return std::min(99, static_cast<int>(static_cast<double>(uploaded) / static_cast<double>(file_size) * 100.0));
}

// The remote folder without its trailing "/", then "/", then the name.
QString child_remote_path(const QString& remote_folder_path, const QString& name)
{
    QString folder = remote_folder_path;
    // A loop, since there may be several slashes: "/A//" with "x" gives "/A/x". The root "/"
    // shrinks to an empty string, so the result is "/x", not "//x".
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/') + name;
}

QString content_type_for(const QString& name)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

QString size_changed_text(const QString& local_path, std::uint64_t expected, const LocalPathInfo& now)
{
    // A path that now leads to nothing, or to something other than a regular file, counts as lost;
    // only a file that is still there has a size worth naming.
    if (now.kind != LocalPathInfo::Kind::file)
        return QStringLiteral("Dosya gönderilirken kayboldu: ") + local_path;
    return QStringLiteral("Dosya gönderilirken değişti: ") + local_path + QStringLiteral(" (") + decimal(expected)
        + QStringLiteral(" bayt yerine ") + decimal(now.size) + QStringLiteral(" bayt)");
}

// Empty when the file still has the size it was sent with.
QString check_unchanged(const QString& local_path, std::uint64_t file_size)
{
    const LocalPathInfo now = stat_local_path(local_path);
    if (now.kind == LocalPathInfo::Kind::file && now.size == file_size)
        return QString();
    return size_changed_text(local_path, file_size, now);
}

// One chunk straight from the file to the pre-authenticated session address: no bearer token.
QString send_chunk(const std::string& upload_url, const QString& local_path, std::uint64_t offset,
                   std::uint64_t length, std::uint64_t file_size)
{
    HttpRequest request;
    request.method = "PUT";
    request.url = upload_url;
    // Content-Range names the first and the last byte, both inclusive, then the total: offset 20
    // with length 5 of 25 gives "bytes 20-24/25". length must be at least 1, or the last byte
    // would lie before the first.
    request.headers = {{"Content-Length", decimal(length).toStdString()},
                       {"Content-Range", "bytes " + decimal(offset).toStdString() + "-"
                            + decimal(offset + length - 1).toStdString() + "/" + decimal(file_size).toStdString()}};
    request.body_file = FileRegion{local_path, offset, length};
    request.timeout_sec = OneDriveEngine::UPLOAD_CHUNK_TIMEOUT_SEC;
    request.follow_redirects = false;

    const HttpResult result = HttpClient::perform(request);
    if (!result.ok())
        return QStringLiteral("Ağ Bağlantı Hatası: ") + QString::fromStdString(result.error.text);
    if (!result.response.success()) {
        QString text = QStringLiteral("HTTP Hatası (") + decimal(static_cast<std::uint64_t>(result.response.status))
            + QLatin1Char(')');
        if (!result.response.reason.empty())
            text += QStringLiteral(": ") + QString::fromStdString(scrub_urls_in_text(result.response.reason));
        return text;
    }
    // For a chunk in the middle any success status will do and its body isn't read; with 10-byte
    // chunks of a 25-byte file, offsets 0 and 10 return here and offset 20 goes on.
    if (offset + length < file_size)
        return QString();
    // Only the drive item in a 200 or 201 answer means the file exists; a 202 to the last chunk
    // leaves the session waiting for ranges that will never come.
    const long status = result.response.status;
    const std::optional<nlohmann::ordered_json> item = parse_json_strict(result.response.body);
    if ((status != 200 && status != 201) || !item || !item->is_object() || !item->contains("id"))
        return QStringLiteral("Son parça kabul edilmedi (HTTP ") + decimal(static_cast<std::uint64_t>(status))
            + QStringLiteral("); dosya OneDrive'da oluşmadı.");
    return QString();
}

// One object serves one call of upload_path. upload and upload_folder call each other down the
// tree and share ancestors_, so an object must not be used by two uploads at once.
class Uploader {
public:
    explicit Uploader(OneDriveEngine& engine) : engine_(engine) {}

    MessageResult upload(const QString& local_path, const QString& remote_folder_path,
                         const ProgressCallback& progress_cb)
    {
        const LocalPathInfo info = stat_local_path(local_path);
        if (info.kind == LocalPathInfo::Kind::missing)
            return MessageResult::failure(QStringLiteral("Yerel dosya/klasör bulunamadı: ") + local_path);
        const QString name = local_entry_name(local_path);
        if (info.kind == LocalPathInfo::Kind::folder)
            return upload_folder(local_path, info, name, remote_folder_path, progress_cb);
        // A pipe or a device would block the reader or never end; only regular files are sent.
        if (info.kind != LocalPathInfo::Kind::file)
            return MessageResult::failure(QStringLiteral("Normal bir dosya değil, yüklenmedi: ") + local_path);

        const QString remote_file_path = child_remote_path(remote_folder_path, name);
        // A file exactly at the limit still goes in one request. An empty file does too, so
        // chunked_upload is left with sizes above zero and its loop has at least one chunk to
        // send.
        if (info.size <= OneDriveEngine::SIMPLE_UPLOAD_LIMIT)
            return simple_upload(local_path, info.size, name, remote_file_path, progress_cb);
        return chunked_upload(local_path, info.size, name, remote_file_path, progress_cb);
    }

private:
    MessageResult upload_folder(const QString& local_path, const LocalPathInfo& info, const QString& name,
                                const QString& remote_folder_path, const ProgressCallback& progress_cb)
    {
        // The comparison is by same_object rather than path text, since a link back up yields a
        // new, longer path each time. Only folders above this one count: two links side by side to
        // the same folder are both uploaded.
        for (const LocalPathInfo& ancestor : ancestors_)
            if (ancestor.same_object(info))
                return MessageResult::failure(QStringLiteral("Bağlantı döngüsü, yüklenmedi: ") + local_path
                                              + QStringLiteral(" kendisini içeren bir klasörü gösteriyor."));

        const QString target_remote_sub = child_remote_path(remote_folder_path, name);
        // The remote folder has to exist before entries are sent into it, and is asked for even
        // when the local one is empty.
        ensure_remote_folder(engine_, remote_folder_path, target_remote_sub, name);

        std::vector<QString> entries = list_local_folder(local_path);
        sort_entry_names(entries);
        // At least 1, so folder_percent never divides by zero.
        const std::size_t total_e = std::max<std::size_t>(entries.size(), 1);

        // Pushed before the entries are visited and popped on both returns below, so that siblings
        // don't see this folder as their ancestor.
        ancestors_.push_back(info);
        for (std::size_t idx = 0; idx < entries.size(); ++idx) {
            const QString& entry = entries[idx];
            if (entry.startsWith(QLatin1Char('.')))
                continue;
            report(progress_cb, folder_percent(idx, total_e), QStringLiteral("Klasör yükleniyor: ") + entry);
            // Goes back through upload, so a subfolder recurses into this method and each file
            // picks its own way of sending. The target passed is this remote folder, to which
            // upload appends the entry's name.
            MessageResult entry_result = upload(join_local_path(local_path, entry), target_remote_sub, {});
            // The first failure ends the whole walk with the entry's own message; nothing here
            // removes entries sent before it, and the folder gets no history entry.
            if (!entry_result.ok()) {
                ancestors_.pop_back();
                return entry_result;
            }
        }
        ancestors_.pop_back();

        report(progress_cb, 100, QStringLiteral("Klasör yüklendi: ") + name);
        record(name, QStringLiteral("Klasör"), kSucceeded, target_remote_sub);
        return MessageResult::success(QStringLiteral("'") + name + QStringLiteral("' klasörü OneDrive '") + target_remote_sub
                                      + QStringLiteral("' konumuna yüklendi."));
    }

    MessageResult simple_upload(const QString& local_path, std::uint64_t file_size, const QString& name,
                                const QString& remote_file_path, const ProgressCallback& progress_cb)
    {
        const QString size_str = size_text(file_size);
        report(progress_cb, 25, QStringLiteral("Yükleniyor: ") + name + QStringLiteral(" (") + size_str + QLatin1Char(')'));

        // The body streams from the file; a file that cannot be opened is the caller's failure, as a
        // file that cannot be read would be.
        {
            // Opened only as a probe and closed at the end of the block, before the request reads
            // the file by itself. Neither upload_folder nor upload_path catches the exception, so
            // it reaches the outer caller, and no history entry is written for the file.
            QFile file(local_path);
            if (!file.open(QIODevice::ReadOnly))
                throw LocalFileError((QStringLiteral("Dosya okunamadı: ") + local_path + QStringLiteral(" (")
                                      + file.errorString() + QLatin1Char(')'))
                                         .toStdString());
        }
        const Result<Json> sent = engine_._graph_request(
            QStringLiteral("PUT"), encode_remote_path(remote_file_path) + QStringLiteral("/content"),
            FileRegion{local_path, 0, file_size}, {{"Content-Type", content_type_for(name).toStdString()}},
            OneDriveEngine::SIMPLE_UPLOAD_TIMEOUT_SEC);
        // A file that changed while it was sent fails as such, whether or not the request noticed.
        QString failure = check_unchanged(local_path, file_size);
        if (failure.isEmpty() && !sent.ok())
            failure = sent.error();
        if (!failure.isEmpty()) {
            record(name, size_str, kFailed, failure);
            return MessageResult::failure(failure);
        }
        report(progress_cb, 100, QStringLiteral("Yükleme tamamlandı: ") + name);
        record(name, size_str, kSucceeded, remote_file_path);
        return MessageResult::success(QStringLiteral("'") + name + QStringLiteral("' (") + size_str
                                      + QStringLiteral(") OneDrive'a yüklendi."));
    }

    MessageResult chunked_upload(const QString& local_path, std::uint64_t file_size, const QString& name,
                                 const QString& remote_file_path, const ProgressCallback& progress_cb)
    {
        Json item = Json::object();
        item["@microsoft.graph.conflictBehavior"] = "replace";
        item["name"] = name.toStdString();
        Json session_request = Json::object();
        session_request["item"] = item;
        const Result<Json> session = engine_._graph_request(
            QStringLiteral("POST"), encode_remote_path(remote_file_path) + QStringLiteral("/createUploadSession"),
            write_json_body(session_request), {{"Content-Type", "application/json"}});
        const QString not_opened = QStringLiteral("Yükleme oturumu başlatılamadı: ");
        if (!session.ok())
            return MessageResult::failure(not_opened + session.error());
        const Json& answer = session.value();
        const auto url_it = answer.is_object() ? answer.find("uploadUrl") : answer.end();
        if (url_it == answer.end() || !url_it->is_string()) {
            // The answer may hold other pre-authenticated addresses: shown without their queries.
            return MessageResult::failure(not_opened + QString::fromStdString(scrub_urls_in_text(answer.dump())));
        }
        const std::string upload_url = url_it->get<std::string>();

        const QString size_str = size_text(file_size);
        QString failure;
        // Exceptions from a chunk or from the progress callback end up as failure text, so they
        // share the record and the message at the bottom with ordinary errors.
        try {
            std::uint64_t uploaded = 0;
            while (uploaded < file_size) {
                // Checked before every chunk, so a changed file never completes the session.
                failure = check_unchanged(local_path, file_size);
                if (!failure.isEmpty())
                    break;
                // The last chunk takes what is left, so length never reaches past file_size and is
                // never zero inside the loop.
                const std::uint64_t length = std::min(OneDriveEngine::UPLOAD_CHUNK_SIZE, file_size - uploaded);
                failure = send_chunk(upload_url, local_path, uploaded, length, file_size);
                if (!failure.isEmpty()) {
                    // A file that shrank may show up only as a failed request, so the size is
                    // looked at once more and a change takes the place of the request's error.
                    const QString changed = check_unchanged(local_path, file_size);
                    if (!changed.isEmpty())
                        failure = changed;
                    break;
                }
                uploaded += length;
                report(progress_cb, chunk_percent(uploaded, file_size),
                       QStringLiteral("Büyük dosya yükleniyor: ") + name + QStringLiteral(" (") + size_text(uploaded)
                           + QStringLiteral(" / ") + size_str + QLatin1Char(')'));
            }
            // Growth during the last chunk shows only now.
            if (failure.isEmpty())
                failure = check_unchanged(local_path, file_size);
            if (failure.isEmpty()) {
                report(progress_cb, 100, QStringLiteral("Yükleme tamamlandı: ") + name);
                record(name, size_str, kSucceeded, remote_file_path);
                return MessageResult::success(QStringLiteral("'") + name + QStringLiteral("' (") + size_str
                                              + QStringLiteral(") parçalı aktarımla OneDrive'a yüklendi."));
            }
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("Beklenmeyen hata");
        }
        // An exception may carry an empty text, and the history entry and message would then give
        // no reason.
        if (failure.isEmpty())
            failure = QStringLiteral("Beklenmeyen hata");
        record(name, size_str, kFailed, failure);
        return MessageResult::failure(QStringLiteral("Parçalı yükleme hatası (") + name + QStringLiteral("): ") + failure);
    }

    OneDriveEngine& engine_;
    // Folders on the path from the top of the walk down to the current one.
    std::vector<LocalPathInfo> ancestors_;
};

}  // namespace

MessageResult OneDriveEngine::upload_path(const QString& local_path, const QString& remote_folder_path,
                                          const ProgressCallback& progress_cb)
{
    // A new Uploader each time starts with an empty ancestors_, even if an earlier call left its
    // walk by an exception.
    Uploader uploader(*this);
    return uploader.upload(local_path, remote_folder_path, progress_cb);
}

}  // namespace vev
