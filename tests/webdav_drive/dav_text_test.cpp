// The drive's texts without a server: request paths, property XML, the index page, who may connect.
#include "bridge_engine/webdav_drive/dav_request_guard.h"
#include "bridge_engine/webdav_drive/dav_request_path.h"
#include "bridge_engine/webdav_drive/onedrive_webdav_handler.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

using vev::CloudItem;
using vev::OneDriveWebDAVHandler;

// The clean path is the input of the split, so each row checks both steps in turn. The root comes
// out as parent "/" with an empty name.
TEST(DavRequestPath, TargetsBecomeCleanPathsParentsAndNames)
{
    struct Case {
        const char* target;
        const char* clean;
        const char* parent;
        const char* name;
    };
    // Scheme, host, query and fragment go, and so do parameters after a semicolon, but only in the
    // last segment. Decoding comes before the split: %2F turns into a slash that divides folders,
    // and /%2F ends up as the root. A plus stays a plus, a byte that is no UTF-8 becomes U+FFFD,
    // and inner "//" and ".." are kept unresolved. The expected text for %FF is split in two
    // literals because the b of "byte" would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"/Belgeler%20Yeni/a%C5%9F.txt?x=1", "/Belgeler Yeni/aş.txt", "/Belgeler Yeni", "aş.txt"},
        {"/", "/", "/", ""},
        {"//", "/", "/", ""},
        {"/?x=1", "/", "/", ""},
        {"/%2F", "/", "/", ""},
        {"/Belgeler/", "/Belgeler", "/", "Belgeler"},
        {"/Belgeler/2024/rapor.pdf", "/Belgeler/2024/rapor.pdf", "/Belgeler/2024", "rapor.pdf"},
        {"/a+b.txt", "/a+b.txt", "/", "a+b.txt"},
        {"/a.txt#frag", "/a.txt", "/", "a.txt"},
        {"/dir;v=1/a.txt;type=a", "/dir;v=1/a.txt", "/dir;v=1", "a.txt"},
        {"http://127.0.0.1:53685/Belgeler/x.txt", "/Belgeler/x.txt", "/Belgeler", "x.txt"},
        {"//host/only", "/only", "/", "only"},
        {"/a//b/../c/", "/a//b/../c", "/a//b/..", "c"},
        {"/bad%FFbyte", "/bad\xEF\xBF\xBD" "byte", "/", "bad\xEF\xBF\xBD" "byte"},
        {"/a%2Fb.txt", "/a/b.txt", "/a", "b.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const QString clean = vev::dav_clean_path(c.target);
        EXPECT_EQ(clean.toStdString(), c.clean);
        const vev::DavParentSplit split = vev::dav_split_parent(clean);
        EXPECT_EQ(split.parent.toStdString(), c.parent);
        EXPECT_EQ(split.name.toStdString(), c.name);
    }
}

// A name must be a single path component without separators, colon or NUL. Only "." and ".." have
// a special meaning, so three dots pass as an ordinary name.
TEST(DavRequestPath, OnlyPlainNamesAreStored)
{
    // The explicit length 3 keeps the NUL inside the string. Without it the text would end at "a",
    // a plain name, and the row would test nothing.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("yeni.txt"), true},   {QStringLiteral("a b.txt"), true},
        {QStringLiteral("şğü.md"), true},     {QString(), false},
        {QStringLiteral("."), false},         {QStringLiteral(".."), false},
        {QStringLiteral("a\\b.txt"), false},  {QStringLiteral("a:b.txt"), false},
        {QStringLiteral("a/b"), false},       {QString::fromUtf8("a\0b", 3), false},
        {QStringLiteral("..."), true},
    };
    for (const auto& [name, plain] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(vev::dav_is_plain_name(name), plain);
    }
}

TEST(DavPropXml, ResponseElementsAreExactAndWellFormed)
{
    // A folder's href ends in a slash that the given path lacks, and ğ becomes its two UTF-8
    // bytes, %C4%9F. The display name stays readable text, and a folder reports its size like a
    // file does.
    const CloudItem folder{.id = QStringLiteral("1"), .name = QStringLiteral("Fotoğraflar"),
                           .path = QStringLiteral("/Fotoğraflar"), .is_folder = true, .size = 2048};
    EXPECT_EQ(OneDriveWebDAVHandler::_item_to_prop_xml(folder, QStringLiteral("/Fotoğraflar")).toStdString(),
              "  <D:response>\n"
              "    <D:href>/Foto%C4%9Fraflar/</D:href>\n"
              "    <D:propstat>\n"
              "      <D:prop>\n"
              "        <D:displayname>Fotoğraflar</D:displayname>\n"
              "        <D:resourcetype><D:collection/></D:resourcetype>\n"
              "        <D:getcontentlength>2048</D:getcontentlength>\n"
              "      </D:prop>\n"
              "      <D:status>HTTP/1.1 200 OK</D:status>\n"
              "    </D:propstat>\n"
              "  </D:response>");

    // The type field is what stands inside resourcetype: the collection element for a folder,
    // nothing for a file.
    struct Case {
        CloudItem item;
        const char* href_path;
        const char* href;
        const char* display;
        const char* type;
    };
    // The href comes from the path passed in, not from the item's own: the third row has path /x
    // and yields an address below /d/. A slash already at the end is not doubled, and the nameless
    // root shows a fixed title. Display names are escaped exactly once, so a name that really
    // contains "&amp;" becomes "&amp;amp;", while quotes stay as they are in element text. The
    // last size, 3000000000, does not fit a signed 32-bit integer.
    const Case cases[] = {
        {CloudItem{.id = "root", .name = "", .path = "/", .is_folder = true}, "/", "/", "Vev_OneDrive", "<D:collection/>"},
        {CloudItem{.id = "f", .name = "a&b <c>.txt", .path = "/a&b <c>.txt", .size = 5}, "/a&b <c>.txt",
         "/a%26b%20%3Cc%3E.txt", "a&amp;b &lt;c&gt;.txt", ""},
        {CloudItem{.id = "g", .name = "&amp;'\"q", .path = "/x", .size = 0}, "/d/&amp;'\"q", "/d/%26amp%3B%27%22q",
         "&amp;amp;'\"q", ""},
        {CloudItem{.id = "h", .name = "Belgeler", .path = "/Belgeler", .is_folder = true}, "/Belgeler/", "/Belgeler/",
         "Belgeler", "<D:collection/>"},
        {CloudItem{.id = "i", .name = "x~_.-1", .path = "/x", .size = 3000000000}, "/x~_.-1", "/x~_.-1", "x~_.-1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href_path);
        const std::string xml = OneDriveWebDAVHandler::_item_to_prop_xml(c.item, QString::fromUtf8(c.href_path)).toStdString();
        EXPECT_NE(xml.find(std::string("<D:href>") + c.href + "</D:href>"), std::string::npos) << xml;
        EXPECT_NE(xml.find(std::string("<D:displayname>") + c.display + "</D:displayname>"), std::string::npos) << xml;
        EXPECT_NE(xml.find(std::string("<D:resourcetype>") + c.type + "</D:resourcetype>"), std::string::npos) << xml;
        EXPECT_NE(xml.find("<D:getcontentlength>" + std::to_string(c.item.size) + "</D:getcontentlength>"),
                  std::string::npos);
        const std::vector<CloudItem> none;
        // Parses the whole document, since the searches above would also succeed in XML that is
        // not well formed.
        QXmlStreamReader reader(OneDriveWebDAVHandler::_multistatus(c.item, QString::fromUtf8(c.href_path), none));
        // The reader is also at its end after an error, so the loop finishes either way and
        // hasError() tells the two apart.
        while (!reader.atEnd())
            reader.readNext();
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    }
}

// The folder's own element comes first, then the children in the order given.
TEST(DavPropXml, MultistatusListsTheItemThenItsChildren)
{
    const CloudItem folder{.id = "d", .name = "Belgeler", .path = "/Belgeler", .is_folder = true};
    const std::vector<CloudItem> children = {
        CloudItem{.id = "s", .name = "Alt", .path = "/Belgeler/Alt", .is_folder = true},
        CloudItem{.id = "f", .name = "not.txt", .path = "/Belgeler/not.txt", .size = 7},
    };
    const std::string doc =
        OneDriveWebDAVHandler::_multistatus(folder, QStringLiteral("/Belgeler"), children).toStdString();
    EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n  <D:response>", 0), 0u);
    // The two closing lines are 16 characters each with the line feed between them, hence 32. The
    // document ends without a line feed.
    EXPECT_EQ(doc.substr(doc.size() - 32), "  </D:response>\n</D:multistatus>");
    const std::size_t own = doc.find("<D:href>/Belgeler/</D:href>");
    const std::size_t sub = doc.find("<D:href>/Belgeler/Alt/</D:href>");
    const std::size_t file = doc.find("<D:href>/Belgeler/not.txt</D:href>");
    EXPECT_TRUE(own < sub && sub < file) << doc;
    EXPECT_EQ(doc.find('\r'), std::string::npos);
    // The root's children hang off "/".
    const CloudItem root{.id = "root", .name = "", .path = "/", .is_folder = true};
    // The same children now appear as /Alt/ and /not.txt although their own paths lie below
    // /Belgeler: a child's address is the parent's path plus its name. Below the root this must
    // not produce two slashes.
    const std::string top = OneDriveWebDAVHandler::_multistatus(root, QStringLiteral("/"), children).toStdString();
    EXPECT_NE(top.find("<D:href>/Alt/</D:href>"), std::string::npos);
    EXPECT_NE(top.find("<D:href>/not.txt</D:href>"), std::string::npos);
}

TEST(DavIndexPage, PageIsExactAndEscapesEveryName)
{
    // The three rows of the list: a folder without a child count, which shows the word Klasör in
    // its place, a folder with 3 entries, and a file whose name holds every character that needs
    // escaping.
    const std::vector<CloudItem> items = {
        CloudItem{.id = "a", .name = "Belgeler", .path = "/Belgeler", .is_folder = true},
        CloudItem{.id = "b", .name = "Üç", .path = "/Üç", .is_folder = true, .child_count = 3},
        CloudItem{.id = "c", .name = "Tom & Jerry's <b>\"x\"</b>.txt", .path = "/t", .size = 1536},
    };
    const QString page = QString::fromUtf8(OneDriveWebDAVHandler::_index_page(&items, 53685));
    const QString gap = QStringLiteral("\n                    ");
    const QString head = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Vev Zozod WebDAV Sürücüsü</title></head>") +
                         gap + QStringLiteral("<body style=\"background:#1E1E1E;color:#EAEAEA;font-family:sans-serif;padding:30px;\">") +
                         gap + QStringLiteral("<h2 style=\"color:#6CB4FF;font-weight:700;\">Vev Zozod — Yerel WebDAV Sanal Disk Sunucusu Aktif</h2>") +
                         gap + QStringLiteral("<p style=\"color:#B3B3B3;\">Linux Dosya Yöneticisi (Nautilus / Dolphin) adres çubuğuna <code>dav://127.0.0.1:");
    const QString piece3 = QStringLiteral("/</code> yazarak doğrudan ağ diski olarak bağlayabilirsiniz.</p>") + gap + QStringLiteral("<ul>");
    // These two check the expected text itself, counted in UTF-16 units. A slip in the long
    // literals above shows here rather than as a difference in the page.
    EXPECT_EQ(head.size(), 448);
    EXPECT_EQ(piece3.size(), 89);
    // Quotes are escaped on this page, the apostrophe as &#x27;, unlike in the property XML. The
    // size comes from size_human() on both sides, so the test does not fix its format.
    const QString rows = QStringLiteral("<li>[Klasör] <b>Belgeler</b> (Klasör)</li><li>[Klasör] <b>Üç</b> (3 öğe)</li>"
                                        "<li>[Dosya] <b>Tom &amp; Jerry&#x27;s &lt;b&gt;&quot;x&quot;&lt;/b&gt;.txt</b> (") +
                         items[2].size_human().toHtmlEscaped() + QStringLiteral(")</li>");
    EXPECT_EQ(page.toStdString(), (head + QStringLiteral("53685") + piece3 + rows + QStringLiteral("</ul></body></html>")).toStdString());

    // A failed or empty root: the list opens and closes at once.
    const std::string failed = OneDriveWebDAVHandler::_index_page(nullptr, 53685).toStdString();
    // A null list stands for a root that could not be read. It gives the same page as an empty
    // list, so the page does not tell the two apart.
    EXPECT_NE(failed.find("<ul></ul></body></html>"), std::string::npos);
    const std::vector<CloudItem> none;
    EXPECT_EQ(OneDriveWebDAVHandler::_index_page(&none, 53685).toStdString(), failed);
}

TEST(DavGuard, OnlyTheDriveAddressAndNoWebPage)
{
    const std::pair<const char*, bool> hosts[] = {
        {"127.0.0.1:53685", true}, {"localhost:53685", true}, {"LocalHost:53685", true},
        {" 127.0.0.1:53685 ", true}, {"", false}, {"127.0.0.1", false}, {"localhost", false},
        {"127.0.0.1:53686", false}, {"evil.example:53685", false}, {"127.0.0.1.nip.io:53685", false},
        {"[::1]:53685", false}, {"127.0.0.1:53685@evil", false},
    };
    for (const auto& [host, allowed] : hosts) {
        SCOPED_TRACE(host);
        EXPECT_EQ(vev::dav_host_allowed(host, 53685), allowed);
    }
    // A true first argument settles it, whatever the second one says. The texts are values of the
    // browser header Sec-Fetch-Site: cross-site and same-site mean another page made the request,
    // while none means the user did.
    EXPECT_TRUE(vev::dav_from_web_page(true, ""));
    EXPECT_TRUE(vev::dav_from_web_page(false, "cross-site"));
    EXPECT_TRUE(vev::dav_from_web_page(false, "same-site"));
    EXPECT_FALSE(vev::dav_from_web_page(false, "same-origin"));
    EXPECT_FALSE(vev::dav_from_web_page(false, "none"));
    // Clients that are no browsers usually do not send the header, so an empty value must not
    // count as a web page.
    EXPECT_FALSE(vev::dav_from_web_page(false, ""));
}

// Both ends of a loopback connection are in the table, each with its own owner. The row wanted is
// the one whose local port is the client's and whose remote port is the drive's.
TEST(DavGuard, SocketTableGivesTheOwnerOfTheClientSide)
{
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:D1B5 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1 0 100 0 0 10 0\n"
        "   1: 0100007F:D1B5 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 2 1 0 20 4 30 10 -1\n"
        "   2: 0100007F:9C40 0100007F:D1B5 01 00000000:00000000 00:00000000 00000000 65534        0 3 1 0 20 4 30 10 -1\n";
    // Client port 0x9C40 = 40000 talking to the drive on 0xD1B5 = 53685.
    EXPECT_EQ(vev::dav_uid_in_socket_table(table, 40000, 53685), 65534);
    // With the ports swapped, row 1 answers. Row 0 has the same local port but remote port 0, so
    // it does not match. The result 0 is a real user id, root, which is why "not found" has to be
    // -1.
    EXPECT_EQ(vev::dav_uid_in_socket_table(table, 53685, 40000), 0);
    // 40001 is 0x9C41, which no row of this table has.
    EXPECT_EQ(vev::dav_uid_in_socket_table(table, 40001, 53685), -1);
    // IPv4 addresses in IPv6 form take 32 digits instead of 8, so the port has to be found by its
    // colon and not by a fixed column.
    const std::string table6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0000000000000000FFFF00000100007F:9C41 0000000000000000FFFF00000100007F:D1B5 01 00000000:00000000 00:00000000 00000000  1000        0 9 1 0 20 4 30 10 -1\n";
    EXPECT_EQ(vev::dav_uid_in_socket_table(table6, 40001, 53685), 1000);
    // An empty table and a line without the expected columns both end as -1, the same answer as
    // for an unknown connection.
    EXPECT_EQ(vev::dav_uid_in_socket_table("", 1, 2), -1);
    EXPECT_EQ(vev::dav_uid_in_socket_table("title\ngarbage line\n", 1, 2), -1);
}

}  // namespace
