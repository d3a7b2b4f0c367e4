#pragma once

#include <string>

namespace vev {

enum class HttpErrorKind {
    none,
    invalid_request,  // refused before sending: bad method, header or address
    timeout,          // no progress within the request's time-out
    connect,          // connection refused or unreachable
    resolve,          // host name not found
    tls,
    network,          // any other transfer failure (dropped connection, short body, ...)
    aborted,          // the progress hook or the sink asked to stop
    too_large,        // the answer went past max_body_bytes
    local_io,         // the body file or the response file failed
};

// A failure that carries no URL query, user name or password in its text.
struct HttpError {
    HttpErrorKind kind = HttpErrorKind::none;
    std::string text;

    bool is_timeout() const { return kind == HttpErrorKind::timeout; }
};

}  // namespace vev
