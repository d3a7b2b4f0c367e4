#pragma once

#include <string>
#include <string_view>

namespace vev {

// Who may talk to the drive: only programs of this user on this machine, never a web page.

// The Host header must name the drive as 127.0.0.1:port or localhost:port (DNS rebinding).
bool dav_host_allowed(std::string_view host, int port);

// A request a browser sent on behalf of some page: it carries Origin, or a Sec-Fetch-Site other than
// "none" or "same-origin".
bool dav_from_web_page(bool has_origin, std::string_view sec_fetch_site);

// Whether the peer of a loopback connection runs as this process's user, found through the system's
// socket table (Linux); elsewhere always true.
bool dav_peer_is_same_user(int socket_fd);

// The uid owning the TCP socket whose local port is `local_port` and whose remote port is `remote_port`,
// in the text of a /proc/net/tcp or tcp6 table; -1 when no line matches.
long dav_uid_in_socket_table(std::string_view table, unsigned local_port, unsigned remote_port);

}  // namespace vev
