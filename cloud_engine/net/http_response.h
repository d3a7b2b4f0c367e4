#pragma once

#include "cloud_engine/net/http_headers.h"

#include <cstdint>
#include <string>

namespace vev {

// The final answer (after any followed redirects and 1xx answers).
struct HttpResponse {
    long status = 0;
    std::string reason;  // empty over HTTP/2
    HttpHeaders headers;
    // The body in memory; for streamed requests only an error answer's body lands here.
    std::string body;
    // Body bytes handed to the sink or the response file.
    std::uint64_t streamed_bytes = 0;

    bool success() const { return status >= 200 && status < 300; }
};

}  // namespace vev
