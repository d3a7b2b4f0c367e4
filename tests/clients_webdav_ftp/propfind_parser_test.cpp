// The PROPFIND reader fed literal multistatus bodies.
#include "bridge_engine/clients/client_error.h"
#include "bridge_engine/clients/webdav/propfind_parser.h"

#include "tests/clients_webdav_ftp/listing_text_p.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vev::TargetFileItem;

std::string response(const std::string& href, const std::string& props)
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

std::string multistatus(const std::string& responses)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">" + responses +
           "</D:multistatus>";
}

const std::string kSelf = response("/dav/Docs/", "<D:resourcetype><D:collection/></D:resourcetype>");
const std::string kFolder = "<D:resourcetype><D:collection/></D:resourcetype>";

using clients_test::listing_text;

struct ListCase {
    const char* what;
    std::string body;
    const char* clean;
    std::string expected;  // one "name|path|d or f|size|date" line per entry
};

TEST(PropfindParser, ReadsEntriesAsTheAnswerGivesThem)
{
    const std::vector<ListCase> cases = {
        {"only the folder itself", multistatus(kSelf), "/Docs", ""},
        {"file and folder, Apache style",
         multistatus(kSelf +
                     response("/dav/Docs/a.txt", "<D:resourcetype/><D:getcontentlength>12</D:getcontentlength>"
                                                 "<D:getlastmodified>Mon, 12 Jan 2024 10:20:30 GMT</D:getlastmodified>") +
                     response("/dav/Docs/Alt/", kFolder + "<D:getlastmodified>Tue, 02 Feb 2021 01:02:03 GMT</D:getlastmodified>")),
         "/Docs",
         "a.txt|/Docs/a.txt|f|12|Mon, 12 Jan 2024 10:20\nAlt|/Docs/Alt|d|0|Tue, 02 Feb 2021 01:02\n"},
        {"root listing paths", multistatus(kSelf + response("/x.bin", "<D:getcontentlength>0</D:getcontentlength>")), "/",
         "x.bin|/x.bin|f|0|\n"},
        {"decoded names: blanks, Turkish letters, plus and a bad escape",
         multistatus(kSelf + response("/dav/My%20Docs/", kFolder) + response("/dav/%C3%A7i%C4%9Fdem%20b.txt", "") +
                     response("/dav/a+b%zz.txt", "") + response("/dav/bad%FF.txt", "")),
         "/Docs",
         "My Docs|/Docs/My Docs|d|0|\nçiğdem b.txt|/Docs/çiğdem b.txt|f|0|\na+b%zz.txt|/Docs/a+b%zz.txt|f|0|\n"
         "bad\xEF\xBF\xBD.txt|/Docs/bad\xEF\xBF\xBD.txt|f|0|\n"},
        {"absolute URL as href", multistatus(kSelf + response("https://h.example/dav/Docs/r.pdf", "")), "/Docs",
         "r.pdf|/Docs/r.pdf|f|0|\n"},
        {"folder's own response second: first child lost, folder listed",
         multistatus(response("/dav/Docs/first.txt", "") + kSelf), "/Docs", "Docs|/Docs/Docs|d|0|\n"},
        {"no href, empty href, href of only a slash, dot entries: no entry",
         multistatus(kSelf + "<D:response><D:propstat><D:prop/></D:propstat></D:response>" + response("", "") +
                     response("/", "") + response("/dav/Docs/..", "") + response("/dav/Docs/.", "") +
                     response("/dav/nul%00x", "")),
         "/Docs", ""},
        {"no prop at all: a file of size 0, no date",
         multistatus(kSelf + "<D:response><D:href>/dav/Docs/bare</D:href></D:response>"), "/Docs", "bare|/Docs/bare|f|0|\n"},
        {"resourcetype without collection is a file",
         multistatus(kSelf + response("/dav/Docs/f", "<D:resourcetype/>")), "/Docs", "f|/Docs/f|f|0|\n"},
        {"lengths with blanks, a sign or letters give 0; digits give the number",
         multistatus(kSelf + response("/d/a", "<D:getcontentlength> 12</D:getcontentlength>") +
                     response("/d/b", "<D:getcontentlength>12 </D:getcontentlength>") +
                     response("/d/c", "<D:getcontentlength>-1</D:getcontentlength>") +
                     response("/d/d", "<D:getcontentlength>1e3</D:getcontentlength>") +
                     response("/d/e", "<D:getcontentlength>68719476736</D:getcontentlength>")),
         "/Docs", "a|/Docs/a|f|0|\nb|/Docs/b|f|0|\nc|/Docs/c|f|0|\nd|/Docs/d|f|0|\ne|/Docs/e|f|68719476736|\n"},
        {"a folder keeps the size it shows",
         multistatus(kSelf + response("/d/F/", kFolder + "<D:getcontentlength>4096</D:getcontentlength>")), "/Docs",
         "F|/Docs/F|d|4096|\n"},
        {"short date kept whole, untrimmed",
         multistatus(kSelf + response("/d/s", "<D:getlastmodified> 2024 </D:getlastmodified>")), "/Docs", "s|/Docs/s|f|0| 2024 \n"},
        {"any prefix, default namespace; other namespaces ignored",
         "<m xmlns=\"DAV:\" xmlns:x=\"urn:x\"><response><href>/s/</href></response>"
         "<response><href>/s/n.txt</href><x:prop><getcontentlength>9</getcontentlength></x:prop>"
         "<propstat><prop><x:resourcetype><collection/></x:resourcetype><getcontentlength>5</getcontentlength></prop></propstat>"
         "</response><x:response><href>/s/other</href></x:response></m>",
         "/s", "n.txt|/s/n.txt|f|5|\n"},
        {"only the first prop counts; text before the first child only",
         multistatus(kSelf + "<D:response><D:href>/d/t<D:x/>ail</D:href><D:propstat><D:prop><D:getcontentlength>3"
                             "</D:getcontentlength></D:prop></D:propstat><D:propstat><D:prop>" + kFolder +
                     "</D:prop></D:propstat></D:response>"),
         "/Docs", "t|/Docs/t|f|3|\n"},
        {"entities and CDATA resolved in the href",
         multistatus(kSelf + response("/d/a&amp;b&#x20;<![CDATA[c]]>", "")), "/Docs", "a&b c|/Docs/a&b c|f|0|\n"},
        {"XHTML login page: well-formed, no response children", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>giriş</body></html>",
         "/", ""},
        {"ISO-8859-9 declared", std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?><D:multistatus xmlns:D=\"DAV:\">") +
                                    kSelf + "<D:response><D:href>/d/\xFE\xF0.txt</D:href></D:response></D:multistatus>",
         "/Docs", "şğ.txt|/Docs/şğ.txt|f|0|\n"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto items = vev::parse_propfind_listing(QByteArray::fromStdString(c.body), QString::fromUtf8(c.clean));
        EXPECT_EQ(listing_text(items), c.expected);
    }
}

TEST(PropfindParser, MalformedBodiesThrowWithoutQuotingThem)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty body", ""},
        {"plain text", "secret-token-123 is not XML"},
        {"cut short", multistatus(kSelf).substr(0, 60) + "secret-token-123"},
        {"mismatched tags", "<D:multistatus xmlns:D=\"DAV:\"><D:response></D:multistatus>secret-token-123"},
        {"undeclared entity", "<D:multistatus xmlns:D=\"DAV:\">&secret-token-123;</D:multistatus>"},
        {"byte-order mark then garbage", "\xEF\xBB\xBF<<secret-token-123"},
    };
    for (const auto& [what, body] : cases) {
        SCOPED_TRACE(what);
        try {
            vev::parse_propfind_listing(QByteArray::fromStdString(body), QStringLiteral("/"));
            ADD_FAILURE() << "no error";
        } catch (const vev::TargetClientError& error) {
            EXPECT_EQ(std::string(error.what()).find("secret-token"), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("WebDAV yanıtı okunamadı", 0), 0u) << error.what();
        }
    }
}

TEST(PropfindParser, EntityExpansionIsBounded)
{
    std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\">";
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (int i = 1; i < 8; ++i) {
        dtd += std::string("<!ENTITY ") + names[i] + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += std::string("&") + names[i - 1] + ";";
        dtd += "\">";
    }
    dtd += "]><D:multistatus xmlns:D=\"DAV:\">" + kSelf + "<D:response><D:href>/d/&h;</D:href></D:response></D:multistatus>";
    EXPECT_THROW(vev::parse_propfind_listing(QByteArray::fromStdString(dtd), QStringLiteral("/")), vev::TargetClientError);
}

}  // namespace
