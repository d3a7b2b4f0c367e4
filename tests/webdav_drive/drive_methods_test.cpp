// PROPFIND, GET and PUT through real curl, over the fake Graph drive.
#include "tests/webdav_drive/drive_test_support_p.h"

#include <gmock/gmock.h>

#include <QCryptographicHash>
#include <QXmlStreamReader>

namespace {

using namespace vev_test;
using ::testing::HasSubstr;
using ::testing::Not;

// Checks listing, download and upload end to end: a client request enters the drive, passes
// through the signed-in engine to the fake Graph server, and the test compares the answer or what
// the fake tree then holds. SetUp fills the tree and clears the request log, so later log checks
// see only the test's own traffic. Where OneDrive has to fail, stall or break off, a fault rule or
// route is put on the fake before the request. Signing the engine out comes last in the tests that
// do it, because nothing signs it in again.
class DriveMethods : public DriveOnFake {
protected:
    void SetUp() override
    {
        DriveOnFake::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so this one has to stop by
        // itself before using a fixture that is half built.
        if (HasFatalFailure())
            return;
        // The names cover an empty folder, an empty file, an unknown extension, and a name that
        // needs both percent and XML escaping.
        server->with_drive([](vev::fake::FakeDriveTree& d) {
            d.add_folder("/Belgeler");
            d.add_folder("/Boş");
            d.add_file("/Belgeler/rapor.pdf", "%PDF-1.4 rapor");
            d.add_file("/a.txt", "merhaba");
            d.add_file("/bos.bin", "");
            d.add_file("/veri.zzqx", "123");
            d.add_file("/Fotoğraflar ve & <x>.txt", "ş");
            return 0;
        });
        server->clear_log();
    }

    // status code, then body, of one curl call.
    std::pair<std::string, std::string> call(QStringList args)
    {
        args << QStringLiteral("-w") << QStringLiteral("\n%{http_code}");
        const ClientRun run = curl(args);
        // The body may hold line breaks of its own, so the split is at the last one, which -w
        // added: "merhaba\n200" gives 200 and merhaba, and "\n404" gives 404 and an empty body.
        const std::size_t at = run.out.rfind('\n');
        // Without any line break curl never got to print its status, for example after a timeout.
        // The error text goes where the status belongs, so the failed comparison shows it.
        if (at == std::string::npos)
            return {"curl:" + run.err, {}};
        return {run.out.substr(at + 1), run.out.substr(0, at)};
    }
    std::pair<std::string, std::string> propfind(const std::string& target, const char* depth)
    {
        QStringList args{QStringLiteral("-X"), QStringLiteral("PROPFIND")};
        // A null depth sends no Depth header at all, which is a case of its own in the tests.
        if (depth)
            args << QStringLiteral("-H") << QStringLiteral("Depth: %1").arg(QString::fromLatin1(depth));
        args << url(target);
        return call(args);
    }
    std::string call_with_input(QStringList args, const QByteArray& input)
    {
        // The answer's body is thrown away, so the returned text is just the status code. The
        // input reaches curl on stdin and is sent only if args name it with @-.
        args << QStringLiteral("-o") << QStringLiteral("/dev/null") << QStringLiteral("-w") << QStringLiteral("%{http_code}");
        return curl(args, input).out;
    }
    static std::string sha1_hex(const std::string& bytes)
    {
        return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha1).toHex().toStdString();
    }
    static std::vector<std::string> hrefs(const std::string& doc)
    {
        std::vector<std::string> out;
        QXmlStreamReader reader(QByteArray::fromStdString(doc));
        while (!reader.atEnd()) {
            // Matched by namespace and local name, so the prefix the server picks does not matter.
            // Results keep document order, which lets callers check the sorting too.
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.namespaceUri() == QLatin1String("DAV:") &&
                reader.name() == QLatin1String("href"))
                out.push_back(reader.readElementText().toStdString());
        }
        // The loop also ends on malformed XML, so without this check a broken document would pass
        // as a short list.
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << doc;
        return out;
    }
};

TEST_F(DriveMethods, PropfindDepthsAndPaths)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* target;
        const char* depth;
        V expected;
    };
    // The folder itself, then folders before files, names ordered without regard to case. Foto...
    // stands between bos.bin and veri.zzqx, though it was added last and a byte comparison would
    // put its capital F ahead of a.txt.
    const V root_listing = {"/", "/Belgeler/", "/Bo%C5%9F/", "/a.txt", "/bos.bin",
                            "/Foto%C4%9Fraflar%20ve%20%26%20%3Cx%3E.txt", "/veri.zzqx"};
    // No Depth and infinity both list one level: rapor.pdf is absent from the root listing. A
    // folder asked for without its slash is answered with one, a file yields only itself at Depth
    // 1, and the query is ignored.
    const Case cases[] = {
        {"/", "0", {"/"}},
        {"/", nullptr, root_listing},
        {"/", "infinity", root_listing},
        {"/Belgeler", "1", {"/Belgeler/", "/Belgeler/rapor.pdf"}},
        {"/Belgeler/", "1", {"/Belgeler/", "/Belgeler/rapor.pdf"}},
        {"/Belgeler", "0", {"/Belgeler/"}},
        {"/Bo%C5%9F", nullptr, {"/Bo%C5%9F/"}},
        {"/a.txt", "1", {"/a.txt"}},
        {"/Belgeler/rapor.pdf?x=1", nullptr, {"/Belgeler/rapor.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " depth " + (c.depth ? c.depth : "-"));
        const auto [status, body] = propfind(c.target, c.depth);
        EXPECT_EQ(status, "207");
        EXPECT_EQ(hrefs(body), c.expected);
    }
    // The root alone at Depth 0 asks OneDrive nothing.
    server->clear_log();
    propfind("/", "0");
    EXPECT_TRUE(graph_requests().empty());
}

TEST_F(DriveMethods, PropfindAnswerCarriesExactLengthAndNames)
{
    // Sent raw so that unescaped UTF-8 letters and percent escapes arrive mixed in one target;
    // both must lead to the same file.
    const RawAnswer answer = raw("PROPFIND /Fotoğraflar%20ve%20%26%20%3Cx%3E.txt HTTP/1.1\r\n" + host_line() + "\r\n");
    EXPECT_EQ(status_line(answer.bytes), "HTTP/1.0 207 Multi-Status");
    const std::string body = body_of(answer.bytes);
    // The announced length is compared with the bytes received, so a count of characters would
    // fail on the Turkish letters.
    EXPECT_EQ(handler_headers(answer.bytes),
              "Content-Type: application/xml; charset=utf-8\nContent-Length: " + std::to_string(body.size()) + "\n");
    EXPECT_THAT(body, HasSubstr("<D:displayname>Fotoğraflar ve &amp; &lt;x&gt;.txt</D:displayname>"));
    // The content is the single letter ş, which takes two bytes in UTF-8.
    EXPECT_THAT(body, HasSubstr("<D:getcontentlength>2</D:getcontentlength>"));
    EXPECT_THAT(body, HasSubstr("<D:resourcetype></D:resourcetype>"));
}

TEST_F(DriveMethods, PropfindOfWhatIsNotThereOrCannotBeAsked)
{
    EXPECT_EQ(propfind("/yok", "1").first, "404");
    EXPECT_EQ(propfind("/A.TXT", "0").first, "404");  // names match with case, as listed
    EXPECT_EQ(propfind("/Yok/icinde.txt", "1").first, "404");
    EXPECT_EQ(propfind("/a.txt/alt", "1").first, "404");

    // OneDrive failing is no empty folder: 502.
    vev::fake::FaultRule rule;
    // Breaks only the listing of /Belgeler; the root listing still works, which is what separates
    // the results below.
    rule.path = "/v1.0/me/drive/root:/Belgeler:/children";
    rule.fault = vev::fake::FakeFault::http(500);
    server->add_fault(rule);
    EXPECT_EQ(propfind("/Belgeler", "1").first, "502");
    EXPECT_EQ(propfind("/Belgeler", "0").first, "207");  // its own entry needs only the root
    // A file's entry is found through its parent's listing, so even Depth 0 fails here.
    EXPECT_EQ(propfind("/Belgeler/rapor.pdf", "0").first, "502");
    server->clear_faults();

    engine->logout();
    EXPECT_EQ(propfind("/a.txt", "0").first, "502");
    EXPECT_EQ(propfind("/", "1").first, "502");
    // The root's own entry needs no answer from OneDrive, so it survives signing out.
    EXPECT_EQ(propfind("/", "0").first, "207");
}

TEST_F(DriveMethods, GetServesFilesWithTheirTypeAndTheIndexPage)
{
    struct Case {
        const char* target;
        const char* status;
        std::string body;
        const char* type;
    };
    // A folder is 404 with or without its slash. An unknown extension and .bin both fall back to
    // application/octet-stream, and an empty file is still a 200 with length 0.
    const Case cases[] = {
        {"/a.txt", "200", "merhaba", "text/plain"},
        {"/a.txt?download=1", "200", "merhaba", "text/plain"},
        {"/Belgeler/rapor.pdf", "200", "%PDF-1.4 rapor", "application/pdf"},
        {"/veri.zzqx", "200", "123", "application/octet-stream"},
        {"/bos.bin", "200", "", "application/octet-stream"},
        {"/Foto%C4%9Fraflar%20ve%20%26%20%3Cx%3E.txt", "200", "ş", "text/plain"},
        {"/A.TXT", "404", "", nullptr},
        {"/Belgeler", "404", "", nullptr},
        {"/Belgeler/", "404", "", nullptr},
        {"/yok.txt", "404", "", nullptr},
        {"/Yok/yok.txt", "404", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // -D puts the headers in a file of their own, so stdout holds just the body and the
        // status. Each case overwrites that file.
        const auto [status, body] = call({QStringLiteral("-D"), scratch.filePath(QStringLiteral("h")), url(c.target)});
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(body, c.body);
        QFile headers(scratch.filePath(QStringLiteral("h")));
        ASSERT_TRUE(headers.open(QIODevice::ReadOnly));
        const std::string head = headers.readAll().toStdString();
        if (c.type) {
            EXPECT_THAT(head, HasSubstr(std::string("Content-Type: ") + c.type + "\r\n"));
        }
        if (std::string(c.status) == "200") {
            EXPECT_THAT(head, HasSubstr("Content-Length: " + std::to_string(c.body.size()) + "\r\n"));
        } else {
            // Without a length, the closing of the connection marks the end of the answer.
            EXPECT_THAT(head, Not(HasSubstr("Content-Length")));
        }
    }
    // Four spellings of the root: a doubled slash, an escaped one and a query all have to reach
    // the index page.
    for (const char* target : {"/", "//", "/%2F", "/?x=1"}) {
        SCOPED_TRACE(target);
        const auto [status, page] = call({url(target)});
        EXPECT_EQ(status, "200");
        // The count is the folder's one child, rapor.pdf.
        EXPECT_THAT(page, HasSubstr("<li>[Klasör] <b>Belgeler</b> (1 öğe)</li>"));
        EXPECT_THAT(page, HasSubstr("<b>Fotoğraflar ve &amp; &lt;x&gt;.txt</b>"));
        EXPECT_THAT(page, HasSubstr("<code>dav://127.0.0.1:" + std::to_string(port) + "/</code>"));
    }
    // Files fetched through the drive show in the transfer history.
    const auto records = vev::OneDriveEngine::load_transfer_history();
    // The history began empty, so a record can only come from the downloads above. The ASSERT also
    // protects front(), which is undefined on an empty list.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().direction.toStdString(), "↓ İndirme");
    EXPECT_EQ(records.front().status.toStdString(), "Başarılı");
}

TEST_F(DriveMethods, GetStreamsBeforeOneDriveHasSentTheLastByte)
{
    const std::string content = seq_bytes(4 * 1024 * 1024);
    const std::string id = server->with_drive([&](vev::fake::FakeDriveTree& d) { return d.add_file("/buyuk.bin", content); });
    // OneDrive sends half, then waits far longer than this test reads.
    server->add_route("GET", "/download/" + id, false, [&](const vev::fake::FakeRequest&) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(content.size()) + "\r\n\r\n";
        vev::fake::FakeResponse res;
        res.raw = head + content;
        // The pause comes after 2 MiB of the 4 MiB content, while the test reads about 1 MiB. That
        // much can arrive only if the drive passes bytes on before it has the whole file.
        res.raw_pause_at = head.size() + content.size() / 2;
        res.raw_pause_ms = 120000;
        return res;
    }, 1);
    const int fd = connect_loopback(port);
    send_all(fd, "GET /buyuk.bin HTTP/1.1\r\n" + host_line() + "\r\n");
    // The pause of 120 seconds outlasts the 20 seconds this read waits without news. A drive that
    // collected the file first would send nothing in time and fail the size check.
    const RawAnswer first = read_until_closed(fd, 20000, 1024 * 1024);
    ASSERT_GE(first.bytes.size(), 1024u * 1024u) << "nothing came while OneDrive still sent";
    EXPECT_EQ(status_line(first.bytes), "HTTP/1.0 200 OK");
    EXPECT_THAT(first.bytes, HasSubstr("Content-Length: 4194304\r\n"));
    const std::string got = body_of(first.bytes);
    // Reading stops at an arbitrary point past 1 MiB, headers included, so only the part received
    // is compared.
    EXPECT_EQ(got, content.substr(0, got.size()));
    ::close(fd);
    // Stop ends the transfer that waits on OneDrive.
    manager->stop_webdav_server();
    EXPECT_FALSE(manager->webdav_active);
}

TEST_F(DriveMethods, GetThatOneDriveCutsEndsShortOfItsLength)
{
    const std::string content = seq_bytes(300000);
    const std::string id = server->with_drive([&](vev::fake::FakeDriveTree& d) { return d.add_file("/kesik.bin", content); });
    vev::fake::FaultRule rule;
    rule.path = "/download/" + id;
    rule.listener = 1;
    rule.fault = vev::fake::FakeFault::cut_short();
    server->add_fault(rule);
    const QString out = scratch.filePath(QStringLiteral("kesik.bin"));
    const ClientRun run = curl({QStringLiteral("-o"), out, url("/kesik.bin")});
    // The 200 and the full length have gone out before the cut, so the status can no longer
    // change. Closing early is what tells the client that the file is incomplete.
    EXPECT_EQ(run.exit_code, 18) << run.err;  // "transfer closed with bytes remaining"
    EXPECT_LT(QFileInfo(out).size(), qint64(content.size()));

    // OneDrive refusing before any byte: 500, no body.
    server->clear_faults();
    // The rule keeps its path and listener and only the fault changes. The old rule was cleared
    // first, so the cut cannot apply again.
    rule.fault = vev::fake::FakeFault::http(503);
    server->add_fault(rule);
    EXPECT_EQ(call({url("/kesik.bin")}).first, "500");
    const auto records = vev::OneDriveEngine::load_transfer_history();
    ASSERT_GE(records.size(), 2u);
    // Both attempts are recorded as failed, the one cut midway and the one refused at the start,
    // so their order does not matter here.
    EXPECT_EQ(records[0].status.toStdString(), "Hata");
    EXPECT_EQ(records[1].status.toStdString(), "Hata");
}

TEST_F(DriveMethods, PutStoresBodiesUnderTheirNames)
{
    struct Case {
        const char* target;
        QStringList extra;
        QByteArray body;
        const char* drive_path;
    };
    const Case cases[] = {
        {"/yeni.txt", {}, "12345", "/yeni.txt"},
        {"/Belgeler/a%20b.txt", {}, "boşluk", "/Belgeler/a b.txt"},
        {"/Belgeler/notlar.txt/", {}, "notlar", "/Belgeler/notlar.txt"},
        {"/a.txt", {}, "yeni içerik", "/a.txt"},
        {"/bos-yeni.txt", {}, "", "/bos-yeni.txt"},
        {"/parca.txt", {QStringLiteral("-H"), QStringLiteral("Transfer-Encoding: chunked")}, "parça parça gelen gövde",
         "/parca.txt"},
    };
    const QStringList temp_before = temp_entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // An empty Expect: removes the header with which curl may ask for permission before
        // sending a body. --data-binary keeps line breaks as they are, and -X is needed because
        // curl would otherwise send a POST.
        QStringList args{QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("--data-binary"),
                         QStringLiteral("@-"), QStringLiteral("-X"), QStringLiteral("PUT")};
        args << c.extra << url(c.target);
        EXPECT_EQ(call_with_input(args, c.body), "201");
        // The hash is taken from what the fake received, so a 201 over damaged content still
        // fails.
        EXPECT_EQ(server->uploaded_sha1(c.drive_path), sha1_hex(c.body.toStdString()));
        EXPECT_TRUE(exists(c.drive_path));
    }
    EXPECT_EQ(temp_entries(), temp_before);
    EXPECT_TRUE(temp_before.isEmpty());
}

TEST_F(DriveMethods, PutOfALargeFileGoesThroughAnUploadSession)
{
    // That is 6291473 bytes; the extra 17 keep the size from being a whole number of MiB, so the
    // end of the file is tested as well.
    const std::string content = seq_bytes(6 * 1024 * 1024 + 17);
    const QString local = scratch.filePath(QStringLiteral("buyuk.bin"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content.data(), qint64(content.size()));
    // Closing flushes the buffered bytes before curl opens the file.
    file.close();
    // -T makes curl send a PUT by itself. Its Expect header is not removed here, and curl normally
    // sends one for a body this large.
    const auto [status, body] = call({QStringLiteral("-T"), local, url("/Belgeler/buyuk.bin")});
    EXPECT_EQ(status, "201");
    EXPECT_EQ(server->uploaded_sha1("/Belgeler/buyuk.bin"), sha1_hex(content));
}

TEST_F(DriveMethods, PutRefusesBadNamesAndShortBodiesAndReportsFailedUploads)
{
    // No name at all, the two dot names, and an escaped backslash, colon and zero byte. The
    // escapes show that names are checked after decoding.
    for (const char* target : {"/", "/Belgeler/..", "/a%5Cb.txt", "/a%3Ab.txt", "/a%00b.txt", "/Belgeler/.", "//"}) {
        SCOPED_TRACE(target);
        // Raw bytes, because curl would fold /Belgeler/.. into / before sending it.
        const RawAnswer answer = raw(std::string("PUT ") + target + " HTTP/1.1\r\n" + host_line() +
                                     "Content-Length: 3\r\n\r\nabc");
        EXPECT_EQ(status_line(answer.bytes), "HTTP/1.0 400 Bad Request");
        EXPECT_FALSE(answer.reset);
    }
    // The client gives up after 3 of 10 bytes: nothing reaches OneDrive.
    const int fd = connect_loopback(port);
    // The shutdown below ends only the sending side, so the server sees the body stop early while
    // its answer can still be read.
    send_all(fd, "PUT /yarim.txt HTTP/1.1\r\n" + host_line() + "Content-Length: 10\r\n\r\nabc");
    ::shutdown(fd, SHUT_WR);
    // Waits until the server is done with the request, so the check for the file further down does
    // not run too early.
    read_until_closed(fd);
    ::close(fd);
    // A chunked body without its last chunk.
    const int chunked = connect_loopback(port);
    // One chunk of three bytes without the closing zero chunk. It has to count as broken, not as a
    // complete file holding abc.
    send_all(chunked, "PUT /yarim2.txt HTTP/1.1\r\n" + host_line() + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n");
    ::shutdown(chunked, SHUT_WR);
    EXPECT_EQ(status_line(read_until_closed(chunked).bytes), "HTTP/1.0 400 Bad Request");
    ::close(chunked);
    EXPECT_FALSE(exists("/yarim.txt"));
    EXPECT_FALSE(exists("/yarim2.txt"));
    // Looks at the whole log since SetUp, so it covers the refused names as well as the two cut
    // bodies.
    for (const auto& r : server->requests())
        EXPECT_NE(r.method, "PUT") << r.path;

    // OneDrive cannot take it: 500 and the temporary folder is gone.
    const QStringList temp_before = temp_entries();
    engine->logout();
    EXPECT_EQ(call_with_input({QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("--data-binary"),
                               QStringLiteral("@-"), QStringLiteral("-X"), QStringLiteral("PUT"), url("/giris-yok.txt")},
                              "veri"),
              "500");
    // The failed upload has to clean up just as a successful one does.
    EXPECT_EQ(temp_entries(), temp_before);
    EXPECT_TRUE(temp_before.isEmpty());
}

}  // namespace
