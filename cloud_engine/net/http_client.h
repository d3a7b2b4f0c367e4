#pragma once

#include "cloud_engine/net/http_request.h"
#include "cloud_engine/net/http_result.h"

#include <string_view>

namespace vev {

// Blocking HTTP(S) over libcurl. Each thread keeps one easy handle, so consecutive requests
// from a thread reuse its open connections. Never throws for network or server trouble; an
// exception thrown by the request's sink or progress hook comes out after the transfer stopped.
class HttpClient {
public:
    static HttpResult perform(const HttpRequest& request);

    // Header names must be tokens; values may not hold control characters (a tab is allowed).
    static bool valid_header_name(std::string_view name);
    static bool valid_header_value(std::string_view value);
};

}  // namespace vev
