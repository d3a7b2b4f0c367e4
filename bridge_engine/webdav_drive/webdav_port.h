#pragma once

namespace vev {

// TCP port of the local WebDAV drive on 127.0.0.1.
constexpr int WEBDAV_PORT = 53685;

}  // namespace vev
