#include "bridge_engine/webdav_drive/dav_request_guard.h"

#include <QString>

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#ifdef __linux__
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vev {

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The port of an "ADDRHEX:PORTHEX" column.
bool column_port(std::string_view column, unsigned& port)
{
    const std::size_t colon = column.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view hex = column.substr(colon + 1);
    const auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), port, 16);
    return ec == std::errc() && ptr == hex.data() + hex.size();
}

}  // namespace

bool dav_host_allowed(std::string_view host, int port)
{
    const QString given = QString::fromUtf8(trimmed(host).data(), int(trimmed(host).size())).toLower();
    const QString suffix = QLatin1Char(':') + QString::number(port);
    return given == QLatin1String("127.0.0.1") + suffix || given == QLatin1String("localhost") + suffix;
}

bool dav_from_web_page(bool has_origin, std::string_view sec_fetch_site)
{
    if (has_origin)
        return true;
    const std::string_view site = trimmed(sec_fetch_site);
    return !site.empty() && site != "none" && site != "same-origin";
}

long dav_uid_in_socket_table(std::string_view table, unsigned local_port, unsigned remote_port)
{
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
            continue;
        unsigned lp = 0;
        unsigned rp = 0;
        if (!column_port(local, lp) || !column_port(remote, rp) || lp != local_port || rp != remote_port)
            continue;
        long value = -1;
        const auto [ptr, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), value);
        if (ec == std::errc() && ptr == uid.data() + uid.size())
            return value;
    }
    return -1;
}

bool dav_peer_is_same_user(int socket_fd)
{
#ifdef __linux__
    sockaddr_storage mine{};
    sockaddr_storage theirs{};
    socklen_t mine_len = sizeof mine;
    socklen_t theirs_len = sizeof theirs;
    if (::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&mine), &mine_len) != 0 ||
        ::getpeername(socket_fd, reinterpret_cast<sockaddr*>(&theirs), &theirs_len) != 0 ||
        mine.ss_family != AF_INET || theirs.ss_family != AF_INET)
        return false;
    const unsigned our_port = ntohs(reinterpret_cast<sockaddr_in*>(&mine)->sin_port);
    const unsigned peer_port = ntohs(reinterpret_cast<sockaddr_in*>(&theirs)->sin_port);
    // The client's own socket: its local port is the peer port, its remote port ours. A dual-stack
    // client socket shows in tcp6.
    for (const char* file : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(file);
        if (!in)
            continue;
        std::ostringstream text;
        text << in.rdbuf();
        const long uid = dav_uid_in_socket_table(text.str(), peer_port, our_port);
        if (uid >= 0)
            return uid == long(::geteuid());
    }
    return false;  // not found: refuse rather than guess
#else
    (void)socket_fd;
    return true;
#endif
}

}  // namespace vev
