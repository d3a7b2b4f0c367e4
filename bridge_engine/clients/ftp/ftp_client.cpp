/*
 * Turns each list, upload or download into one libcurl transfer on a connection of its own. The
 * public methods check their input and fill an Exchange with the URL and the file involved, and
 * perform runs it while the callbacks move data and note replies and local errors in that same
 * Exchange. A callback that wants to stop records its reason and returns a value libcurl takes as
 * an abort; perform turns the reason into an exception once the handle is closed. The Exchange and
 * the files it points to must therefore outlive perform.
 */
#include "bridge_engine/clients/ftp/ftp_client.h"

#include "bridge_engine/clients/download_part.h"
#include "bridge_engine/clients/ftp/ftp_list_parser.h"
#include "bridge_engine/clients/ftp/ftp_reply_capture.h"
#include "bridge_engine/clients/client_error.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/net/curl_library.h"
#include "cloud_engine/net/url_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <mutex>
#include <optional>

namespace vev {

namespace {

constexpr long kDefaultPort = 21;
constexpr long kWaitSec = 15;
constexpr std::size_t kMaxListing = 64u * 1024u * 1024u;
constexpr std::size_t kMinMaskedPassword = 3;

const char* const kLineBreakRefused = "FTP komutu satır sonu içeremez; hiçbir şey gönderilmedi.";

void global_init_once()
{
    // Global initialisation of libcurl is not thread-safe in every build, so simultaneous first
    // transfers wait here until a single call has finished.
    static std::once_flag flag;
    std::call_once(flag, [] { curl::global_init(CURL_GLOBAL_DEFAULT); });
}

bool has_line_break(std::string_view text)
{
    // The explicit length of 3 keeps the NUL in the search set; built from the plain literal, the
    // view would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A line break inside a path or name could end the FTP command early and turn the rest into a
// second command, so such text throws before it reaches a URL or a login.
std::string checked(const QString& text)
{
    std::string bytes = text.toStdString();
    if (has_line_break(bytes))
        throw TargetClientError(kLineBreakRefused);
    return bytes;
}

// Blanks are cut before the check, so "host\n" is accepted as "host", while "ho\nst" still throws.
std::string trimmed_blanks(const QString& text)
{
    int from = 0;
    int to = text.size();
    while (from < to && text.at(from).isSpace())
        ++from;
    while (to > from && text.at(to - 1).isSpace())
        --to;
    return checked(text.mid(from, to - from));
}

// A host name or an address; anything that could change what the URL says is refused.
std::string host_part(const std::string& host)
{
    if (host.empty())
        throw TargetClientError("FTP sunucu adı boş.");
    for (const char ch : host) {
        const auto c = static_cast<unsigned char>(ch);
        // The unsigned copy matters where char is signed: the bytes of a UTF-8 letter would be
        // negative and count as control characters in the first test.
        if (c <= ' ' || c == 0x7F || std::string_view("/?#@\\[]%\"<>`{}|^").find(ch) != std::string_view::npos)
            throw TargetClientError("Geçersiz FTP sunucu adı.");
    }
    // A colon is taken as the sign of an IPv6 address, since the port has its own field. "::1"
    // becomes "[::1]", which keeps its colons apart from the one before the port.
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

QString quoted(const QString& name) { return QLatin1Char('\'') + name + QLatin1Char('\''); }

std::string shown_path(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// Lets the unique_ptr in perform close the handle on every way out, exceptions included.
struct CurlDeleter {
    void operator()(CURL* handle) const { curl::easy_cleanup(handle); }
};

}  // namespace

// What one call asks of the connection, and what came back.
struct FtpClient::Exchange {
    enum class Kind { list, store, retrieve };
    Kind kind = Kind::list;
    std::string url;

    std::string listing;           // list
    QFile* source = nullptr;       // store
    // Taken once when the upload starts. on_read counts sent up to this value and never past it,
    // even if the file grows meanwhile.
    std::uint64_t source_size = 0;
    std::uint64_t sent = 0;
    DownloadPart* part = nullptr;  // retrieve
    // Set by perform so that on_write can ask libcurl for the announced size.
    CURL* handle = nullptr;
    bool size_taken = false;

    // Filled by a callback that stops the transfer. When perform fails, this text outranks both
    // the server's reply and libcurl's own error.
    std::optional<std::string> local_failure;
    bool listing_too_large = false;
    FtpReplyCapture replies;
    std::optional<FtpReply> failing_reply;  // the last reply before QUIT
    // Set once QUIT has gone out; replies after that are ignored, so the server's goodbye cannot
    // replace the one that explains a failure.
    bool quitting = false;
    // Sent bytes wait here until their line is complete, so the code does not depend on how
    // libcurl splits them.
    std::string pending_out;
    const FtpClient* client = nullptr;
};

namespace {

using Exchange = FtpClient::Exchange;

// Returning fewer bytes than were offered makes libcurl abort the transfer, so both failure paths
// return 0 after noting the cause in the Exchange.
size_t on_write(char* data, size_t size, size_t count, void* user)
{
    auto* x = static_cast<Exchange*>(user);
    const size_t n = size * count;
    if (x->kind == Exchange::Kind::list) {
        // Tested before the append, so the collected listing never grows beyond 64 MiB.
        if (x->listing.size() + n > kMaxListing) {
            x->listing_too_large = true;
            return 0;
        }
        x->listing.append(data, n);
        return n;
    }
    // A C++ exception must not unwind through libcurl's C code, so the message of a failed local
    // write is kept and thrown again by perform.
    try {
        if (!x->size_taken) {
            // What SIZE answered, for reserving the file's space before the first write.
            x->size_taken = true;
            curl_off_t length = -1;
            // libcurl gives -1 when the size is unknown. Then, as for an empty file, nothing is
            // announced to the part and the download simply goes on.
            if (curl::easy_getinfo(x->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
                x->part->expect_size(std::uint64_t(length));
        }
        x->part->write(data, n);
    } catch (const TargetClientError& error) {
        x->local_failure = error.what();
        return 0;
    }
    return n;
}

size_t on_read(char* buffer, size_t size, size_t count, void* user)
{
    auto* x = static_cast<Exchange*>(user);
    const std::uint64_t left = x->source_size - x->sent;
    // With 10 bytes left and room for 65536, want is 10; after that read sent equals source_size,
    // and a further call returns 0, which means the end of the upload.
    const qint64 want = qint64(std::min<std::uint64_t>(left, size * count));
    if (want == 0)
        return 0;
    const qint64 got = x->source->read(buffer, want);
    // Returning 0 here would look like a normal end of data, so a file that ran out early or could
    // not be read aborts the transfer instead.
    if (got <= 0) {
        x->local_failure = "Gönderilen dosya beklenenden kısa.";
        return CURL_READFUNC_ABORT;
    }
    x->sent += std::uint64_t(got);
    return size_t(got);
}

}  // namespace

// All checks of the login data happen here, so a bad host, port, user or password throws before a
// connection is tried.
FtpClient::FtpClient(const MultiCloudTarget& target, CommandObserver observer) : observer_(std::move(observer))
{
    host_ = host_part(trimmed_blanks(target.host_or_path));
    // Port 0 selects 21; after that only 1 to 65535 pass.
    port_ = target.port == 0 ? kDefaultPort : target.port;
    if (port_ < 1 || port_ > 65535)
        throw TargetClientError("Geçersiz FTP portu.");
    user_ = trimmed_blanks(target.username);
    if (user_.empty())
        user_ = "anonymous";
    // Unlike host and user, the password is not trimmed, because blanks at its ends may belong to
    // it.
    password_ = checked(target.secret_or_token);
    if (user_ == "anonymous" && password_.empty())
        password_ = "anonymous@";
}

// The final slash only separates host and path. In FTP URLs what follows it is relative to the
// login folder, unless it begins with "%2F" or a second slash, as the callers' paths do.
std::string FtpClient::url_root() const { return "ftp://" + host_ + ":" + format_integer(port_) + "/"; }

void FtpClient::perform(Exchange& x) const
{
    global_init_once();
    std::unique_ptr<CURL, CurlDeleter> handle(curl::easy_init());
    if (!handle)
        throw TargetClientError("FTP istemcisi başlatılamadı.");
    CURL* h = handle.get();
    char errbuf[CURL_ERROR_SIZE];
    // An empty buffer later tells that libcurl gave no detail, and the general text for the error
    // code is used instead.
    errbuf[0] = '\0';
    x.client = this;
    x.handle = h;

    curl::easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl::easy_setopt(h, CURLOPT_URL, x.url.c_str());
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl::easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl::easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    // Stops libcurl from resolving "." and ".." segments, so the server gets the path as the
    // caller wrote it.
    curl::easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl::easy_setopt(h, CURLOPT_USERNAME, user_.c_str());
    curl::easy_setopt(h, CURLOPT_PASSWORD, password_.c_str());
    // Each call its own connection, closed (with QUIT) before perform returns.
    curl::easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl::easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    // Per-wait limits; a transfer that keeps moving has no overall limit.
    curl::easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kWaitSec);
    curl::easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, kWaitSec);
    // Less than 1 byte per second over 15 seconds counts as a stall and ends the transfer as a
    // timeout.
    curl::easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl::easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kWaitSec);
    curl::easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_write);
    curl::easy_setopt(h, CURLOPT_WRITEDATA, &x);

    // The control connection as it goes: replies for error texts, commands for the observer.
    curl::easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl::easy_setopt(h, CURLOPT_DEBUGDATA, &x);
    // libcurl calls this only while VERBOSE is on. It also runs while the handle is being closed,
    // which is why x has to stay valid until handle.reset() is done.
    curl::easy_setopt(h, CURLOPT_DEBUGFUNCTION,
                     +[](CURL*, curl_infotype type, char* data, size_t size, void* user) -> int {
                         auto* ex = static_cast<Exchange*>(user);
                         if (type == CURLINFO_HEADER_IN && !ex->quitting) {
                             ex->replies.feed(std::string_view(data, size));
                         } else if (type == CURLINFO_HEADER_OUT) {
                             ex->pending_out.append(data, size);
                             // The buffer may hold part of a line or several lines. Each complete
                             // one is cut off and handled, and the remainder waits for the next
                             // call.
                             for (std::size_t end; (end = ex->pending_out.find('\n')) != std::string::npos;) {
                                 std::string line = ex->pending_out.substr(0, end);
                                 ex->pending_out.erase(0, end + 1);
                                 if (!line.empty() && line.back() == '\r')
                                     line.pop_back();
                                 // The password is masked before the line can reach the observer.
                                 if (line.rfind("PASS ", 0) == 0)
                                     line = "PASS ****";
                                 if (line == "QUIT") {
                                     // At this moment the last reply still belongs to the command
                                     // that came before QUIT, so it is saved now.
                                     ex->failing_reply = ex->replies.last();
                                     ex->quitting = true;
                                 }
                                 if (ex->client->observer_)
                                     ex->client->observer_(line);
                             }
                         }
                         return 0;
                     });

    switch (x.kind) {
    case Exchange::Kind::list:
        curl::easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        break;
    case Exchange::Kind::store:
        curl::easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        // A folder that cannot be entered gets one MKD of the whole path, then CWD once more.
        curl::easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
        curl::easy_setopt(h, CURLOPT_UPLOAD, 1L);
        // Knowing the size, libcurl can tell a complete upload from one that ended early.
        curl::easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(x.source_size));
        curl::easy_setopt(h, CURLOPT_READFUNCTION, &on_read);
        curl::easy_setopt(h, CURLOPT_READDATA, &x);
        break;
    case Exchange::Kind::retrieve:
        curl::easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
        break;
    }

    const CURLcode code = curl::easy_perform(h);
    // Detached so that closing the handle cannot overwrite the text describing the transfer's
    // error.
    curl::easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    handle.reset();  // a connection still open says QUIT here
    // No QUIT was sent, for example because the connection had already dropped; the last reply
    // received is then used, or none if the server never answered.
    if (!x.quitting)
        x.failing_reply = x.replies.last();
    if (code == CURLE_OK)
        return;

    // Local causes come first. When a callback stopped the transfer, libcurl knows only that it
    // did, and the server's last reply may be an ordinary "150".
    if (x.local_failure)
        throw TargetClientError(*x.local_failure);
    if (x.listing_too_large)
        throw TargetClientError("FTP listesi izin verilen boyutu aşıyor.");
    std::string text;
    // Only 4xx and 5xx replies are refusals. If the last one was "150" or "226", the server's text
    // would explain nothing, so the libcurl code is described instead.
    if (x.failing_reply && x.failing_reply->code >= 400) {
        text = x.failing_reply->text;
    } else {
        // The detail ends up inside parentheses in the message, so URLs are scrubbed from it and
        // trailing line ends are removed.
        std::string detail = scrub_urls_in_text(errbuf[0] ? std::string_view(errbuf) : curl::easy_strerror(code));
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r'))
            detail.pop_back();
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            text = "Zaman aşımı: " + format_integer(kWaitSec) + " saniye içinde yanıt alınamadı (" + detail + ")";
            break;
        case CURLE_COULDNT_CONNECT:
            text = "FTP sunucusuna bağlanılamadı (" + detail + ")";
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            text = "FTP sunucu adı çözümlenemedi (" + detail + ")";
            break;
        case CURLE_PARTIAL_FILE:
            text = "Aktarım yarıda kesildi (" + detail + ")";
            break;
        default:
            text = "FTP hatası (" + detail + ")";
            break;
        }
    }
    // A server may echo what it was sent; the password never leaves in a text.
    if (password_.size() >= kMinMaskedPassword) {
        for (std::size_t at; (at = text.find(password_)) != std::string::npos;)
            text.replace(at, password_.size(), "****");
    }
    throw TargetClientError(text);
}

TargetListing FtpClient::list(const QString& remote_path) const
{
    const QString folder = ftp_folder_path(remote_path);
    Exchange x;
    // For "/pub/a b" the URL ends in "%2Fpub/a%20b/". The slash at the end makes libcurl list the
    // folder instead of fetching a file of that name.
    x.kind = Exchange::Kind::list;
    // "%2F" keeps the path absolute: one CWD to the whole folder path, then LIST.
    x.url = url_root() + "%2F" + percent_encode(checked(folder.mid(1)), "/") + "/";
    perform(x);
    return TargetListing::success(parse_ftp_list(QByteArray::fromStdString(x.listing), folder));
}

MessageResult FtpClient::upload(const QString& local_file, const QString& remote_dir) const
{
    const QString folder = ftp_folder_path(remote_dir);
    const QString name = QFileInfo(local_file).fileName();
    // mid(1) drops the leading slash, which comes back as "%2F" in the URL.
    const std::string encoded_folder = percent_encode(checked(folder.mid(1)), "/");
    const std::string encoded_name = percent_encode(checked(name));
    if (name.isEmpty())
        throw TargetClientError("Yerel dosya adı boş.");
    // The file is checked and opened before any connection is made, and the isFile test keeps
    // folders out.
    QFile source(local_file);
    if (!QFileInfo(local_file).isFile() || !source.open(QIODevice::ReadOnly))
        throw TargetClientError("Yerel dosya okunamadı: " + shown_path(local_file));
    Exchange x;
    x.kind = Exchange::Kind::store;
    x.url = url_root() + "%2F" + encoded_folder + "/" + encoded_name;
    x.source = &source;
    x.source_size = std::uint64_t(source.size());
    perform(x);
    // on_read stops at the size taken at the start, so a file that grew would arrive cut off
    // without any error from libcurl. This comparison reports it, though the server has already
    // stored its copy by then.
    if (QFileInfo(local_file).size() != qint64(x.source_size))
        throw TargetClientError("Dosya gönderilirken değişti: " + shown_path(local_file));
    return MessageResult::success(quoted(name) + QStringLiteral(" FTP sunucusuna yüklendi."));
}

MessageResult FtpClient::download(const QString& remote_file_path, const QString& local_dest) const
{
    const std::string remote = checked(remote_file_path);
    // With a trailing slash libcurl would list a folder rather than retrieve a file.
    if (remote.empty() || remote.back() == '/')
        throw TargetClientError("İndirilecek FTP yolu bir dosya değil.");
    if (!DownloadPart::acceptable_destination(local_dest))
        throw TargetClientError(quoted(QFileInfo(local_dest).fileName()).toStdString() +
                                " yerel dosya adı olarak kullanılamaz.");
    DownloadPart part(local_dest);
    Exchange x;
    x.kind = Exchange::Kind::retrieve;
    // The path goes to SIZE and RETR as it stands, without any CWD.
    x.url = url_root() + percent_encode(remote, "/");
    x.part = &part;
    perform(x);
    // Reached only when perform did not throw, so a broken transfer is never committed.
    part.commit();
    return MessageResult::success(quoted(QFileInfo(local_dest).fileName()) +
                                  QStringLiteral(" FTP sunucusundan indirildi."));
}

}  // namespace vev
