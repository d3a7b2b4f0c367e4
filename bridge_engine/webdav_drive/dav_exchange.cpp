/*
 * Carries one request and its answer over the connection state in Impl. The request side reads
 * from the Beast parser, and read_body() drains the body into a sink, remembering a failure in
 * `body_failed` so that nobody reads on. The answer side must be called in order: send_response()
 * creates the head that send_header() and end_headers() dereference, and write() then puts raw
 * body bytes on the socket. Failed socket writes surface as DavClientGone.
 */
#include "bridge_engine/webdav_drive/dav_exchange_p.h"

#include "cloud_engine/signin/oauth_result_page.h"


#include <array>
#include <ctime>
#include <limits>

namespace vev {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

constexpr std::size_t kBodyPiece = 256 * 1024;
const char* const kServerName = "VevZozod-WebDAV/1.0";

// RFC 7231 date, without the locale.
std::string http_date()
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // Two digits with a leading zero, for 0 to 99: 7 gives "07".
    auto two = [](int v) { return std::string{char('0' + v / 10), char('0' + v % 10)}; };
    // tm_wday and tm_mon count from 0 (Sunday, January) and index the tables directly; tm_year
    // counts from 1900, so 124 gives 2024.
    return std::string(days[utc.tm_wday]) + ", " + two(utc.tm_mday) + " " + months[utc.tm_mon] + " " +
           std::to_string(utc.tm_year + 1900) + " " + two(utc.tm_hour) + ":" + two(utc.tm_min) + ":" +
           two(utc.tm_sec) + " GMT";
}

}  // namespace

DavExchange::DavExchange(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the public header only
// declares it.
DavExchange::~DavExchange() = default;

std::string DavExchange::method() const { return std::string(impl_->parser.get().method_string()); }
std::string DavExchange::path() const { return std::string(impl_->parser.get().target()); }
int DavExchange::port() const { return impl_->port; }

bool DavExchange::has_header(std::string_view name) const
{
    const auto& fields = impl_->parser.get();
    return fields.find(beast::string_view(name.data(), name.size())) != fields.end();
}

// The fallback stands in for an absent header only; one sent with an empty value gives an empty
// string. Of repeated headers the first is taken.
std::string DavExchange::header(std::string_view name, std::string_view fallback) const
{
    const auto& fields = impl_->parser.get();
    const auto it = fields.find(beast::string_view(name.data(), name.size()));
    return it == fields.end() ? std::string(fallback) : std::string(it->value());
}

std::optional<std::uint64_t> DavExchange::announced_length() const
{
    const auto length = impl_->parser.content_length();
    if (!length)
        return std::nullopt;
    return std::uint64_t(*length);
}

bool DavExchange::body_pending() const { return !impl_->body_failed && !impl_->parser.is_done(); }

DavExchange::BodyEnd DavExchange::read_body(const std::function<bool(const char*, std::size_t)>& sink,
                                            std::uint64_t limit)
{
    Impl& d = *impl_;
    if (d.body_failed)
        return BodyEnd::cut_short;
    // Refused before a byte is read. `body_failed` stays false, so body_pending() still reports
    // the unread body. A body without an announced length is measured against the limit as it
    // arrives.
    if (const auto length = announced_length(); length && *length > limit)
        return BodyEnd::too_large;
    d.stream.set_deadline(DeadlineSocketStream::Clock::time_point::max());
    d.stream.set_idle_ms(d.limits.idle_timeout_ms);
    // new char[] leaves the piece uninitialised; make_unique would zero 256 KiB for every body.
    std::unique_ptr<char[]> piece(new char[kBodyPiece]);
    std::uint64_t total = 0;
    while (!d.parser.is_done()) {
        auto& body = d.parser.get().body();
        body.data = piece.get();
        body.size = kBodyPiece;
        beast::error_code ec;
        http::read(d.stream, d.buffer, d.parser, ec);
        // Beast's way of saying that the piece is full while more body follows, not a failure.
        if (ec == http::error::need_buffer)
            ec = {};
        // The parser lowers body.size to the room left over. A body of 600000 bytes read without
        // error comes as 262144, 262144 and 75712.
        const std::size_t got = kBodyPiece - body.size;
        if (ec) {
            d.body_failed = true;
            return BodyEnd::cut_short;
        }
        if (got == 0)
            continue;
        total += got;
        // Checked before the sink is called, so it gets no byte past the limit: with a limit of
        // 300000 and two full pieces, the first is delivered and the second dropped.
        if (total > limit) {
            d.body_failed = true;
            return BodyEnd::too_large;
        }
        if (!sink(piece.get(), got)) {
            d.body_failed = true;
            return BodyEnd::refused_by_sink;
        }
    }
    return BodyEnd::complete;
}

void DavExchange::send_response(int code, std::string_view reason)
{
    Impl& d = *impl_;
    // Replaces any head built before, along with its headers. Nothing is sent until end_headers(),
    // although response_started() answers true from here on.
    d.head.emplace();
    d.head->version(10);
    d.head->result(static_cast<unsigned>(code));
    // Without a reason Beast supplies the standard phrase for the code.
    if (!reason.empty())
        d.head->reason(beast::string_view(reason.data(), reason.size()));
    d.head->set(http::field::server, kServerName);
    d.head->set(http::field::date, http_date());
    d.started = true;
}

void DavExchange::send_header(std::string_view name, std::string_view value)
{
    // insert() adds a line even when the name is already there, where set() would replace it.
    impl_->head->insert(beast::string_view(name.data(), name.size()), beast::string_view(value.data(), value.size()));
}

void DavExchange::end_headers()
{
    Impl& d = *impl_;
    d.stream.set_deadline(DeadlineSocketStream::Clock::time_point::max());
    d.stream.set_idle_ms(d.limits.idle_timeout_ms);
    http::serializer<false, http::empty_body> sr(*d.head);
    beast::error_code ec;
    http::write_header(d.stream, sr, ec);
    // Set even when the write failed, since part of the head may already have gone out.
    d.head_sent = true;
    if (ec)
        throw DavClientGone(ec.message());
}

// Whole pieces to the socket in one call each: a file's blocks are large, and asio::write would cut
// them into 64 KiB sends, each a round through the loopback stack and a wake-up of the reader.
void DavExchange::write(const char* data, std::size_t size)
{
    beast::error_code ec;
    while (size > 0) {
        const std::size_t n = impl_->stream.write_some(boost::asio::buffer(data, size), ec);
        // Zero bytes without an error counts as a lost client too; otherwise the loop would never
        // end.
        if (ec || n == 0)
            throw DavClientGone(ec ? ec.message() : std::string("the connection took no bytes"));
        data += n;
        size -= n;
    }
}

bool DavExchange::response_started() const { return impl_->started; }
void DavExchange::mark_broken() { impl_->broken = true; }
bool DavExchange::broken() const { return impl_->broken; }

void DavExchange::send_error(int code, std::string_view reason)
{
    send_response(code, reason);
    const std::string phrase =
        reason.empty() ? std::string(http::obsolete_reason(static_cast<http::status>(code))) : std::string(reason);
    // Escaped because a caller's reason may hold characters that HTML reads as markup. Code 404
    // without a reason gives "404 Not Found".
    const std::string title = std::to_string(code) + " " + html_escape(phrase);
    const std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
                             "</title></head><body><h1>" + title + "</h1></body></html>\n";
    send_header("Content-Type", "text/html; charset=utf-8");
    send_header("Content-Length", std::to_string(page.size()));
    end_headers();
    write(page);
}

}  // namespace vev
