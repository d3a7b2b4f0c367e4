#include "cloud_engine/drive/remote_path.h"

#include <QByteArray>

namespace vev {

namespace {

bool is_unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// True when position i lies in a segment made only of one or two dots.
bool in_dot_segment(const QByteArray& path, qsizetype i)
{
    qsizetype begin = i;
    while (begin > 0 && path.at(begin - 1) != '/')
        --begin;
    qsizetype end = i;
    while (end < path.size() && path.at(end) != '/')
        ++end;
    const qsizetype length = end - begin;
    return (length == 1 || length == 2) && path.mid(begin, length).count('.') == length;
}

}  // namespace

QString percent_encode_path(const QString& path)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = path.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c == '.' && in_dot_segment(utf8, i)) {
            // A "." or ".." segment would be squashed by the client or the server and address
            // another item; encoded, it names an item that cannot exist.
            out.append("%2E");
        } else if (is_unreserved(c) || c == '/') {
            out.append(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        }
    }
    return QString::fromLatin1(out);
}

QString encode_remote_path(const QString& remote_path)
{
    int first = 0;
    int last = remote_path.size();
    while (first < last && remote_path.at(first) == QLatin1Char('/'))
        ++first;
    while (last > first && remote_path.at(last - 1) == QLatin1Char('/'))
        --last;
    if (first == last)
        return QStringLiteral("/me/drive/root");
    // Inner "/" stay as they are, doubled ones included; each segment is encoded on its own.
    const QString inner = QLatin1Char('/') + remote_path.mid(first, last - first);
    return QStringLiteral("/me/drive/root:") + percent_encode_path(inner) + QLatin1Char(':');
}

bool is_safe_item_id(const QString& item_id)
{
    if (item_id.isEmpty())
        return false;
    // "." and ".." match the character class but would be squashed out of the URL path.
    if (item_id == QLatin1String(".") || item_id == QLatin1String(".."))
        return false;
    for (QChar ch : item_id) {
        const ushort u = ch.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '!'
            || u == '.' || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace vev
