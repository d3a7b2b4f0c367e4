#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vev {

struct HttpResponse;

// Bytes moved so far; totals are 0 while unknown.
struct HttpProgress {
    std::uint64_t download_now = 0;
    std::uint64_t download_total = 0;
    std::uint64_t upload_now = 0;
    std::uint64_t upload_total = 0;
};

// A part of a local file sent as the request body (an upload chunk, or a whole small file).
struct FileRegion {
    QString path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent in this order; values with control characters make the request fail before sending.
    std::vector<std::pair<std::string, std::string>> headers;

    // Body: memory or a file region, never both. POST, PUT and PATCH without either send an empty body.
    std::optional<std::string> body;
    std::optional<FileRegion> body_file;
    // Bytes sent before and after body_file (a multipart body streamed from disk); unused without it.
    std::string body_prefix;
    std::string body_suffix;

    // Where a success (2xx) answer's body goes: memory (up to max_body_bytes), body_sink, or
    // response_file (created or truncated; the caller picks a temporary name and renames it).
    // Error answers always land in memory, so their text can be shown.
    std::size_t max_body_bytes = 64u * 1024u * 1024u;
    std::function<bool(const char* data, std::size_t size)> body_sink;  // false stops the transfer
    QString response_file;
    // Size of the pieces a streamed answer is received in; 0 leaves the client's own choice.
    std::size_t stream_piece_bytes = 0;

    // Seconds for the connection and for every wait without progress; there is no overall limit.
    int timeout_sec = 25;
    bool follow_redirects = false;
    std::string user_agent;                // empty: no User-Agent header
    std::string protocols = "https,http";  // allowed schemes, also for redirects

    std::function<bool(const HttpProgress&)> progress;  // false stops the transfer
    // Called once the headers of the success answer are in, before its first body byte (a download
    // reads its expected length there); false stops the transfer.
    std::function<bool(const HttpResponse&)> on_success_headers;
};

}  // namespace vev
