/*
 * Reduces a raw request target to the path to look up on the drive, and takes such paths apart.
 * dav_clean_path cuts the target while it is still percent-encoded and decodes only what remains,
 * so an encoded "?", "#" or ";" stays part of a name. Its result begins with one "/" and, except
 * for the root, ends without one, the form dav_split_parent expects. No state is shared.
 */
#include "bridge_engine/webdav_drive/dav_request_path.h"

#include "cloud_engine/net/url_codec.h"

namespace vev {

namespace {

// The path component of a URI reference (RFC 3986 section 3).
std::string_view path_component(std::string_view target)
{
    const std::size_t end = target.find_first_of("?#");
    if (end != std::string_view::npos)
        target = target.substr(0, end);
    // A scheme is letters first, then letters, digits, "+", "-" or "." up to ":", before any "/".
    const std::size_t colon = target.find(':');
    const std::size_t slash = target.find('/');
    if (colon != std::string_view::npos && colon > 0 && (slash == std::string_view::npos || colon < slash)) {
        bool scheme = (target[0] >= 'A' && target[0] <= 'Z') || (target[0] >= 'a' && target[0] <= 'z');
        for (std::size_t i = 1; scheme && i < colon; ++i) {
            const char c = target[i];
            scheme = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                     c == '-' || c == '.';
        }
        if (scheme)
            target.remove_prefix(colon + 1);
    }
    if (target.substr(0, 2) == "//") {
        const std::size_t next = target.find('/', 2);
        target = next == std::string_view::npos ? std::string_view() : target.substr(next);
    }
    // Parameters of the last segment go.
    const std::size_t last_slash = target.rfind('/');
    // Searching from the last slash keeps earlier parameters: "/a;x/b;v=1" becomes "/a;x/b".
    const std::size_t semicolon = target.find(';', last_slash == std::string_view::npos ? 0 : last_slash);
    if (semicolon != std::string_view::npos)
        target = target.substr(0, semicolon);
    return target;
}

}  // namespace

QString dav_clean_path(std::string_view target)
{
    const std::string bytes = percent_decode(path_component(target));
    const QString decoded = QString::fromUtf8(bytes.data(), int(bytes.size()));
    int first = 0;
    int last = decoded.size();
    // Trimming follows decoding, so slashes that arrived as "%2F" at either end go too.
    while (first < last && decoded.at(first) == QLatin1Char('/'))
        ++first;
    while (last > first && decoded.at(last - 1) == QLatin1Char('/'))
        --last;
    return QLatin1Char('/') + decoded.mid(first, last - first);
}

DavParentSplit dav_split_parent(const QString& clean_path)
{
    const int at = clean_path.lastIndexOf(QLatin1Char('/'));
    if (at < 0)
        return {QStringLiteral("/"), clean_path};
    // "/a/b.txt" gives "/a" and "b.txt"; for "/a" the left part is empty and the parent becomes
    // "/".
    const QString parent = clean_path.left(at);
    return {parent.isEmpty() ? QStringLiteral("/") : parent, clean_path.mid(at + 1)};
}

bool dav_is_plain_name(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() == 0)
            return false;
    return true;
}

}  // namespace vev
