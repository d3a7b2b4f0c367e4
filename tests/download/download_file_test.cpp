// File downloads against the fake's download addresses: framing, redirects, progress blocks, the
// earlier file kept on every failure, the link look-up, refused names and what reaches the history.
#include "tests/download/download_test_support_p.h"

#include "cloud_engine/core/engine_error.h"

#include <QRegularExpression>

#include <gmock/gmock.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <sys/resource.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using vev_test::ProgressLog;
using vev_test::seq_bytes;
using vev_test::str;

// Adds nothing to the shared fixture except its own test group name. In the tests below, file_item
// puts a file on the fake and gives back a cloud item whose download link contains the mode, and
// the mode decides how the server frames its answer.
class FileDownload : public vev_test::DownloadOnFake {};

// 256 KiB, the step in which the engine reports progress. The body sizes below are built from it,
// and the expected percentages and texts hold only while the engine uses the same step.
constexpr std::size_t kBlock = 262144;

TEST_F(FileDownload, StreamsTheWholeBodyWhateverTheFraming)
{
    // One full block and a rest: 263378 bytes, which divided by 1024 is the 257.2 KB in the
    // expected message.
    const std::string body = seq_bytes(kBlock + 1234);
    const char* modes[] = {"exact", "nolength", "chunked", "redirect/3/exact", "redirect/1/chunked"};
    int n = 0;
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        server->clear_log();
        const vev::CloudItem item = file_item("/f" + std::to_string(n++) + ".bin", body, mode);
        // A slash in the mode would make nested folders, so "redirect/3/exact" becomes
        // "redirect_3_exact". A folder per mode lets the check below demand exactly one file in
        // it.
        const QString into = dest + QLatin1Char('/') + QString::fromLatin1(mode).replace(QLatin1Char('/'), QLatin1Char('_'));

        const vev::MessageResult r = engine->download_item(item, into);

        const QString path = into + QLatin1Char('/') + item.name;
        ASSERT_TRUE(r.ok()) << str(r.error());
        EXPECT_EQ(str(r.value()), "'" + str(item.name) + "' (257.2 KB) bilgisayara indirildi:\n" + str(path));
        // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of kilobytes of
        // binary data.
        EXPECT_TRUE(file_bytes(path) == body);
        EXPECT_EQ(tree_of(into), QStringList{item.name});  // no temp file left beside it
        // Pre-authorised addresses get only the User-Agent: the signed-in token never leaves Graph.
        const auto sent = second_port_requests();
        // Fatal, as the loop over an empty log would pass without checking a header.
        ASSERT_FALSE(sent.empty());
        for (const auto& req : sent) {
            EXPECT_EQ(req.header("User-Agent").value_or("<none>"), "Rer-Uduru/1.0");
            EXPECT_FALSE(req.header("Authorization").has_value());
        }
        // The item brought its link along, so Graph has nothing to answer.
        EXPECT_EQ(graph_requests().size(), 0u);
    }
}

// The percentage is bytes received over the total, rounded down and held at 99 until the file is
// finished. For 786437 bytes the blocks give 33, 66 and 99 (786432 is 99.9994 percent); the last 5
// bytes would give 100 but are reported as 99 too, which is why that line appears twice.
TEST_F(FileDownload, ProgressComesPerBlockCappedAt99ThenOne100)
{
    const std::string body = seq_bytes(3 * kBlock + 5);  // 768.0 KB
    const QString full = QStringLiteral("768.0 KB");
    // Half of 786437 is 393218 bytes, or 384.0 KB. That announced length is the total here
    // although the item's size is larger: the first block is 66 percent, and the end of the
    // announced part is capped at 99.
    const QString half = QStringLiteral("384.0 KB");  // short_length announces half of it
    struct Case {
        const char* what;
        const char* mode;
        // Used as the total when the answer has no length. If this is 0 as well, no percentage can
        // be worked out and just the closing call remains.
        qint64 item_size;  // what the listing said
        std::vector<std::pair<int, QString>> want;
    } cases[] = {
        {"exact length", "exact", 3 * kBlock + 5,
         {{33, "İndiriliyor: a.bin (256.0 KB / " + full + ")"},
          {66, "İndiriliyor: a.bin (512.0 KB / " + full + ")"},
          {99, "İndiriliyor: a.bin (768.0 KB / " + full + ")"},
          {99, "İndiriliyor: a.bin (768.0 KB / " + full + ")"},
          {100, "İndirme tamamlandı: a.bin"}}},
        {"no length header: the item's size", "chunked", 3 * kBlock + 5,
         {{33, "İndiriliyor: a.bin (256.0 KB / " + full + ")"},
          {66, "İndiriliyor: a.bin (512.0 KB / " + full + ")"},
          {99, "İndiriliyor: a.bin (768.0 KB / " + full + ")"},
          {99, "İndiriliyor: a.bin (768.0 KB / " + full + ")"},
          {100, "İndirme tamamlandı: a.bin"}}},
        {"length of the final answer, not of the redirects", "redirect/2/exact", 0,
         {{33, "İndiriliyor: a.bin (256.0 KB / " + full + ")"},
          {66, "İndiriliyor: a.bin (512.0 KB / " + full + ")"},
          {99, "İndiriliyor: a.bin (768.0 KB / " + full + ")"},
          {99, "İndiriliyor: a.bin (768.0 KB / " + full + ")"},
          {100, "İndirme tamamlandı: a.bin"}}},
        {"no length and size 0: only the end", "nolength", 0, {{100, "İndirme tamamlandı: a.bin"}}},
        {"longer than announced stays at 99", "short_length", 3 * kBlock + 5,
         {{66, "İndiriliyor: a.bin (256.0 KB / " + half + ")"},
          {99, "İndiriliyor: a.bin (384.0 KB / " + half + ")"},
          {100, "İndirme tamamlandı: a.bin"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vev::CloudItem item = file_item("/p" + std::to_string(n) + "/a.bin", body, c.mode);
        // Overrides the size with the one the case wants, so that the listing and the real body
        // can disagree.
        item.size = c.item_size;
        ProgressLog progress;
        const vev::MessageResult r = engine->download_item(item, dest + QString::number(n++), progress.cb());
        ASSERT_TRUE(r.ok()) << str(r.error());
        // The whole list is compared, so an extra, missing or reordered call fails.
        EXPECT_EQ(progress.calls, c.want);
    }
}

// While the body streams, only a hidden temporary sibling exists; the earlier file keeps its place.
TEST_F(FileDownload, PartialContentNeverLiesUnderTheRealName)
{
    // Two blocks and one byte give three calls below 100, the number expected further down.
    const vev::CloudItem item = file_item("/a.bin", seq_bytes(kBlock * 2 + 1));
    put_file(dest + "/a.bin", "eski");
    std::vector<QStringList> seen;
    std::vector<std::string> earlier;
    const vev::MessageResult r = engine->download_item(item, dest, [&](int percent, const QString&) {
        // The closing call is left out, because the snapshots are about the time while bytes are
        // still arriving.
        if (percent < 100) {
            seen.push_back(tree_of(dest));
            earlier.push_back(file_bytes(dest + "/a.bin"));
        }
    });
    ASSERT_TRUE(r.ok()) << str(r.error());
    ASSERT_EQ(seen.size(), 3u);
    // Hidden name, 16 hex digits and ".part": the random-looking middle is matched by its form,
    // since its value cannot be known here.
    const QRegularExpression part(QStringLiteral("^\\.a\\.bin\\.[0-9a-f]{16}\\.part$"));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Exactly two entries: the temporary file, listed first because of its leading dot, and
        // the earlier file.
        ASSERT_EQ(seen[i].size(), 2) << str(seen[i].join(' '));
        EXPECT_TRUE(part.match(seen[i][0]).hasMatch()) << str(seen[i][0]);
        EXPECT_EQ(seen[i][1], "a.bin");
        EXPECT_EQ(earlier[i], "eski");
    }
    EXPECT_EQ(tree_of(dest), QStringList{QStringLiteral("a.bin")});
    EXPECT_TRUE(file_bytes(dest + "/a.bin") == seq_bytes(kBlock * 2 + 1));
}

// With no bytes there is no block to report and no total to divide by, so the finished message is
// the single call. The empty file must still be created.
TEST_F(FileDownload, ZeroByteFileIsAnEmptyFileAndOneProgressCall)
{
    const vev::CloudItem item = file_item("/bos.txt", "");
    ProgressLog progress;
    const vev::MessageResult r = engine->download_item(item, dest, progress.cb());
    ASSERT_TRUE(r.ok()) << str(r.error());
    EXPECT_EQ(str(r.value()), "'bos.txt' (0 B) bilgisayara indirildi:\n" + str(dest) + "/bos.txt");
    EXPECT_EQ(file_bytes(dest + "/bos.txt"), "");
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, QString>>{{100, "İndirme tamamlandı: bos.txt"}}));
}

TEST_F(FileDownload, SuccessWritesOneRecord)
{
    const vev::CloudItem item = file_item("/Belgeler/özet.pdf", seq_bytes(2048));
    ASSERT_TRUE(engine->download_item(item, dest).ok());
    const auto records = records_written();
    ASSERT_EQ(records.size(), 1u) << vev_test::transfers_text(records);
    EXPECT_EQ(records[0].direction, "↓ İndirme");
    EXPECT_EQ(records[0].filename, "özet.pdf");
    EXPECT_EQ(records[0].size_str, "2.0 KB");
    EXPECT_EQ(records[0].status, "Başarılı");
    // On success the detail holds the full local path; on failure it holds the reason.
    EXPECT_EQ(records[0].detail, dest + "/özet.pdf");
}

// Every way a transfer can go wrong: a failure pair, a "Hata" record, the earlier file untouched and no
// temporary file left over. The link carries a secret query that must show nowhere.
TEST_F(FileDownload, FailureKeepsTheEarlierFile)
{
    // 524365 bytes, shown as 512.1 KB. Half of that is 262182 bytes, shown as 256.0 KB, which
    // explains the numbers in the short-transfer messages.
    const std::string body = seq_bytes(kBlock * 2 + 77);
    struct Case {
        const char* what;
        const char* mode;
        bool drop_connection;
        // Empty where the reason comes from the transfer layer and its wording is not fixed here;
        // then just the common beginning of the message is checked.
        const char* error_part;  // in the message after "İndirme hatası (a.bin): "
    } cases[] = {
        {"announced more than sent", "long_length", false, ""},
        {"chunks cut off", "chunked_drop", false, ""},
        {"length that is no number", "badlength", false, ""},
        {"no length, closed after half", "nolength_short", false, "Eksik indirme: 256.0 KB / 512.1 KB alındı."},
        {"chunks that end properly but short", "chunked_short", false, "Eksik indirme: 256.0 KB / 512.1 KB alındı."},
        {"empty length for an item with bytes", "zero_length", false, "Eksik indirme: 0 B / 512.1 KB alındı."},
        {"a range answer to a plain request", "partial", false, "Sunucu dosyanın yalnızca bir bölümünü gönderdi"},
        {"expired link", "expired", false, "HTTP Hatası (403)"},
        {"connection dropped before any answer", "exact", true, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The history and the faults last longer than one pass of the loop. Without this reset,
        // the count of one record below would include the records of earlier cases.
        QFile::remove(vev::TRANSFER_HISTORY_FILE());
        server->clear_faults();
        server->clear_log();
        const QString into = dest + QString::number(n);
        vev::CloudItem item = file_item("/k" + std::to_string(n++) + "/a.bin", body, c.mode);
        // Put on the link after file_item has made it. The fault rule below names the path without
        // this query.
        item.download_url += QStringLiteral("?sig=GIZLI-IMZA");
        put_file(into + "/a.bin", "önceki sürüm");
        if (c.drop_connection) {
            vev::fake::FaultRule rule;
            // The path spells out "exact", so a further case that drops the connection has to use
            // that mode or the rule will not match.
            rule.path = "/dl/exact/" + item.id.toStdString();
            rule.fault = vev::fake::FakeFault::dropped();
            server->add_fault(rule);
        }
        ProgressLog progress;

        const vev::MessageResult r = engine->download_item(item, into, progress.cb());

        ASSERT_FALSE(r.ok());
        EXPECT_THAT(str(r.error()), StartsWith("İndirme hatası (a.bin): " + std::string(c.error_part)));
        EXPECT_THAT(str(r.error()), Not(HasSubstr("GIZLI")));
        EXPECT_EQ(file_bytes(into + "/a.bin"), "önceki sürüm");
        EXPECT_EQ(tree_of(into), QStringList{QStringLiteral("a.bin")});
        const auto records = records_written();
        ASSERT_EQ(records.size(), 1u) << vev_test::transfers_text(records);
        EXPECT_EQ(records[0].status, "Hata");
        // The record keeps the bare reason; the message shown to the user is the same reason
        // behind the prefix with the file name.
        EXPECT_EQ("İndirme hatası (a.bin): " + records[0].detail, r.error());
        // Block reports may have arrived before the failure, but none may claim that the download
        // finished.
        for (const auto& call : progress.calls)
            EXPECT_THAT(str(call.second), Not(StartsWith("İndirme tamamlandı")));
        // The stored link is used once; no fresh one is looked up.
        EXPECT_EQ(graph_requests().size(), 0u);
    }
}

// A disk that fills up mid-file names the system's reason, not "Unknown error". The file size limit
// stands in for the full disk: writes past it fail the same way, partly first.
TEST_F(FileDownload, WriteFailureGivesTheSystemsReason)
{
    // Three blocks against a limit of one block and 1000 bytes: the first block fits, the second
    // is cut after 1000 bytes, and the next write fails.
    const vev::CloudItem item = file_item("/buyuk.bin", seq_bytes(kBlock * 3));
    put_file(dest + "/buyuk.bin", "eski");
    struct sigaction ignore {};
    struct sigaction before {};
    // By default SIGXFSZ ends the process. Ignoring it makes the write return EFBIG instead, which
    // the engine can handle like any other write error.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Lowers the soft limit alone. The hard limit stays, so the old value can be set again without
    // extra rights.
    small.rlim_cur = kBlock + 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const vev::MessageResult r = engine->download_item(item, dest);
    // Both settings apply to the whole process, so they are put back before the first assertion
    // that could leave the test early.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &before, nullptr);

    ASSERT_FALSE(r.ok());
    // The expected text is taken from strerror, so the test does not depend on the system's
    // wording.
    EXPECT_EQ(str(r.error()), "İndirme hatası (buyuk.bin): Dosyaya yazılamadı: " + std::string(std::strerror(EFBIG)));
    EXPECT_EQ(file_bytes(dest + "/buyuk.bin"), "eski");
    EXPECT_EQ(tree_of(dest), QStringList{QStringLiteral("buyuk.bin")});
}

TEST_F(FileDownload, AStallShorterThanTheTimeOutIsWaitedOut)
{
    const std::string body = seq_bytes(kBlock + 10);
    vev::CloudItem item = file_item("/yavas.bin", body, "stall");
    // Tells the fake to pause for 1500 ms; the download must then carry on to the full body, not
    // give up.
    item.download_url += QStringLiteral("?ms=1500");
    const vev::MessageResult r = engine->download_item(item, dest);
    ASSERT_TRUE(r.ok()) << str(r.error());
    EXPECT_TRUE(file_bytes(dest + "/yavas.bin") == body);
}

// The exception does not reach the caller: the engine turns it into a failure whose reason is the
// exception's text, and cleans up as it does for a network error. The body has two blocks, so the
// callback is reached before the download is complete.
TEST_F(FileDownload, CallbackThatThrowsEndsAsATransferFailure)
{
    const vev::CloudItem item = file_item("/a.bin", seq_bytes(kBlock * 2));
    put_file(dest + "/a.bin", "eski");
    const vev::MessageResult r = engine->download_item(
        item, dest, [](int, const QString&) { throw std::runtime_error("ilerleme durdu"); });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(str(r.error()), "İndirme hatası (a.bin): ilerleme durdu");
    EXPECT_EQ(file_bytes(dest + "/a.bin"), "eski");
    EXPECT_EQ(tree_of(dest), QStringList{QStringLiteral("a.bin")});
    const auto records = records_written();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].status, "Hata");
    EXPECT_EQ(records[0].detail, "ilerleme durdu");
}

TEST_F(FileDownload, MissingLinkIsLookedUpOnceWithTheToken)
{
    vev::CloudItem item = file_item("/a.txt", "merhaba");
    // An empty link sends the engine to Graph for the item by its id. That request carries the
    // token, while the download that follows does not.
    item.download_url.clear();
    const vev::MessageResult r = engine->download_item(item, dest);
    ASSERT_TRUE(r.ok()) << str(r.error());
    EXPECT_EQ(file_bytes(dest + "/a.txt"), "merhaba");
    const auto graph = graph_requests();
    ASSERT_EQ(graph.size(), 1u);
    EXPECT_EQ(graph[0].path, "/v1.0/me/drive/items/" + item.id.toStdString());
    EXPECT_EQ(graph[0].header("Authorization").value_or(""), "Bearer fake-access-token");
    ASSERT_EQ(second_port_requests().size(), 1u);
    EXPECT_FALSE(second_port_requests()[0].header("Authorization").has_value());
}

TEST_F(FileDownload, LookUpWithoutLinkOrSignInWritesNothing)
{
    vev::CloudItem item = file_item("/a.txt", "merhaba");
    item.download_url.clear();
    // Replaces the item's answer with one that has no download address, so the look-up succeeds
    // but leads nowhere.
    server->add_route("GET", "/v1.0/me/drive/items/" + item.id.toStdString(), false, [](const vev::fake::FakeRequest&) {
        return vev::fake::FakeResponse::json(200, vev_test::Json{{"id", "x"}, {"name", "a.txt"}});
    });
    vev::MessageResult r = engine->download_item(item, dest);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(str(r.error()), "'a.txt' için indirme bağlantısı alınamadı.");

    // The item still has no link, so a look-up would need the token that is now gone; the user is
    // told to sign in.
    engine->logout();
    r = engine->download_item(item, dest);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(str(r.error()),
              "Oturum açılmamış. Lütfen 'Hesap & Bağlantı' sekmesinden Microsoft OneDrive hesabınızı bağlayın.");

    item.id = QStringLiteral("../../me");
    r = engine->download_item(item, dest);
    ASSERT_FALSE(r.ok());

    // Checked once for all the attempts above. Failures before a transfer begins leave no history
    // record, unlike the failed transfers tested earlier, which write a "Hata" record.
    EXPECT_TRUE(tree_of(dest).isEmpty());
    EXPECT_TRUE(records_written().empty());
    EXPECT_TRUE(second_port_requests().empty());
}

TEST_F(FileDownload, NamesThatAreNoSingleLocalNameAreRefused)
{
    // The explicit length of 3 keeps the zero character inside the name; without it the string
    // would end after "a".
    const QString names[] = {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                             QStringLiteral("..\\..\\x"), QString::fromUtf16(u"a\0b", 3), QStringLiteral("/etc")};
    for (const QString& name : names) {
        SCOPED_TRACE(str(name));
        for (const bool folder : {false, true}) {
            // The item is made with a valid name and changed afterwards, so the name is the one
            // thing that can be refused. Files and folders must give the same message.
            vev::CloudItem item = file_item("/ok.bin", "x");
            item.name = name;
            item.is_folder = folder;
            const vev::MessageResult r = engine->download_item(item, dest);
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(str(r.error()), "'" + str(name) + "' adı bir yerel dosya adı olarak kullanılamaz; indirilmedi.");
        }
    }
    EXPECT_TRUE(QFileInfo(dest).isDir());
    // Lists the parent of the destination, because a name such as ".." would write there and not
    // inside the destination.
    EXPECT_TRUE(tree_of(scratch.path()) == QStringList{QStringLiteral("indirilen/")}) << str(tree_of(scratch.path()).join(' '));
    // Names are checked before the network is used, so a refusal costs no request.
    EXPECT_EQ(server->request_count(), 0u);
    EXPECT_TRUE(records_written().empty());
}

TEST_F(FileDownload, LongNameStillGetsATemporarySibling)
{
    // 120 + 2 + 120 + 4 bytes, as "ğ" takes two in UTF-8. Common Linux file systems allow 255
    // bytes in a name. The temporary form adds 23 (two dots, 16 digits, ".part") and would reach
    // 269, so the engine has to shorten the name for the temporary file while the final name stays
    // whole.
    const std::string name = std::string(120, 'x') + std::string("ğ") + std::string(120, 'y') + ".bin";  // 246 bytes
    const vev::CloudItem item = file_item("/" + name, "içerik");
    const vev::MessageResult r = engine->download_item(item, dest);
    ASSERT_TRUE(r.ok()) << str(r.error());
    EXPECT_EQ(file_bytes(dest + "/" + QString::fromStdString(name)), "içerik");
}

TEST_F(FileDownload, DestinationThatCannotBeMadeIsAnError)
{
    // A regular file stands where a parent folder is needed, so creating "dosya/alt" must fail.
    put_file(scratch.path() + "/dosya", "bir dosya, klasör değil");
    const vev::CloudItem item = file_item("/a.bin", "x");
    // Unlike a failed transfer, this is thrown and not returned. The empty request log shows that
    // the folder is prepared before anything is asked of the server.
    EXPECT_THROW(engine->download_item(item, scratch.path() + "/dosya/alt"), vev::LocalIoError);
    EXPECT_EQ(server->request_count(), 0u);
}

}  // namespace
