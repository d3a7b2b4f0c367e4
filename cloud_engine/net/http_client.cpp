/*
 * Runs one blocking HTTP request through libcurl and returns the answer together with an error
 * kind and text. The request is checked first, then its body and destination are laid out in a
 * Transfer, a curl handle is leased and configured, and libcurl calls the on_* functions from
 * inside easy_perform. These callbacks share the Transfer: the header callback decides whether
 * body bytes are streamed or collected, and a callback that ends the transfer notes the reason
 * there. Such a reason takes precedence over libcurl's own result code. Exceptions from the
 * caller's hooks are parked in the Transfer and rethrown once libcurl has returned.
 */
#include "cloud_engine/net/http_client.h"

#include "cloud_engine/net/curl_library.h"
#include "cloud_engine/net/url_codec.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

namespace vev {

namespace {

// VEV_CA_BUNDLE: a CA file that replaces the system's, for tests against a local TLS server; read once.
const std::string& ca_bundle_override() {
    static const std::string bundle = qEnvironmentVariable("VEV_CA_BUNDLE").toStdString();
    return bundle;
}

// Must run before a handle is leased. If loading libcurl throws, call_once leaves the flag unset,
// so the next request tries again.
void global_init_once() {
    static std::once_flag flag;
    std::call_once(flag, [] { curl::global_init(CURL_GLOBAL_DEFAULT); });
}

// One handle per thread; curl_easy_reset keeps its connection cache between requests.
struct ThreadHandle {
    CURL* handle = nullptr;
    // True while a lease is using the handle, so a nested request on this thread does not reset it
    // in mid-transfer.
    bool busy = false;
    // Runs at thread exit and closes the connections the handle kept open.
    ~ThreadHandle() {
        if (handle) curl::easy_cleanup(handle);
    }
};

thread_local ThreadHandle t_handle;

// Scoped use of a curl handle: the thread's own one when it is free, otherwise a temporary one.
// get() is null when libcurl could not create a handle.
class HandleLease {
public:
    HandleLease() {
        if (!t_handle.busy) {
            // A reused handle still carries the last request's options, among them pointers to its
            // finished Transfer, so they are wiped before anything new is set.
            if (!t_handle.handle) t_handle.handle = curl::easy_init();
            else curl::easy_reset(t_handle.handle);
            handle_ = t_handle.handle;
            shared_ = true;
            t_handle.busy = true;
        } else {
            // A request started from inside another one's callback gets a handle of its own.
            handle_ = curl::easy_init();
        }
    }
    ~HandleLease() {
        // The thread's handle is only marked free and stays open for the next request; a temporary
        // one is closed here.
        if (shared_) t_handle.busy = false;
        else if (handle_) curl::easy_cleanup(handle_);
    }
    // A copy would free the thread's handle early or close a temporary one twice.
    HandleLease(const HandleLease&) = delete;
    HandleLease& operator=(const HandleLease&) = delete;
    CURL* get() const { return handle_; }

private:
    CURL* handle_ = nullptr;
    bool shared_ = false;
};

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl::slist_free_all(list); }
};

std::string int_text(long long value) {
    // Room enough: the longest value, -9223372036854775808, takes 20 characters.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

bool is_token_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= 'a' && c <= 'z') return true;
    if (c >= '0' && c <= '9') return true;
    // strchr also finds the terminating NUL of its string, so a zero byte has to be excluded
    // separately.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// Applied to methods and header names; spaces, colons and line breaks fail, so neither can spill
// into the rest of the request.
bool valid_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return is_token_char(static_cast<unsigned char>(c));
    });
}

// State shared with the libcurl callbacks of one transfer.
struct Transfer {
    const HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    // The caller named a sink or a file for the answer; only the body of a success answer goes
    // there.
    bool streaming = false;

    // request body
    const std::string* memory_body = nullptr;
    std::unique_ptr<QFile> body_file;
    std::uint64_t file_length = 0;  // of body_file's region; body_length adds the prefix and suffix
    // Where the region to send starts within body_file.
    std::uint64_t body_offset = 0;
    std::uint64_t body_length = 0;
    // Position in the whole body, counted across prefix, file region and suffix; on_read advances
    // it and on_seek sets it.
    std::uint64_t body_sent = 0;

    // answer
    std::unique_ptr<QFile> out_file;
    // Set at the blank line that ends a header block, from that block's status; a new status line
    // clears it.
    bool in_success_body = false;

    // why a callback stopped the transfer
    HttpErrorKind stop_kind = HttpErrorKind::none;
    std::string stop_text;
    std::exception_ptr exception;

    // The first reason wins, so a later failure during clean-up cannot hide what really ended the
    // transfer.
    void stop(HttpErrorKind kind, std::string text) {
        if (stop_kind == HttpErrorKind::none) {
            stop_kind = kind;
            stop_text = std::move(text);
        }
    }
};

void parse_status_line(std::string_view line, HttpResponse& response) {
    // "HTTP/1.1 200 OK" or "HTTP/2 200"
    const std::size_t sp = line.find(' ');
    if (sp == std::string_view::npos) return;
    std::string_view rest = line.substr(sp + 1);
    const std::size_t sp2 = rest.find(' ');
    // "HTTP/1.1 404 Not Found" gives 404 and "Not Found". In "HTTP/2 200" there is no second
    // blank, so the code is the rest of the line and the reason stays empty.
    const std::string_view code = rest.substr(0, sp2);
    // Stays 0 when the code is not a number.
    long status = 0;
    std::from_chars(code.data(), code.data() + code.size(), status);
    response.status = status;
    response.reason = sp2 == std::string_view::npos ? std::string() : std::string(rest.substr(sp2 + 1));
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Line ends are stripped only at the back, since libcurl passes each header line with its CR
    // LF.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// libcurl calls this once per complete header line, status line and closing blank line included.
// Returning anything but the full size makes it fail the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        // A new answer begins (after 1xx or a followed redirect): forget the previous one.
        t->response->headers.clear();
        t->response->body.clear();
        t->in_success_body = false;
        parse_status_line(trim(line), *t->response);
        return n;
    }
    const std::string_view trimmed = trim(line);
    // The blank line closes the block: status and headers are complete, so this is where the
    // success hook can still refuse the answer before any of its body is handled.
    if (trimmed.empty()) {
        t->in_success_body = t->response->success();
        if (t->in_success_body && t->request->on_success_headers) {
            try {
                if (!t->request->on_success_headers(*t->response)) {
                    t->stop(HttpErrorKind::aborted, "Aktarım durduruldu.");
                    return 0;
                }
            } catch (...) {
                // An exception must not unwind through libcurl's C frames; it is kept here and
                // perform rethrows it.
                t->exception = std::current_exception();
                return 0;
            }
        }
        return n;
    }
    // Splits at the first colon only, so a value such as "12:34:56" keeps its own. A line without
    // a colon is ignored.
    const std::size_t colon = trimmed.find(':');
    if (colon != std::string_view::npos) {
        t->response->headers.add(std::string(trim(trimmed.substr(0, colon))), std::string(trim(trimmed.substr(colon + 1))));
    }
    return n;
}

// Receives the body in pieces and routes each to the sink, the file or memory. As with the header
// callback, a return other than the full size ends the transfer.
size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    try {
        const HttpRequest& req = *t->request;
        // An error answer is collected in memory even for a streamed request, so the caller can
        // read the server's message and the destination receives none of it.
        if (t->streaming && t->in_success_body) {
            // A sink takes precedence over response_file when both are given.
            if (req.body_sink) {
                if (!req.body_sink(data, n)) {
                    t->stop(HttpErrorKind::aborted, "Aktarım durduruldu.");
                    return 0;
                }
            } else {
                if (!t->out_file) {
                    // Opened at the first byte of a success body, not earlier, so a request that
                    // fails before that leaves an existing file untouched.
                    t->out_file = std::make_unique<QFile>(req.response_file);
                    if (!t->out_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                        t->stop(HttpErrorKind::local_io, "Hedef dosya açılamadı.");
                        return 0;
                    }
                }
                if (t->out_file->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
                    t->stop(HttpErrorKind::local_io, "Hedef dosyaya yazılamadı.");
                    return 0;
                }
            }
            t->response->streamed_bytes += n;
            return n;
        }
        // The limit covers collected bodies only. With a limit of 10 and 8 bytes held, a piece of
        // 2 still fits and a piece of 3 stops the transfer.
        if (t->response->body.size() + n > req.max_body_bytes) {
            t->stop(HttpErrorKind::too_large, "Yanıt izin verilen boyutu aşıyor.");
            return 0;
        }
        t->response->body.append(data, n);
        return n;
    } catch (...) {
        t->exception = std::current_exception();
        return 0;
    }
}

// Hands libcurl the next part of the body. A call serves only one of prefix, file region and
// suffix; a short count is fine, because libcurl asks again until the announced length is reached.
size_t on_read(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::uint64_t left = t->body_length - t->body_sent;
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(left, size * count));
    // Zero tells libcurl that the body is complete.
    if (want == 0) return 0;
    if (t->memory_body) {
        std::memcpy(buffer, t->memory_body->data() + t->body_sent, want);
        t->body_sent += want;
        return want;
    }
    const std::string& prefix = t->request->body_prefix;
    const std::uint64_t file_end = prefix.size() + t->file_length;
    // With a 10-byte prefix and 100 bytes of file, file_end is 110: position 4 reads the prefix at
    // 4, position 112 reads the suffix at 2.
    if (t->body_sent < prefix.size() || t->body_sent >= file_end) {
        const std::string& piece = t->body_sent < prefix.size() ? prefix : t->request->body_suffix;
        const std::uint64_t at = t->body_sent < prefix.size() ? t->body_sent : t->body_sent - file_end;
        const size_t n = static_cast<size_t>(std::min<std::uint64_t>(want, piece.size() - at));
        std::memcpy(buffer, piece.data() + at, n);
        t->body_sent += n;
        return n;
    }
    // Capped at the end of the region, since the file itself may go on beyond it.
    const size_t from_file = static_cast<size_t>(std::min<std::uint64_t>(want, file_end - t->body_sent));
    const qint64 got = t->body_file->read(buffer, static_cast<qint64>(from_file));
    if (got <= 0) {
        // The file shrank under us: sending fewer bytes than announced is a failure.
        t->stop(HttpErrorKind::local_io, "Gönderilen dosya beklenenden kısa.");
        return CURL_READFUNC_ABORT;
    }
    t->body_sent += static_cast<std::uint64_t>(got);
    return static_cast<size_t>(got);
}

// libcurl calls this to rewind the body when it has to send it again, for instance on a new
// connection. Only absolute positions within the body are accepted.
int on_seek(void* user, curl_off_t offset, int origin) {
    auto* t = static_cast<Transfer*>(user);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > t->body_length) return CURL_SEEKFUNC_FAIL;
    const std::uint64_t prefix = t->request->body_prefix.size();
    // Clamps the body position to the file region. With a 10-byte prefix and 100 bytes of file,
    // offset 4 gives 0, 60 gives 50, and 112, inside the suffix, gives 100.
    const std::uint64_t in_file = std::min(t->file_length, static_cast<std::uint64_t>(offset) - std::min<std::uint64_t>(offset, prefix));
    if (t->body_file && !t->body_file->seek(static_cast<qint64>(t->body_offset + in_file))) {
        return CURL_SEEKFUNC_FAIL;
    }
    // Moved only after the file seek succeeded, so counter and file position stay in step. For a
    // body in memory this is the whole seek.
    t->body_sent = static_cast<std::uint64_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// Installed only when the request has a progress hook, so the hook can be called without a check.
// A nonzero return makes libcurl abort the transfer.
int on_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    try {
        HttpProgress p;
        // Negative counts are raised to 0 first, as the conversion to unsigned would turn them
        // into huge numbers.
        p.download_total = static_cast<std::uint64_t>(std::max<curl_off_t>(dltotal, 0));
        p.download_now = static_cast<std::uint64_t>(std::max<curl_off_t>(dlnow, 0));
        p.upload_total = static_cast<std::uint64_t>(std::max<curl_off_t>(ultotal, 0));
        p.upload_now = static_cast<std::uint64_t>(std::max<curl_off_t>(ulnow, 0));
        if (!t->request->progress(p)) {
            t->stop(HttpErrorKind::aborted, "Aktarım durduruldu.");
            return 1;
        }
        return 0;
    } catch (...) {
        t->exception = std::current_exception();
        return 1;
    }
}

HttpError invalid(std::string text) { return HttpError{HttpErrorKind::invalid_request, std::move(text)}; }

// Prepares libcurl's text for an error message, since that text may quote the request's address.
std::string scrub(std::string_view detail, const HttpRequest& request) {
    std::string text = scrub_urls_in_text(detail);
    // Drop the query and credentials of our own address wherever they were quoted bare.
    if (const auto parts = parse_url(request.url); parts && parts->query.size() >= 3) {
        // Queries under three characters are left alone, because erasing such a short text
        // everywhere would mangle the message. An empty one would also be found at 0 forever; here
        // each pass shortens the text, so the loop ends.
        for (std::size_t at; (at = text.find(parts->query)) != std::string::npos;) text.erase(at, parts->query.size());
    }
    return text;
}

// Turns a libcurl failure into an error kind and a message. The error buffer is preferred as it
// tells more about this transfer; the generic text for the code is used when the buffer is empty.
HttpError classify(CURLcode code, const char* errbuf, const HttpRequest& request) {
    std::string detail = scrub(errbuf[0] ? std::string_view(errbuf) : std::string_view(curl::easy_strerror(code)), request);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    switch (code) {
    // Covers a connection that takes too long as well as a transfer that stalls, since libcurl
    // reports the low-speed limit with the same code. The seconds shown use the same minimum of 1
    // as perform.
    case CURLE_OPERATION_TIMEDOUT:
        return {HttpErrorKind::timeout,
                "Zaman aşımı: " + int_text(std::max(request.timeout_sec, 1)) + " saniye içinde yanıt alınamadı (" + detail + ")"};
    case CURLE_COULDNT_CONNECT:
        return {HttpErrorKind::connect, "Sunucuya bağlanılamadı (" + detail + ")"};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {HttpErrorKind::resolve, "Sunucu adı çözümlenemedi (" + detail + ")"};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return {HttpErrorKind::tls, "TLS hatası (" + detail + ")"};
    // Also reached when the address, or a redirect's target, uses a protocol that the request does
    // not allow.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return {HttpErrorKind::invalid_request, "Geçersiz adres (" + detail + ")"};
    default:
        return {HttpErrorKind::network, "Ağ hatası (" + detail + ")"};
    }
}

}  // namespace

bool HttpClient::valid_header_name(std::string_view name) { return valid_token(name); }

// Refuses control characters, CR and LF above all, since a line break would start another header.
// Tabs and bytes from 0x80 up pass, so UTF-8 text is accepted.
bool HttpClient::valid_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
}

// Blocks until the transfer ends. An HTTP error status is no error here: a 404 comes back as a
// response with that status. Exceptions from the caller's hooks, and a failure to load libcurl,
// leave as exceptions.
HttpResult HttpClient::perform(const HttpRequest& request) {
    HttpResult result;
    if (!valid_token(request.method)) {
        result.error = invalid("Geçersiz HTTP yöntemi.");
        return result;
    }
    if (!parse_url(request.url)) {
        result.error = invalid("Geçersiz adres.");
        return result;
    }
    if (!valid_header_value(request.user_agent)) {
        result.error = invalid("Geçersiz başlık değeri.");
        return result;
    }
    // libcurl does not copy the list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    auto append = [&header_list](const std::string& line) {
        // On failure libcurl returns null and leaves the old list as it was, still owned by
        // header_list.
        curl_slist* next = curl::slist_append(header_list.get(), line.c_str());
        if (next) {
            (void)header_list.release();
            // From the second header on, next is the very pointer already owned; without the
            // release before it, reset would free the list it is about to keep.
            header_list.reset(next);
        }
        return next != nullptr;
    };
    for (const auto& [name, value] : request.headers) {
        if (!valid_header_name(name) || !valid_header_value(value)) {
            // An invalid name is not quoted in the message; a placeholder stands in for it.
            result.error = invalid("Geçersiz başlık: " + (valid_header_name(name) ? name : std::string("(ad)")));
            return result;
        }
        // "Name;" is libcurl's way of sending a header with an empty value.
        if (!append(value.empty() ? name + ";" : name + ": " + value)) {
            result.error = invalid("Bellek yetersiz.");
            return result;
        }
    }
    // A name with nothing after the colon removes libcurl's own header. Otherwise it may announce
    // "Expect: 100-continue" for an upload and wait for the server's go-ahead before sending the
    // body.
    append("Expect:");

    Transfer t;
    t.request = &request;
    t.response = &result.response;
    t.streaming = static_cast<bool>(request.body_sink) || !request.response_file.isEmpty();

    // These methods send a body even when the caller gave none, so an empty POST still announces a
    // length of 0.
    const bool wants_body = request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    static const std::string empty_body;
    bool has_body = false;
    // A file region takes precedence over a body in memory; prefix and suffix are sent only with a
    // file.
    if (request.body_file) {
        t.body_file = std::make_unique<QFile>(request.body_file->path);
        if (!t.body_file->open(QIODevice::ReadOnly) ||
            !t.body_file->seek(static_cast<qint64>(request.body_file->offset))) {
            result.error = {HttpErrorKind::local_io, "Gönderilecek dosya açılamadı."};
            return result;
        }
        t.body_offset = request.body_file->offset;
        t.file_length = request.body_file->length;
        t.body_length = request.body_prefix.size() + t.file_length + request.body_suffix.size();
        has_body = true;
    } else if (request.body || wants_body) {
        // Points into the request, or at the static empty string, without copying; both outlive
        // the transfer.
        t.memory_body = request.body ? &*request.body : &empty_body;
        t.body_length = t.memory_body->size();
        has_body = true;
    }

    global_init_once();
    // Declared after the Transfer and the header list, so the handle is given back before they are
    // destroyed.
    HandleLease lease;
    CURL* h = lease.get();
    if (!h) {
        result.error = {HttpErrorKind::network, "HTTP istemcisi başlatılamadı."};
        return result;
    }
    char errbuf[CURL_ERROR_SIZE];
    // An empty buffer is how classify knows that libcurl wrote no text of its own.
    errbuf[0] = '\0';
    // At least 1, because libcurl reads 0 as its default connect timeout and as no low-speed limit
    // at all.
    const long wait = std::max(request.timeout_sec, 1);

    curl::easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl::easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for its timeouts, which would be unsound in a process with
    // several threads.
    curl::easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl::easy_setopt(h, CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
    // Redirects get the same list, so following one cannot lead to a protocol the caller did not
    // allow.
    curl::easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, request.protocols.c_str());
    curl::easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    // An eleventh redirect fails the transfer, and classify reports it as a network error.
    if (request.follow_redirects) curl::easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // Per-wait limits only: a large transfer that keeps moving never times out.
    curl::easy_setopt(h, CURLOPT_CONNECTTIMEOUT, wait);
    curl::easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Together with the limit of 1 byte per second: with a timeout of 30, a transfer ends after
    // about 30 seconds of silence, however long it has run.
    curl::easy_setopt(h, CURLOPT_LOW_SPEED_TIME, wait);
    if (!request.user_agent.empty()) curl::easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl::easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    curl::easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl::easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl::easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_write);
    curl::easy_setopt(h, CURLOPT_WRITEDATA, &t);
    // Streamed answers (downloads) take larger pieces: fewer callbacks and writes per file. The handle is
    // reused, so every request sets its own size.
    const long stream_piece =
        request.stream_piece_bytes > 0 ? static_cast<long>(request.stream_piece_bytes) : 512L * 1024L;
    curl::easy_setopt(h, CURLOPT_BUFFERSIZE, t.streaming ? stream_piece : static_cast<long>(CURL_MAX_WRITE_SIZE));
    // A proxy's "200 Connection established" is no answer of the server: the header hook sees the
    // final answer's block alone, so the success hook fires once.
    curl::easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (const std::string& bundle = ca_bundle_override(); !bundle.empty())
        curl::easy_setopt(h, CURLOPT_CAINFO, bundle.c_str());
    // libcurl sends a request once more when a reused connection turns out dead before any answer
    // byte. GETs and upload chunks (Content-Range) bear that; a POST may not (a folder created
    // twice, "Name 1"), so every POST goes on a connection of its own. The rest keep reusing.
    if (request.method == "POST") curl::easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);

    if (request.method == "HEAD") {
        // Tells libcurl that no body follows. With the method name alone it would wait for the
        // body that the answer's Content-Length describes.
        curl::easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        curl::easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (has_body) {
        // Upload mode streams through the read callback; CUSTOMREQUEST keeps the method.
        curl::easy_setopt(h, CURLOPT_UPLOAD, 1L);
        // Becomes the Content-Length, which on_read then has to fill exactly.
        curl::easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t.body_length));
        curl::easy_setopt(h, CURLOPT_READFUNCTION, &on_read);
        curl::easy_setopt(h, CURLOPT_READDATA, &t);
        curl::easy_setopt(h, CURLOPT_SEEKFUNCTION, &on_seek);
        curl::easy_setopt(h, CURLOPT_SEEKDATA, &t);
    }
    if (request.progress) {
        // libcurl leaves progress reports off by default, and without this the callback would not
        // be called.
        curl::easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl::easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl::easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    }

    const CURLcode code = curl::easy_perform(h);
    // The handle outlives this call: drop pointers into our stack frame.
    curl::easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    // The list is freed on return, while the thread's handle stays open with whatever options it
    // still has.
    curl::easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);

    // Rethrown only after the handle has let go of the local pointers; the lease and the header
    // list are released while the stack unwinds.
    if (t.exception) std::rethrow_exception(t.exception);
    if (t.out_file) {
        // QFile buffers its writes, so a full disk may show only here. The stop recorded now is
        // reported below even though libcurl itself succeeded.
        if (!t.out_file->flush()) t.stop(HttpErrorKind::local_io, "Hedef dosyaya yazılamadı.");
        t.out_file->close();
    }
    if (code != CURLE_OK) {
        // When a callback stopped the transfer, libcurl knows only that it was cut short; the
        // recorded reason says why.
        if (t.stop_kind != HttpErrorKind::none) result.error = {t.stop_kind, t.stop_text};
        else result.error = classify(code, errbuf, request);
        return result;
    }
    if (t.stop_kind != HttpErrorKind::none) {
        result.error = {t.stop_kind, t.stop_text};
        return result;
    }
    long status = 0;
    curl::easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // libcurl's status replaces the one parsed from the status line unless it has none to give.
    if (status != 0) result.response.status = status;
    // An empty success answer still leaves the file the caller asked for.
    if (result.response.success() && !request.response_file.isEmpty() && !request.body_sink && !t.out_file) {
        // No body byte arrived, so on_write did not open the file; opening it here creates it or
        // empties an older one.
        QFile empty(request.response_file);
        if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            result.error = {HttpErrorKind::local_io, "Hedef dosya açılamadı."};
        }
    }
    return result;
}

}  // namespace vev
