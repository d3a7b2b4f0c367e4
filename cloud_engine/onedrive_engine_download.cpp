// Item download: files streamed from their pre-authorised link, folders depth first.
#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/running_temp_files.h"
#include "cloud_engine/drive/format_size.h"
#include "cloud_engine/drive/local_name.h"
#include "cloud_engine/drive/remote_path.h"
#include "cloud_engine/net/http_client.h"
#include "cloud_engine/platform/fs_path.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vev {

namespace {

// Bytes gathered in memory before a disk write and a progress report: 256 KiB. FileTransfer fills
// its block up to exactly this size and no further.
constexpr std::size_t kChunkSize = 262144;
// While bytes are still arriving the percentage stops here; 100 is reported only after the
// finished file has been renamed into place.
constexpr int kStreamingProgressCap = 99;
// NAME_MAX on the usual file systems; the temp name must fit as well as the real one.
constexpr int kMaxNameBytes = 255;

const char* const kUserAgent = "Rer-Uduru/1.0";
// The key under which Graph's item answer carries the direct link; resolve_link reads it when the
// listed item brought no link of its own.
const char* const kDownloadUrlKey = "@microsoft.graph.downloadUrl";
const char* const kItemsPrefix = "/me/drive/items/";
const char* const kBadItemId = "Geçersiz öğe kimliği; istek gönderilmedi.";

QString direction_download() { return QStringLiteral("↓ İndirme"); }

QString quoted(const QString& name) { return QLatin1Char('\'') + name + QLatin1Char('\''); }

// Adds a slash only when the folder does not end in one, so "/" and "a.txt" give "/a.txt" rather
// than "//a.txt". The native separator is accepted too, which matters on Windows.
QString join_path(const QString& dir, const QString& name)
{
    if (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QDir::separator()))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

// mkpath creates missing parents and also succeeds when the folder already exists, so callers may
// ask for the same folder repeatedly. Failure is thrown, not returned.
void make_folder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw LocalIoError(("Klasör oluşturulamadı: " + QDir::toNativeSeparators(path)).toStdString());
}

// Python-style int(): optional blanks and sign, decimal digits only.
std::optional<std::int64_t> parse_length(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // from_chars does not accept a leading plus sign, so it is taken off by hand.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: " +1024 " gives 1024, while "10, 10" stops at the comma and
    // gives nothing. Negative, overflowing and blank values are refused as well.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// `.<name>.<random>.part` beside the target, the name cut so the whole fits one name component.
QString temp_sibling_path(const QString& dir, const QString& name)
{
    const quint64 random = QRandomGenerator::system()->generate64();
    // Padding to 16 hex digits keeps the suffix at a constant 22 characters: a dot, the digits and
    // ".part". A random value of 255 becomes 00000000000000ff.
    const QString suffix = QLatin1Char('.') + QString::number(random, 16).rightJustified(16, QLatin1Char('0')) +
                           QLatin1String(".part");
    // What is left for the name after the leading dot and the suffix: 255 - 1 - 22 = 232 bytes.
    // The limit is on encoded bytes, not on characters; a letter such as ğ takes two bytes in
    // UTF-8.
    const int room = kMaxNameBytes - 1 - int(QFile::encodeName(suffix).size());
    QString kept = name;
    while (!kept.isEmpty() && QFile::encodeName(kept).size() > room) {
        kept.chop(1);
        // Chopping one unit may split a surrogate pair; the orphaned first half goes too, since it
        // cannot be encoded on its own.
        if (!kept.isEmpty() && kept.at(kept.size() - 1).isHighSurrogate())
            kept.chop(1);
    }
    // Staying in the target's own folder keeps both names on one file system, which the later
    // rename depends on.
    return join_path(dir, QLatin1Char('.') + kept + suffix);
}

// The hidden file a download streams into; removed unless it became the target.
class PartFile {
public:
    explicit PartFile(QString path) : file_(std::move(path)) {}
    // Each object owns one file on disk; a copy would remove or rename it a second time.
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile()
    {
        // The order matters: Windows will not remove a file that is still open, and the name stays
        // tracked until the file has been dealt with. After a successful place_as the name no
        // longer exists, so only the untracking is left to do.
        file_.close();
        if (!placed_)
            QFile::remove(file_.fileName());
        untrack_temp_file(file_.fileName());
    }

    void open()
    {
        // NewOnly refuses a name that already exists instead of truncating that file. Unbuffered,
        // because FileTransfer already gathers large blocks, and so a write error shows up at the
        // write that caused it.
        if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            throw LocalIoError("Geçici dosya oluşturulamadı: " + file_.errorString().toStdString());
        track_temp_file(file_.fileName());
        opened_ = true;
    }
    bool is_open() const { return opened_; }

    void write(const char* data, std::size_t size)
    {
        // A short write sets no error; writing the rest brings out the system's reason (a full disk).
        while (size > 0) {
            // Cleared so that write_reason cannot report a stale code from some earlier call.
            errno = 0;
            const qint64 n = file_.write(data, qint64(size));
            if (n <= 0)
                throw LocalIoError("Dosyaya yazılamadı: " + write_reason());
            data += n;
            size -= std::size_t(n);
        }
    }

    // Closes the file and puts it in the target's place in one rename.
    void place_as(const QString& target)
    {
        // Flush and close come before the rename so that a late write error is still caught while
        // the old target is intact, and because Windows does not rename an open file.
        const bool flushed = file_.flush();
        file_.close();
        if (!flushed || file_.error() != QFileDevice::NoError)
            throw LocalIoError("Dosyaya yazılamadı: " + file_.errorString().toStdString());
        std::error_code ec;
        std::filesystem::rename(fs_path(file_.fileName()), fs_path(target), ec);
        if (ec)
            throw LocalIoError("Dosya yerine konamadı: " + ec.message());
        // Set only after the rename has succeeded; on any earlier throw the destructor still
        // removes the temporary file.
        placed_ = true;
    }

private:
    // Must be called straight after the failed write, before another call can change errno. It
    // falls back on errno when QFile itself has recorded no error.
    std::string write_reason() const
    {
        const int code = errno;
        if (file_.error() == QFileDevice::NoError && code != 0)
            return std::generic_category().message(code);
        return file_.errorString().toStdString();
    }

    QFile file_;
    bool opened_ = false;
    bool placed_ = false;
};

// State of one file transfer: the block being filled, counts and the callback.
struct FileTransfer {
    const CloudItem* item = nullptr;
    const OneDriveEngine::ProgressCb* progress_cb = nullptr;
    PartFile* part = nullptr;
    std::string block;
    // Counts bytes already handed to the file, not those still waiting in the block, so it is
    // complete only after the last write_block.
    std::uint64_t received = 0;
    // The least number of bytes that counts as a whole file, and the divisor for progress. Zero
    // means the size is unknown or the file is empty; no progress is then reported and no
    // shortfall can be found.
    std::uint64_t expected = 0;
    std::optional<std::uint64_t> announced;  // Content-Length of the final answer

    void on_headers(const HttpResponse& response)
    {
        // We never ask for a range: a part of the file must not pass for all of it.
        if (response.status == 206)
            throw LocalIoError("Sunucu dosyanın yalnızca bir bölümünü gönderdi (HTTP 206).");
        const std::optional<std::string> header = response.headers.value("Content-Length");
        // An empty header is treated like an absent one; a filled header that is not a plain
        // number ends the transfer.
        if (header && !header->empty()) {
            const std::optional<std::int64_t> length = parse_length(*header);
            if (!length)
                throw LocalIoError("Geçersiz Content-Length başlığı.");
            announced = std::uint64_t(*length);
            // The announced length wins over the listed size, as the file may have changed since
            // it was listed. With a listing of 500 bytes, a header of 800 expects 800, but a
            // header of 0 falls back to 500 below.
            expected = *announced;
        }
        // No length, or an empty one for an item that has bytes: the listing's size is what must arrive.
        if (!announced || (*announced == 0 && item->size > 0))
            expected = item->size > 0 ? std::uint64_t(item->size) : 0;
        // The server has answered: only now is anything made on disk.
        part->open();
    }

    // Cuts incoming pieces of any size into full blocks. A first piece of 300000 bytes writes
    // 262144 and leaves 37856 in the block. Since a full block is written at once, there is always
    // room for at least one byte and the loop moves on.
    void take(const char* data, std::size_t size)
    {
        while (size > 0) {
            const std::size_t n = std::min(size, kChunkSize - block.size());
            block.append(data, n);
            data += n;
            size -= n;
            if (block.size() == kChunkSize)
                write_block();
        }
    }

    // Also called once by download_item after the transfer, for the last block that never filled
    // up; an empty block does nothing.
    void write_block()
    {
        if (block.empty())
            return;
        part->write(block.data(), block.size());
        received += block.size();
        block.clear();
        // Both the pointer and the function behind it may be empty, and an expected size of zero
        // would divide by zero.
        if (progress_cb && *progress_cb && expected > 0) {
            const double share = double(received) / double(expected) * 100.0;
            // Compared before the conversion to int, so a body longer than expected still shows
            // 99. 262144 of 1048576 bytes gives 25.
            const int percent = share >= kStreamingProgressCap ? kStreamingProgressCap : int(share);
            (*progress_cb)(percent, QStringLiteral("İndiriliyor: ") + item->name + QStringLiteral(" (") +
                                        format_size(double(received)) + QStringLiteral(" / ") +
                                        format_size(double(expected)) + QLatin1Char(')'));
        }
    }
};

QString status_failure(const HttpResponse& response)
{
    return QStringLiteral("HTTP Hatası (") + QString::number(response.status) + QLatin1Char(')');
}

// Fills `link` from the item or a look-up; a failure result when the look-up fails.
std::optional<MessageResult> resolve_link(OneDriveEngine& engine, const CloudItem& item, QString& link)
{
    link = item.download_url;
    if (!link.isEmpty())
        return std::nullopt;
    // The id becomes part of the request path, so it is checked before being joined to it.
    if (!is_safe_item_id(item.id))
        return MessageResult::failure(QString::fromUtf8(kBadItemId));
    Result<OneDriveEngine::Json> answer =
        engine._graph_request(QStringLiteral("GET"), QLatin1String(kItemsPrefix) + item.id);
    if (!answer.ok())
        return MessageResult::failure(answer.error());
    const OneDriveEngine::Json& body = answer.value();
    if (body.is_object()) {
        const auto it = body.find(kDownloadUrlKey);
        if (it != body.end() && it->is_string())
            link = QString::fromStdString(it->get<std::string>());
    }
    return std::nullopt;
}

// Ids of the folders being downloaded, from the top one down to the current one.
using FolderTrail = std::vector<QString>;

// Walks a folder depth first and hands files back to download_item. The two functions call each
// other, but each passes on only the kind the other handles, so neither bounces an item back. The
// first child that fails ends the whole walk; files already downloaded stay.
MessageResult download_entry(OneDriveEngine& engine, const CloudItem& item, const QString& local_dest_dir,
                             const OneDriveEngine::ProgressCb& progress_cb, FolderTrail& trail)
{
    make_folder(local_dest_dir);
    if (!is_safe_local_name(item.name))
        return MessageResult::failure(quoted(item.name) +
                                      QStringLiteral(" adı bir yerel dosya adı olarak kullanılamaz; indirilmedi."));
    if (!item.is_folder)
        return engine.download_item(item, local_dest_dir, progress_cb);

    const QString target_path = join_path(local_dest_dir, item.name);
    const QString shown_path = QDir::toNativeSeparators(target_path);
    // A folder that holds itself (or an ancestor) would be walked without end.
    if (!item.id.isEmpty() && std::find(trail.begin(), trail.end(), item.id) != trail.end())
        return MessageResult::failure(quoted(item.name) +
                                      QStringLiteral(" klasörü kendi içinde yer alıyor (döngü); indirilmedi."));
    // Listed before the folder is made, so a listing that fails leaves no empty folder behind.
    Result<std::vector<CloudItem>> listing = engine.list_folder(item.path);
    if (!listing.ok())
        return MessageResult::failure(listing.error());
    make_folder(target_path);
    // Popped again once the children are done, so the trail holds ancestors only and the same id
    // in a sibling branch is not taken for a loop. A failure skips the pop, which does no harm
    // because every caller up the trail returns as well.
    trail.push_back(item.id);
    const std::vector<CloudItem>& children = listing.value();
    const std::size_t n = std::max<std::size_t>(children.size(), 1);
    for (std::size_t i = 0; i < children.size(); ++i) {
        // The share of children already finished: the third of four reports 50.
        if (progress_cb)
            progress_cb(int(double(i) / double(n) * 100.0), QStringLiteral("Klasör indiriliyor: ") + children[i].name);
        // Children get an empty callback; otherwise their own percentages would make the top
        // folder's progress jump back and forth.
        MessageResult child = download_entry(engine, children[i], target_path, {}, trail);
        if (!child.ok())
            return child;
    }
    trail.pop_back();
    if (progress_cb)
        progress_cb(100, QStringLiteral("Klasör indirildi: ") + item.name);
    // Each finished folder gets its own entry, nested ones included, written after the entries of
    // its content.
    OneDriveEngine::_append_transfer_history(direction_download(), item.name, QStringLiteral("Klasör"),
                                             QStringLiteral("Başarılı"), shown_path);
    return MessageResult::success(quoted(item.name) + QStringLiteral(" klasörü tüm içeriğiyle ") + shown_path +
                                  QStringLiteral(" konumuna indirildi."));
}

}  // namespace

MessageResult OneDriveEngine::download_item(const CloudItem& item, const QString& local_dest_dir,
                                            const ProgressCb& progress_cb)
{
    if (item.is_folder) {
        // A fresh trail for each top-level call; the recursion inside download_entry shares it by
        // reference.
        FolderTrail trail;
        return download_entry(*this, item, local_dest_dir, progress_cb, trail);
    }
    // This runs outside the try block: a folder that cannot be made leaves as a LocalIoError and
    // writes no history entry, unlike the transfer errors below.
    make_folder(local_dest_dir);
    if (!is_safe_local_name(item.name))
        return MessageResult::failure(quoted(item.name) +
                                      QStringLiteral(" adı bir yerel dosya adı olarak kullanılamaz; indirilmedi."));
    const QString target_path = join_path(local_dest_dir, item.name);
    const QString shown_path = QDir::toNativeSeparators(target_path);

    QString link;
    if (std::optional<MessageResult> failed = resolve_link(*this, item, link))
        return *failed;
    if (link.isEmpty())
        return MessageResult::failure(quoted(item.name) + QStringLiteral(" için indirme bağlantısı alınamadı."));

    const QString size_text = item.size_human();
    // Declared outside the try block so that both handlers can fill it for the shared failure path
    // at the end.
    QString error;
    try {
        // Declared inside the try block, so on an error its destructor has removed the temporary
        // file before a handler runs.
        PartFile part(temp_sibling_path(local_dest_dir, item.name));
        FileTransfer transfer;
        transfer.item = &item;
        transfer.progress_cb = &progress_cb;
        transfer.part = &part;
        transfer.block.reserve(kChunkSize);

        HttpRequest request;
        request.method = "GET";
        request.url = link.toStdString();
        request.user_agent = kUserAgent;
        request.timeout_sec = DOWNLOAD_TIMEOUT_SEC;
        request.follow_redirects = true;
        // Both callbacks hold `transfer` by reference, so it has to outlive the perform call. The
        // headers callback sets the expected size and opens the file that the body callback then
        // fills.
        request.on_success_headers = [&transfer](const HttpResponse& response) {
            transfer.on_headers(response);
            return true;
        };
        request.body_sink = [&transfer](const char* data, std::size_t size) {
            transfer.take(data, size);
            return true;
        };

        const HttpResult result = HttpClient::perform(request);
        // Connection errors and HTTP error statuses are both thrown, so they end in the same
        // history entry and message as disk errors.
        if (!result.ok())
            throw LocalIoError(result.error.text);
        if (!result.response.success())
            throw LocalIoError(status_failure(result.response).toStdString());
        if (!part.is_open())
            part.open();  // a success answer whose headers never reached us whole cannot happen; stay safe
        // Writes the remainder below one full block. It must come before the size check, which
        // counts written bytes only.
        transfer.write_block();
        // Fewer bytes than expected is a cut transfer, whatever the connection said.
        if (transfer.received < transfer.expected)
            throw LocalIoError(("Eksik indirme: " + format_size(double(transfer.received)) + " / " +
                                format_size(double(transfer.expected)) + " alındı.")
                                   .toStdString());
        // Reached only with enough bytes on disk; until then a file already at the target keeps
        // its old content.
        part.place_as(target_path);

        if (progress_cb)
            progress_cb(100, QStringLiteral("İndirme tamamlandı: ") + item.name);
        _append_transfer_history(direction_download(), item.name, size_text, QStringLiteral("Başarılı"), shown_path);
        return MessageResult::success(quoted(item.name) + QStringLiteral(" (") + size_text +
                                      QStringLiteral(") bilgisayara indirildi:\n") + shown_path);
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    } catch (...) {
        error = QStringLiteral("Bilinmeyen hata");
    }
    // Both handlers end here, so a failed transfer leaves one history entry with the reason in
    // place of the target path.
    _append_transfer_history(direction_download(), item.name, size_text, QStringLiteral("Hata"), error);
    return MessageResult::failure(QStringLiteral("İndirme hatası (") + item.name + QStringLiteral("): ") + error);
}

}  // namespace vev
