#pragma once

#include <cstddef>
#include <cstdint>

namespace vev {

// What one connection may take of the drive's single serving thread.
struct DavServerLimits {
    int head_timeout_ms = 5000;    // request line and headers, in all
    int idle_timeout_ms = 30000;   // any one wait for body bytes, or for the client to take ours
    std::size_t max_head_bytes = 16 * 1024;
    std::uint64_t max_put_bytes = 250ull * 1024 * 1024 * 1024;  // OneDrive's own file size limit
    std::uint64_t max_unwanted_bytes = 1024 * 1024;              // other bodies, read and dropped
    int linger_ms = 2000;          // after the answer: draining what the client still sends
};

}  // namespace vev
