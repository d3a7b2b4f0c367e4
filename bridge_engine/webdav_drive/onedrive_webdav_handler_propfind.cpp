/*
 * Answers PROPFIND with an XML description of the requested item and, unless Depth is "0", of a
 * folder's direct children. do_PROPFIND resolves the item, then lists its children, and
 * _multistatus joins one _item_to_prop_xml element for each. Every look-up and the whole body are
 * complete before the 207 is sent, because a status already sent could not be turned into an
 * error.
 */
#include "bridge_engine/webdav_drive/onedrive_webdav_handler.h"

#include "bridge_engine/webdav_drive/dav_exchange.h"
#include "bridge_engine/webdav_drive/dav_request_path.h"
#include "cloud_engine/net/url_codec.h"

#include <QStringBuilder>

namespace vev {

namespace {

QString escaped_display_name(QString name)
{
    // "&" must go first, or the "&" of "&lt;" would be escaped again. "a<b&c" becomes
    // "a&lt;b&amp;c".
    name.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    name.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    name.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return name;
}

}  // namespace

QString OneDriveWebDAVHandler::_item_to_prop_xml(const CloudItem& it, const QString& href_path)
{
    const std::string encoded = percent_encode(href_path.toUtf8().toStdString(), "/");
    // A folder's address ends in one slash: "/Docs" gains one, while the root's "/" already has
    // it.
    const bool slash = it.is_folder && (encoded.empty() || encoded.back() != '/');
    // The root item that do_PROPFIND builds has no name, so a fixed one is shown.
    const QString display = it.name.isEmpty() ? QStringLiteral("Vev_OneDrive") : escaped_display_name(it.name);
    // One allocation per response: a 10 000-item folder writes 10 000 of them.
    return QLatin1String("  <D:response>\n    <D:href>") % QLatin1String(encoded.data(), int(encoded.size())) %
           QLatin1String(slash ? "/" : "") %
           QLatin1String("</D:href>\n    <D:propstat>\n      <D:prop>\n        <D:displayname>") % display %
           QLatin1String("</D:displayname>\n        <D:resourcetype>") %
           QLatin1String(it.is_folder ? "<D:collection/>" : "") %
           QLatin1String("</D:resourcetype>\n        <D:getcontentlength>") % QString::number(it.size) %
           QLatin1String("</D:getcontentlength>\n      </D:prop>\n      <D:status>HTTP/1.1 200 OK</D:status>\n"
                         "    </D:propstat>\n  </D:response>");
}

QByteArray OneDriveWebDAVHandler::_multistatus(const CloudItem& item, const QString& clean_path,
                                               const std::vector<CloudItem>& children)
{
    QString base = clean_path;
    // Stripping and then adding the slash serves both cases: "/" gives "/a.txt" rather than
    // "//a.txt", and "/Docs" gives "/Docs/a.txt".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    base += QLatin1Char('/');
    QString body = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n");
    // About what one response takes, so the text grows in few steps.
    body.reserve(body.size() + int(children.size() + 1) * 300);
    body += _item_to_prop_xml(item, clean_path);
    for (const CloudItem& child : children) {
        // The element text ends without a line feed, so each child brings its own separator.
        body += QLatin1Char('\n');
        body += _item_to_prop_xml(child, base + child.name);
    }
    body += QStringLiteral("\n</D:multistatus>");
    return body.toUtf8();
}

// A missing item is 404 and a failed look-up 502: an empty folder in their place would tell a file
// manager, or a sync tool, that everything in it is gone.
void OneDriveWebDAVHandler::do_PROPFIND()
{
    const QString clean_path = dav_clean_path(exchange_.path());
    // Only the exact value "0" leaves out the children; any other value, "infinity" included,
    // gives one level.
    const std::string depth = exchange_.header("Depth", "1");

    CloudItem item;
    if (clean_path == QLatin1String("/")) {
        // The root has no parent listing to be found in, so it is made here; with Depth "0" it is
        // answered without asking OneDrive.
        item = CloudItem{.id = QStringLiteral("root"), .name = QString(), .path = QStringLiteral("/"), .is_folder = true};
    } else {
        const DavParentSplit split = dav_split_parent(clean_path);
        Result<std::vector<CloudItem>> parent = list(split.parent);
        if (!parent.ok()) {
            send_status_only(_listing_says_missing(parent.error()) ? 404 : 502);
            return;
        }
        std::optional<CloudItem> found = _find_named(parent.value(), split.name);
        if (!found) {
            send_status_only(404);
            return;
        }
        item = std::move(*found);
    }

    std::vector<CloudItem> children;
    if (depth != "0" && item.is_folder) {
        Result<std::vector<CloudItem>> listing = list(clean_path);
        // The folder was just found in its parent's listing, so any failure here is 502, even one
        // whose text says 404.
        if (!listing.ok()) {
            send_status_only(502);
            return;
        }
        children = std::move(listing).value();
    }

    const QByteArray body = _multistatus(item, clean_path, children);
    exchange_.send_response(207, "Multi-Status");
    exchange_.send_header("Content-Type", "application/xml; charset=utf-8");
    // The length is taken from the UTF-8 bytes, not from the QString: a name with "ı" takes two
    // bytes for that one character.
    exchange_.send_header("Content-Length", std::to_string(body.size()));
    exchange_.end_headers();
    exchange_.write(body.constData(), std::size_t(body.size()));
}

}  // namespace vev
