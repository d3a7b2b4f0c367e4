/*
 * Runs an HTTP server on two loopback ports, with one accept thread per port and one blocking
 * thread per connection. accept_loop hands each socket to serve_connection, which reads a request,
 * logs it, lets take_fault spoil or replace the answer, and otherwise asks dispatch for one.
 * Separate mutexes guard the log, faults, routes, drive state and open connections, so tests can
 * change settings while requests are served. stop() wakes the blocked threads and joins them, and
 * it must finish before the object goes away.
 */
#include "tests/fakes/fake_graph_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <limits>
#include <chrono>
#include <stdexcept>

namespace vev::fake {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct FakeGraphServer::Listener {
    int index = 0;
    // Declared before the acceptor, which is built on it and must be destroyed first. It is never
    // run, as all calls are blocking.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;
};

namespace {

std::string number_text(long long value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

bool path_matches(const std::string& pattern, bool prefix, const std::string& path) {
    // An empty pattern matches every path, which lets a fault rule or route cover a whole
    // listener.
    if (pattern.empty()) return true;
    return prefix ? path.compare(0, pattern.size(), pattern) == 0 : path == pattern;
}

// Writes a generated body in pieces. False when the connection is to close afterwards.
bool write_generated(tcp::socket& socket, const FakeResponse& answer, bool head_only, bool keep_alive, bool cut,
                     beast::error_code& ec) {
    http::response<http::empty_body> res{static_cast<http::status>(answer.status), 11};
    bool close_after = !keep_alive || cut;
    for (const auto& [name, value] : answer.headers) {
        if (same_header_name(name, "Connection") && same_header_name(value, "close")) close_after = true;
        res.insert(name, value);
    }
    // The response object has an empty body, so the length is set by hand; only the header is
    // serialized and the bytes follow through plain writes.
    res.content_length(*answer.generated_size);
    res.keep_alive(!close_after);
    http::response_serializer<http::empty_body> head{res};
    http::write_header(socket, head, ec);
    // A whole number of periods per piece, so every piece starts at 'a'.
    static const std::string piece = [] {
        // 26 * 2520 = 65520 bytes. Built once and then only read, so connection threads share it.
        std::string p(26u * 2520u, '\0');
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<char>('a' + (i % 26));
        return p;
    }();
    // HEAD announces the full length but sends no body.
    std::uint64_t left = head_only ? 0 : *answer.generated_size;
    if (cut) left /= 2;  // the whole length announced, half sent
    while (!ec && left > 0) {
        // A body of 100000 bytes goes out as 65520 and then 34480.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        asio::write(socket, asio::buffer(piece.data(), n), ec);
        left -= n;
    }
    return !ec && !close_after;
}

}  // namespace

// The identity's own token is valid from the start, so a test needs no setup for it. dispatch
// takes the first match in the table, so the order of these calls decides between overlapping
// routes.
FakeGraphServer::FakeGraphServer() {
    valid_tokens_.insert(identity_.access_token);
    install_identity_routes();
    install_graph_routes();
    install_download_routes();
    install_download_variant_routes();
    install_upload_routes();
}

// The threads use this object, so they must be joined before its members are destroyed.
FakeGraphServer::~FakeGraphServer() { stop(); }

std::string FakeGraphServer::origin() const { return "http://127.0.0.1:" + number_text(port_); }
std::string FakeGraphServer::second_origin() const { return "http://127.0.0.1:" + number_text(second_port_); }

void FakeGraphServer::start() {
    if (started_) return;
    for (int i = 0; i < 2; ++i) {
        auto listener = std::make_unique<Listener>();
        listener->index = i;
        // Port 0 lets the system pick a free port, so parallel test runs do not collide.
        const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        listener->acceptor.open(endpoint.protocol());
        listener->acceptor.bind(endpoint);
        listener->acceptor.listen(64);
        (i == 0 ? port_ : second_port_) = listener->acceptor.local_endpoint().port();
        listeners_.push_back(std::move(listener));
    }
    started_ = true;
    // Threads start in a second loop, after both ports are known, because answers on the first
    // port contain addresses on the second.
    for (auto& listener : listeners_) {
        Listener* raw = listener.get();
        listener->thread = std::thread([this, raw] { accept_loop(raw); });
    }
}

// The sockets must already be bound and listening, as neither is done here. The acceptors take
// over the descriptors and close them.
void FakeGraphServer::start_on(int first_fd, int second_fd) {
    if (started_) return;
    const int fds[2] = {first_fd, second_fd};
    for (int i = 0; i < 2; ++i) {
        auto listener = std::make_unique<Listener>();
        listener->index = i;
        listener->acceptor.assign(tcp::v4(), fds[i]);
        (i == 0 ? port_ : second_port_) = listener->acceptor.local_endpoint().port();
        listeners_.push_back(std::move(listener));
    }
    started_ = true;
    for (auto& listener : listeners_) {
        Listener* raw = listener.get();
        listener->thread = std::thread([this, raw] { accept_loop(raw); });
    }
}

void FakeGraphServer::stop() {
    // The exchange lets only the first call through. Neither flag is reset, so a stopped server
    // cannot be started again.
    if (!started_ || stopping_.exchange(true)) return;
    for (auto& listener : listeners_) {
        // shutdown() wakes a thread blocked in accept(); closing happens on that thread.
        ::shutdown(listener->acceptor.native_handle(), SHUT_RDWR);
    }
    // Accept threads are joined first; after that no new connection can be added behind the sweep
    // below.
    for (auto& listener : listeners_) {
        if (listener->thread.joinable()) listener->thread.join();
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(conn_mutex_);
        // Wakes threads blocked reading or writing. They are joined outside the lock because each
        // takes conn_mutex_ on its way out.
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
        threads.swap(threads_);
    }
    // stopping_ was set before conn_mutex_ was taken above, so a thread in wait_or_stop either
    // sees the flag or is already waiting for this call.
    stop_cv_.notify_all();
    for (auto& t : threads) {
        if (t.joinable()) t.join();
    }
    listeners_.clear();
}

void FakeGraphServer::accept_loop(Listener* listener) {
    while (!stopping_) {
        beast::error_code ec;
        tcp::socket socket(listener->io);
        listener->acceptor.accept(socket, ec);
        if (ec) {
            if (stopping_) break;
            continue;
        }
        const std::uint64_t id = next_connection_id_++;
        // Detaches the descriptor from the listener's io_context, so the connection thread can
        // attach it to its own.
        const int fd = socket.release(ec);
        if (ec) continue;
        std::lock_guard lock(conn_mutex_);
        // Checked again under the lock: a connection accepted while stop() runs is closed here
        // instead of getting a thread.
        if (stopping_) {
            ::close(fd);
            break;
        }
        // Registered under the same lock as the new thread, so the entry exists before that thread
        // can erase it.
        open_fds_.insert(fd);
        threads_.emplace_back([this, index = listener->index, fd, id] { serve_connection(index, fd, id); });
    }
    beast::error_code ignored;
    listener->acceptor.close(ignored);
}

// True when the full time has passed, false as soon as the server is stopping.
bool FakeGraphServer::wait_or_stop(int ms) {
    std::unique_lock lock(conn_mutex_);
    return !stop_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void FakeGraphServer::serve_connection(int listener_index, int fd, std::uint64_t connection_id) {
    asio::io_context io;
    tcp::socket socket(io);
    beast::error_code ec;
    socket.assign(tcp::v4(), fd, ec);
    // Lives across requests, because a read may already take in the start of the next one on a
    // kept-alive connection.
    beast::flat_buffer buffer;
    while (!ec && !stopping_) {
        // Hands the body over piece by piece, so a large upload need not fit in memory.
        http::request_parser<http::buffer_body> parser;
        // boost::none is mishandled by Beast 1.74 (a known length always exceeds it).
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        parser.header_limit(64 * 1024);
        http::read_header(socket, buffer, parser, ec);
        if (ec) break;

        FakeRequest request;
        request.listener = listener_index;
        request.connection_id = connection_id;
        const auto& head = parser.get();
        request.method = std::string(head.method_string());
        request.target = std::string(head.target());
        const std::size_t q = request.target.find('?');
        request.path = request.target.substr(0, q);
        request.query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
        for (const auto& f : head) request.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));

        // A client that sent this header may hold its body back until the interim answer arrives.
        if (const auto expect = request.header("Expect"); expect && same_header_name(*expect, "100-continue")) {
            http::response<http::empty_body> cont{http::status::continue_, 11};
            http::write(socket, cont, ec);
            if (ec) break;
        }
        std::size_t kept_limit;
        {
            std::lock_guard lock(log_mutex_);
            kept_limit = kept_body_limit_;
        }
        char chunk[64 * 1024];
        while (!parser.is_done()) {
            parser.get().body().data = chunk;
            parser.get().body().size = sizeof chunk;
            http::read(socket, buffer, parser, ec);
            // need_buffer only means that the chunk is full; the loop goes on with an empty one.
            if (ec == http::error::need_buffer) ec = {};
            if (ec) break;
            // After the read, size is the unused part of the chunk: 65536 with 60000 left over
            // means 5536 bytes arrived.
            const std::size_t n = sizeof chunk - parser.get().body().size;
            request.body_size += n;
            // Keeps the first kept_limit bytes while body_size counts them all. With a limit of
            // 10, a 64-byte body is logged as 10 bytes with a size of 64.
            if (request.body.size() < kept_limit) request.body.append(chunk, std::min(n, kept_limit - request.body.size()));
        }
        if (ec) break;
        const bool keep_alive = parser.keep_alive();
        {
            std::lock_guard lock(log_mutex_);
            // Logged once the body is complete but before faults apply, so a dropped request
            // appears in the log and an aborted one does not.
            request.sequence = ++sequence_;
            log_.push_back(request);
        }

        const std::optional<FakeFault> fault = take_fault(request);
        // The delay comes first and combines with any other effect of the fault. Leaving the loop
        // closes the connection without an answer.
        if (fault && fault->delay_ms > 0 && !wait_or_stop(fault->delay_ms)) break;
        if (fault && fault->drop) break;

        FakeResponse answer;
        // The fault's status replaces the handler, which never runs, so the request changes
        // nothing in the drive.
        if (fault && fault->status != 0) {
            answer.status = fault->status;
            answer.body = fault->body;
            if (!fault->content_type.empty()) answer.headers.emplace_back("Content-Type", fault->content_type);
        } else {
            try {
                answer = dispatch(request);
            } catch (const std::exception& e) {
                // An exception leaving the thread function would end the whole process, so it
                // becomes a 500 answer.
                answer = FakeResponse::text(500, std::string("fake server failure: ") + e.what());
            }
        }
        if (answer.raw) {
            const std::string& raw = *answer.raw;
            // Without a pause everything goes out at once. With one, 100 raw bytes and
            // raw_pause_at 40 are sent as 40, the wait, then 60. The bytes go out verbatim, with
            // no added headers, and the connection closes after them.
            const std::size_t first = answer.raw_pause_ms > 0 ? std::min(answer.raw_pause_at, raw.size()) : raw.size();
            asio::write(socket, asio::buffer(raw.data(), first), ec);
            if (!ec && first < raw.size() && wait_or_stop(answer.raw_pause_ms))
                asio::write(socket, asio::buffer(raw.data() + first, raw.size() - first), ec);
            break;
        }
        // A negative value means no header; zero is sent.
        if (fault && fault->retry_after >= 0) answer.headers.emplace_back("Retry-After", number_text(fault->retry_after));
        if (answer.generated_size) {
            if (!write_generated(socket, answer, request.method == "HEAD", keep_alive, fault && fault->short_body, ec)) break;
            continue;
        }

        http::response<http::string_body> res{static_cast<http::status>(answer.status), 11};
        bool close_after = !keep_alive;
        for (const auto& [name, value] : answer.headers) {
            if (same_header_name(name, "Connection") && same_header_name(value, "close")) close_after = true;
            // insert() adds rather than replaces, so a header given twice is sent twice.
            res.insert(name, value);
        }
        res.body() = std::move(answer.body);
        // Must run while the body is whole: it sets Content-Length, which HEAD and a shortened
        // answer still announce in full.
        res.prepare_payload();
        res.keep_alive(!close_after);
        if (request.method == "HEAD") res.body().clear();
        const bool cut = fault && fault->short_body;
        if (cut) {
            // Content-Length stays that of the whole body.
            res.body().resize(res.body().size() / 2);
            close_after = true;
        }
        http::write(socket, res, ec);
        if (close_after) break;
    }
    beast::error_code ignored;
    {
        // Erased and closed under one lock, so stop() cannot shut down a descriptor number that
        // the system has already given to something else.
        std::lock_guard lock(conn_mutex_);
        open_fds_.erase(fd);
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }
}

std::optional<FakeFault> FakeGraphServer::take_fault(const FakeRequest& request) {
    std::lock_guard lock(fault_mutex_);
    for (auto& rule : faults_) {
        if (rule.listener >= 0 && rule.listener != request.listener) continue;
        if (!rule.method.empty() && rule.method != request.method) continue;
        if (!path_matches(rule.path, rule.prefix, request.path)) continue;
        // Counts matching requests even when the rule does not fire. With nth 2 and times 1, the
        // first passes, the second gets the fault and the third goes on to later rules. A negative
        // times never runs out.
        ++rule.seen;
        if (rule.seen < rule.nth) continue;
        if (rule.times >= 0 && rule.fired >= rule.times) continue;
        ++rule.fired;
        // The first rule that fires ends the search, so later rules do not count this request.
        return rule.fault;
    }
    return std::nullopt;
}

FakeResponse FakeGraphServer::dispatch(const FakeRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(routes_mutex_);
        // Test routes come first and so override built-in ones for the same address.
        for (const auto* table : {&test_routes_, &routes_}) {
            for (const auto& route : *table) {
                if (route.listener != request.listener) continue;
                if (!route.method.empty() && route.method != request.method) continue;
                if (!path_matches(route.path, route.prefix, request.path)) continue;
                handler = route.handler;
                break;
            }
            if (handler) break;
        }
    }
    if (!handler) return FakeResponse::graph_error(404, "itemNotFound", "No route for this address.");
    // Called on a copy and without the lock, so a handler may add or clear routes and a slow one
    // does not hold up other connections.
    return handler(request);
}

void FakeGraphServer::add_route(std::string method, std::string path, bool prefix, Handler handler, int listener) {
    std::lock_guard lock(routes_mutex_);
    test_routes_.push_back(Route{std::move(method), std::move(path), prefix, listener, std::move(handler)});
}

void FakeGraphServer::clear_routes() {
    std::lock_guard lock(routes_mutex_);
    // The built-in routes stay.
    test_routes_.clear();
}

void FakeGraphServer::add_fault(FaultRule rule) {
    std::lock_guard lock(fault_mutex_);
    faults_.push_back(std::move(rule));
}

void FakeGraphServer::clear_faults() {
    std::lock_guard lock(fault_mutex_);
    faults_.clear();
}

std::vector<FakeRequest> FakeGraphServer::requests() const {
    std::lock_guard lock(log_mutex_);
    // A copy, so the caller can read it while new requests arrive.
    return log_;
}

std::size_t FakeGraphServer::request_count() const {
    std::lock_guard lock(log_mutex_);
    return log_.size();
}

void FakeGraphServer::clear_log() {
    std::lock_guard lock(log_mutex_);
    // sequence_ is left alone, so numbering continues over a cleared log.
    log_.clear();
}

void FakeGraphServer::set_kept_body_limit(std::size_t bytes) {
    std::lock_guard lock(log_mutex_);
    kept_body_limit_ = bytes;
}

void FakeGraphServer::set_valid_token(std::string token) {
    std::lock_guard lock(state_mutex_);
    // An empty token therefore leaves none valid, and Graph requests get 401 until one is added.
    valid_tokens_.clear();
    if (!token.empty()) valid_tokens_.insert(std::move(token));
}

void FakeGraphServer::add_valid_token(std::string token) {
    std::lock_guard lock(state_mutex_);
    if (!token.empty()) valid_tokens_.insert(std::move(token));
}

void FakeGraphServer::set_accept_issued_tokens(bool on) {
    std::lock_guard lock(state_mutex_);
    accept_issued_tokens_ = on;
}

void FakeGraphServer::set_page_size(int items) {
    std::lock_guard lock(state_mutex_);
    // Zero or less removes the cap; list_children then follows $top alone.
    page_size_ = items;
}

std::string FakeGraphServer::dump_drive() const {
    std::lock_guard lock(state_mutex_);
    return drive_.dump();
}

}  // namespace vev::fake
