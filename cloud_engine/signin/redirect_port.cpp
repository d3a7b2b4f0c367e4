/*
 * Extracts the port from a redirect address by hand: cut off the scheme, keep the authority, drop
 * user info, then read the digits after the host's colon.
 */
#include "cloud_engine/signin/redirect_port.h"

#include "cloud_engine/core/engine_error.h"

#include <string_view>

namespace vev {

namespace {

constexpr int kDefaultLoopbackPort = 53682;

}  // namespace

int loopback_redirect_port(const std::string& uri)
{
    std::string_view rest(uri);
    if (rest.find_first_not_of(" \t") == std::string_view::npos)
        return kDefaultLoopbackPort;
    const std::size_t scheme_end = rest.find("://");
    if (scheme_end == std::string_view::npos)
        return kDefaultLoopbackPort;
    rest.remove_prefix(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    std::string_view port_text;
    // A bracketed IPv6 host holds colons itself, so only one right after the bracket counts:
    // [::1]:8080 gives 8080, [::1] the default.
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':')
            port_text = rest.substr(close + 2);
    } else if (const std::size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
        port_text = rest.substr(colon + 1);
    }
    if (port_text.empty())
        return kDefaultLoopbackPort;
    int port = 0;
    for (const char c : port_text) {
        // Testing the value before it grows prevents overflow: it is at most 65535 here, so at
        // most 655359 afterwards. 70000 passes the loop and is caught by the check behind it.
        if (c < '0' || c > '9' || port > 65535)
            throw InvalidValueError("Yönlendirme adresinin portu geçerli bir port numarası değil.");
        port = port * 10 + (c - '0');
    }
    if (port > 65535)
        throw InvalidValueError("Yönlendirme adresinin portu geçerli bir port numarası değil.");
    return port == 0 ? kDefaultLoopbackPort : port;
}

}  // namespace vev
