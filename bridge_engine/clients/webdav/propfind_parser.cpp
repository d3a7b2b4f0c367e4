/*
 * Reads a WebDAV multistatus body in one forward pass and turns its responses into items. The loop
 * tracks the element depth and feeds starts, text and ends to a ResponseState, whose captures
 * gather href, length and date. When a response closes, finish() makes an item of that state or
 * drops it. Elements are matched by namespace and local name, so the prefix a server picks does
 * not matter.
 */
#include "bridge_engine/clients/webdav/propfind_parser.h"

#include "bridge_engine/clients/client_error.h"
#include "bridge_engine/clients/target_path.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/net/url_codec.h"

#include <QXmlStreamReader>

#include <string>

namespace vev {

namespace {

// Of a date such as "Sun, 06 Nov 1994 08:49:37 GMT" this keeps "Sun, 06 Nov 1994 08:49", without
// seconds and zone.
constexpr int kDateChars = 22;

bool is_dav(const QXmlStreamReader& xml, const char* local)
{
    return xml.namespaceUri() == QLatin1String("DAV:") && xml.name() == QLatin1String(local);
}

// The character data of one element before its first child element; empty when there is none.
struct TextCapture {
    int depth = 0;  // 0: not capturing
    QString text;

    void begin(int at)
    {
        depth = at;
        text.clear();
    }
    // The depth keeps its size but turns negative: during a capture at 3, a child starting at 4
    // makes it -3, so on_text takes nothing more while on_end(3) still recognizes the closing tag.
    void on_child_start(int at)
    {
        if (depth != 0 && at == depth + 1)
            depth = -depth;  // a child element ends the text
    }
    void on_text(int at, QStringView data)
    {
        if (depth > 0 && at == depth)
            text += data;
    }
    void on_end(int at)
    {
        if (depth == at || depth == -at)
            depth = 0;
    }
};

// What one response says, read as its elements arrive.
struct ResponseState {
    // The has_ flags stay set after their element closes, so the first of each kind wins; the two
    // depth fields return to 0 at that point.
    bool has_href = false;
    bool has_prop = false;
    int prop_depth = 0;
    bool has_resourcetype = false;
    int resourcetype_depth = 0;  // while inside the first resourcetype
    bool is_folder = false;
    bool has_length = false;
    bool has_date = false;
    TextCapture href, length, date;
};

// The first `count` characters (code points, not UTF-16 units).
QString first_chars(const QString& text, int count)
{
    // A surrogate pair adds two units but counts as one character, so the cut never falls inside
    // it.
    int units = 0;
    for (int seen = 0; units < text.size() && seen < count; ++seen)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return text.left(units);
}

}  // namespace

QString webdav_href_name(const QString& href)
{
    QString rest = href;
    // An href of a folder may end in "/": "/dav/docs/" gives "docs", and "/" alone gives an empty
    // name, which finish() drops.
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    // With no separator `cut` is -1, and the whole text is the name.
    int cut = rest.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    cut = qMax(cut, rest.lastIndexOf(QLatin1Char('\\')));
#endif
    return rest.mid(cut + 1);
}

std::vector<TargetFileItem> parse_propfind_listing(const QByteArray& body, const QString& clean)
{
    std::vector<TargetFileItem> items;
    QXmlStreamReader xml(body);
    int depth = 0;
    int responses = 0;
    bool in_response = false;
    ResponseState r;

    auto finish = [&] {
        if (responses++ == 0)
            return;  // the folder's own response
        const std::string encoded = r.href.text.toStdString();
        const QString name = webdav_href_name(QString::fromStdString(percent_decode(encoded)));
        // Never an entry of a folder: empty, the folder itself or its parent, or a name no file can carry.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
            return;
        TargetFileItem item;
        item.name = name;
        // The path is built from the folder asked for, not from the href: `clean` "/a" and the
        // href "/dav/a/My%20Docs/" give "/a/My Docs".
        item.path = (clean == QLatin1String("/") ? QString() : clean) + QLatin1Char('/') + name;
        item.is_folder = r.is_folder;
        item.size = digits_only_value(r.length.text);
        item.modified_str = first_chars(r.date.text, kDateChars);
        items.push_back(std::move(item));
    };

    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            if (in_response) {
                r.href.on_child_start(depth);
                r.length.on_child_start(depth);
                r.date.on_child_start(depth);
            }
            // Usual depths are multistatus 1, response 2, href and propstat 3, prop 4,
            // resourcetype 5 and collection 6. Only response and href are tied to a fixed depth;
            // the others are placed relative to the first prop.
            if (depth == 2 && is_dav(xml, "response")) {
                in_response = true;
                // A fresh state keeps values of the previous response, such as its length, out of
                // the next item.
                r = ResponseState{};
            } else if (in_response) {
                if (depth == 3 && !r.has_href && is_dav(xml, "href")) {
                    r.has_href = true;
                    r.href.begin(depth);
                } else if (!r.has_prop && is_dav(xml, "prop")) {
                    r.has_prop = true;
                    r.prop_depth = depth;
                } else if (r.prop_depth != 0 && depth == r.prop_depth + 1) {
                    if (!r.has_resourcetype && is_dav(xml, "resourcetype")) {
                        r.has_resourcetype = true;
                        r.resourcetype_depth = depth;
                    } else if (!r.has_length && is_dav(xml, "getcontentlength")) {
                        r.has_length = true;
                        r.length.begin(depth);
                    } else if (!r.has_date && is_dav(xml, "getlastmodified")) {
                        r.has_date = true;
                        r.date.begin(depth);
                    }
                } else if (r.resourcetype_depth != 0 && depth == r.resourcetype_depth + 1 && is_dav(xml, "collection")) {
                    r.is_folder = true;
                }
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (in_response) {
                r.href.on_text(depth, xml.text());
                r.length.on_text(depth, xml.text());
                r.date.on_text(depth, xml.text());
            }
            break;
        case QXmlStreamReader::EndElement:
            if (in_response) {
                r.href.on_end(depth);
                r.length.on_end(depth);
                r.date.on_end(depth);
                // Without this reset, a collection element inside a later sibling property would
                // mark the item as a folder.
                if (depth == r.resourcetype_depth)
                    r.resourcetype_depth = 0;
                if (depth == r.prop_depth)
                    r.prop_depth = 0;
                if (depth == 2) {
                    in_response = false;
                    finish();
                }
            }
            // Lowered only now, so that an end is handled at the same depth as its start.
            --depth;
            break;
        default:
            break;
        }
    }
    // atEnd() is also true after an error, so the loop simply ends; the throw then discards the
    // items read so far.
    if (xml.hasError()) {
        throw TargetClientError("WebDAV yanıtı okunamadı: XML hatalı (satır " + format_integer(xml.lineNumber()) +
                                ", sütun " + format_integer(xml.columnNumber()) + ").");
    }
    return items;
}

}  // namespace vev
