/*
 * Builds the HTML page that names the local drive's dav address and lists the given items. The
 * items become list rows first; then the fixed head, the port and the rows are joined into one
 * string, which is encoded once at the end. Item names and sizes go through html_escaped on the
 * way, because they land inside markup.
 */
#include "bridge_engine/webdav_drive/onedrive_webdav_handler.h"

#include "cloud_engine/signin/oauth_result_page.h"

namespace vev {

namespace {

const QString kLineBreak = QStringLiteral("\n                    ");

QString html_escaped(const QString& text)
{
    return QString::fromStdString(html_escape(text.toStdString()));
}

}  // namespace

// A null `items` leaves the rows empty, so the page still shows the address above an empty list;
// an empty vector gives the same page.
QByteArray OneDriveWebDAVHandler::_index_page(const std::vector<CloudItem>* items, int port)
{
    QString rows;
    if (items)
        for (const CloudItem& it : *items)
            rows += QStringLiteral("<li>") + (it.is_folder ? QStringLiteral("[Klasör]") : QStringLiteral("[Dosya]")) +
                    QStringLiteral(" <b>") + html_escaped(it.name) + QStringLiteral("</b> (") +
                    html_escaped(it.size_human()) + QStringLiteral(")</li>");
    const QString head =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Vev Zozod WebDAV Sürücüsü</title>"
                       "</head>") +
        kLineBreak +
        QStringLiteral("<body style=\"background:#1E1E1E;color:#EAEAEA;font-family:sans-serif;padding:30px;\">") +
        kLineBreak +
        QStringLiteral("<h2 style=\"color:#6CB4FF;font-weight:700;\">Vev Zozod — Yerel WebDAV Sanal Disk Sunucusu "
                       "Aktif</h2>") +
        kLineBreak +
        QStringLiteral("<p style=\"color:#B3B3B3;\">Linux Dosya Yöneticisi (Nautilus / Dolphin) adres çubuğuna "
                       "<code>dav://127.0.0.1:");
    const QString page = head + QString::number(port) +
                         QStringLiteral("/</code> yazarak doğrudan ağ diski olarak bağlayabilirsiniz.</p>") +
                         kLineBreak + QStringLiteral("<ul>") + rows + QStringLiteral("</ul></body></html>");
    // UTF-8 has to match the charset declared in the head, or the Turkish letters would show
    // wrongly.
    return page.toUtf8();
}

}  // namespace vev
