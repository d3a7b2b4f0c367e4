#include "bridge_engine/webdav_drive/dav_request_guard.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <utility>

#ifdef __linux__
#include <fcntl.h>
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

// The uid of one table line when its ports are the ones asked for, else -1. Columns: slot, local
// address, remote address, state, queues, timer, retransmits, uid.
long uid_in_socket_line(std::string_view line, unsigned local_port, unsigned remote_port)
{
    std::string_view fields[8];
    std::size_t count = 0;
    while (count < 8) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            break;
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
        fields[count++] = line.substr(0, end);
        line.remove_prefix(end);
    }
    unsigned lp = 0;
    unsigned rp = 0;
    if (count < 8 || !column_port(fields[1], lp) || !column_port(fields[2], rp) || lp != local_port ||
        rp != remote_port)
        return -1;
    const std::string_view uid = fields[7];
    long value = -1;
    const auto [ptr, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), value);
    return ec == std::errc() && ptr == uid.data() + uid.size() ? value : -1;
}

#ifdef __linux__
// The same look-up read from the system's table piece by piece, ending at the first match: the
// table holds every socket of the machine (thousands in TIME_WAIT on a busy one) and the kernel
// writes it out only as far as it is read.
long uid_in_socket_file(const char* path, unsigned local_port, unsigned remote_port)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::string pending;  // an unfinished line from the previous read
    char piece[16384];
    bool title = true;
    long found = -1;
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(piece, std::size_t(got));
        std::string_view text(pending);
        std::size_t end;
        while (found < 0 && (end = text.find('\n')) != std::string_view::npos) {
            const std::string_view line = text.substr(0, end);
            text.remove_prefix(end + 1);
            if (!std::exchange(title, false))
                found = uid_in_socket_line(line, local_port, remote_port);
        }
        if (found >= 0)
            break;
        pending.erase(0, pending.size() - text.size());
    }
    if (found < 0 && !pending.empty() && !title)
        found = uid_in_socket_line(pending, local_port, remote_port);
    ::close(fd);
    return found;
}
#endif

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
    bool title = true;
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        if (std::exchange(title, false))
            continue;  // column titles
        if (const long uid = uid_in_socket_line(line, local_port, remote_port); uid >= 0)
            return uid;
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
        const long uid = uid_in_socket_file(file, peer_port, our_port);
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
