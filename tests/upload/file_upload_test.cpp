// Uploading one file: the simple PUT up to 4 MiB, upload sessions above it, progress, failures,
// files that change while they are sent, and the history records.
#include "tests/upload/upload_test_support_p.h"

#include "cloud_engine/drive/format_size.h"
#include "cloud_engine/net/http_client.h"

#include <sys/stat.h>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using vev::fake::FakeFault;
using vev::fake::FaultRule;
using vev_test::Json;
using vev_test::Progress;
using vev_test::summary;

// 5 × 1024 × 1024 bytes, the length of a full chunk. Ranges are inclusive, so the second full
// chunk runs from 5242880 to 10485759.
constexpr qint64 kChunk = 5242880;
const std::string kNotSignedIn =
    "Oturum açılmamış. Lütfen 'Hesap & Bağlantı' sekmesinden Microsoft OneDrive hesabınızı bağlayın.";

struct SizeCase {
    const char* label;
    qint64 size;
    std::vector<std::string> ranges;  // Content-Range of each chunk; empty: the simple upload
    // After each chunk the share sent so far is rounded down and held at 99; 100 comes only with
    // the closing report. For 12582912 bytes the first chunk gives 41.67, so 41, the second 83,
    // and the third would give 100 but reports 99. The simple upload reports 25 and then 100.
    std::vector<int> percents;
};

// GoogleTest finds this overload through the type's namespace, so it has to stay in the same one
// as the struct. Failures then show the label instead of raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.label; }

class UploadSizes : public vev_test::UploadOnFake, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(UploadSizes, TakesTheRightPathWithItsRangesAndProgress)
{
    const SizeCase& c = GetParam();
    const QString path = sparse_file(QStringLiteral("dosya.bin"), c.size);
    // Built with the program's own formatter, so this test checks where the size appears and not
    // how it is written.
    const QString size_str = vev::format_size(static_cast<double>(c.size));

    const vev::MessageResult result = engine->upload_path(path, QStringLiteral("/"), recorder());

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(chunk_ranges(), c.ranges);
    std::vector<int> percents;
    for (const auto& [percent, message] : progress)
        percents.push_back(percent);
    EXPECT_EQ(percents, c.percents);
    EXPECT_EQ(progress.back().second, QStringLiteral("Yükleme tamamlandı: dosya.bin"));

    // The table's ranges alone decide which path is wanted: with none, one PUT to Graph; with
    // some, one POST that opens the session and no PUT there, since the chunks go to the server's
    // second port.
    const bool chunked = !c.ranges.empty();
    EXPECT_EQ(graph_requests("PUT").size(), chunked ? 0u : 1u);
    EXPECT_EQ(graph_requests("POST").size(), chunked ? 1u : 0u);
    EXPECT_EQ(result.value(), QStringLiteral("'dosya.bin' (") + size_str
                                  + (chunked ? QStringLiteral(") parçalı aktarımla OneDrive'a yüklendi.")
                                             : QStringLiteral(") OneDrive'a yüklendi.")));

    const auto* item = remote_item("/dosya.bin");
    ASSERT_NE(item, nullptr) << server->dump_drive();
    // Size and hash are both compared with the local file, so lost, repeated or swapped bytes fail
    // the test even when the answers looked right.
    EXPECT_EQ(item->size, static_cast<std::uint64_t>(c.size));
    EXPECT_EQ(server->uploaded_sha1("/dosya.bin"), sha1_of(path));

    const auto records = history();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_THAT(summary(records[0]),
                ElementsAre("↑ Yükleme", "dosya.bin", size_str.toStdString(), "Başarılı", "/dosya.bin"));
}

// The limit is inclusive: 4194304 bytes still go as one PUT, and one byte more opens a session
// whose single chunk is shorter than a full one. A file of exactly one chunk must not be followed
// by an empty second one, while one extra byte needs a chunk of its own, `5242880-5242880`. The
// labels become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, UploadSizes,
    ::testing::Values(SizeCase{"empty", 0, {}, {25, 100}},
                      SizeCase{"one_below_limit", 4194303, {}, {25, 100}},
                      SizeCase{"exactly_limit", 4194304, {}, {25, 100}},
                      SizeCase{"one_above_limit", 4194305, {"bytes 0-4194304/4194305"}, {99, 100}},
                      SizeCase{"exactly_one_chunk", kChunk, {"bytes 0-5242879/5242880"}, {99, 100}},
                      SizeCase{"one_chunk_and_a_byte", kChunk + 1,
                               {"bytes 0-5242879/5242881", "bytes 5242880-5242880/5242881"}, {99, 99, 100}},
                      SizeCase{"three_whole_chunks", 3 * kChunk,
                               {"bytes 0-5242879/15728640", "bytes 5242880-10485759/15728640",
                                "bytes 10485760-15728639/15728640"},
                               {33, 66, 99, 100}},
                      SizeCase{"twelve_mebibytes", 12582912,
                               {"bytes 0-5242879/12582912", "bytes 5242880-10485759/12582912",
                                "bytes 10485760-12582911/12582912"},
                               {41, 83, 99, 100}}),
    [](const auto& info) { return std::string(info.param.label); });

class FileUpload : public vev_test::UploadOnFake {
protected:
    // Makes the fake server answer the nth chunk, counted from 1, with a fault. Listener 1 is the
    // port that takes the chunks, and the prefix match is needed because each session has its own
    // path below /upload/. With times at -1 the fault stays on for the later chunks too, so a
    // second try would meet it as well.
    void fail_chunk(int nth, FakeFault fault, int times = 1)
    {
        FaultRule rule;
        rule.method = "PUT";
        rule.path = "/upload/";
        rule.prefix = true;
        rule.listener = 1;
        rule.nth = nth;
        rule.times = times;
        rule.fault = std::move(fault);
        server->add_fault(rule);
    }
};

TEST_F(FileUpload, SimpleUploadStreamsTheFileToItsEncodedAddressWithItsType)
{
    // 14 bytes: seven letters and a newline, then six for `dünya`, whose ü takes two bytes in
    // UTF-8. The size in the messages counts bytes, not characters.
    const QString path = text_file(QStringLiteral("a b.txt"), "merhaba\ndünya");

    // The slash at the end of the folder must not be doubled in the address or in the recorded
    // path.
    const vev::MessageResult result = engine->upload_path(path, QStringLiteral("/Belgeler/"), recorder());

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value(), QStringLiteral("'a b.txt' (14 B) OneDrive'a yüklendi."));
    EXPECT_EQ(progress, (Progress{{25, QStringLiteral("Yükleniyor: a b.txt (14 B)")},
                                  {100, QStringLiteral("Yükleme tamamlandı: a b.txt")}}));
    const auto puts = graph_requests("PUT");
    ASSERT_EQ(puts.size(), 1u);
    // The blank is encoded, but the slashes and the colons around the path stay as they are, since
    // Graph uses those colons to tell the path from the action.
    EXPECT_EQ(puts[0].path, "/v1.0/me/drive/root:/Belgeler/a%20b.txt:/content");
    EXPECT_EQ(puts[0].header("Content-Type").value_or(""), "text/plain");
    EXPECT_EQ(puts[0].header("Authorization").value_or(""), "Bearer fake-access-token");
    EXPECT_EQ(puts[0].body, "merhaba\ndünya");
    const auto* item = remote_item("/Belgeler/a b.txt");
    ASSERT_NE(item, nullptr) << server->dump_drive();
    EXPECT_EQ(item->content, "merhaba\ndünya");
    ASSERT_EQ(history().size(), 1u);
    EXPECT_THAT(summary(history()[0]), ElementsAre("↑ Yükleme", "a b.txt", "14 B", "Başarılı", "/Belgeler/a b.txt"));
}

TEST_F(FileUpload, AnUnknownExtensionIsSentAsOctetStream)
{
    // The made-up extension has no known type, which leads to the general fallback.
    const QString path = text_file(QStringLiteral("veri.zzqx9"), "x");
    ASSERT_TRUE(engine->upload_path(path).ok());
    EXPECT_EQ(graph_requests("PUT").at(0).header("Content-Type").value_or(""), "application/octet-stream");
}

TEST_F(FileUpload, ChunksGoStraightFromTheFileOverOneConnectionWithoutTheBearerToken)
{
    // Two full chunks and a rest of 4321 bytes. The name holds a letter outside ASCII, a blank and
    // a #, which unencoded would start the fragment and cut the address short.
    const QString path = pattern_file(QStringLiteral("büyük #1.bin"), 2 * kChunk + 4321);

    const vev::MessageResult result = engine->upload_path(path, QStringLiteral("/Yedek"), recorder());

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    const auto posts = graph_requests("POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/v1.0/me/drive/root:/Yedek/b%C3%BCy%C3%BCk%20%231.bin:/createUploadSession");
    // Compared as exact text, blanks included. The name travels here with ü as a JSON escape,
    // while the address above carries the same letter as the percent-encoded UTF-8 bytes C3 BC.
    EXPECT_EQ(posts[0].body,
              R"({"item": {"@microsoft.graph.conflictBehavior": "replace", "name": "b\u00fcy\u00fck #1.bin"}})");
    EXPECT_EQ(posts[0].header("Content-Type").value_or(""), "application/json");

    const auto chunks = second_port_requests();
    ASSERT_EQ(chunks.size(), 3u);
    for (const auto& chunk : chunks) {
        SCOPED_TRACE(chunk.header("Content-Range").value_or(""));
        EXPECT_EQ(chunk.method, "PUT");
        // The upload address brings its own credential in the query, so the account's token has no
        // business on these requests.
        EXPECT_FALSE(chunk.header("Authorization").has_value());
        // What follows `/upload/sess` in the path is the session's own number, and the query must
        // end in the same one. This shows that the address from the session answer was used
        // unchanged, query included.
        EXPECT_EQ(chunk.query, "tempauth=fake0secret0sess" + chunk.path.substr(std::string("/upload/sess").size()));
        EXPECT_EQ(chunk.connection_id, chunks[0].connection_id) << "each chunk opened a new connection";
    }
    EXPECT_EQ(chunks[2].header("Content-Length").value_or(""), "4321");
    EXPECT_EQ(server->uploaded_sha1("/Yedek/büyük #1.bin"), sha1_of(path));
    EXPECT_EQ(server->open_upload_sessions(), 0u);
    // 5242880 of 10490081 bytes are 49.98 percent, rounded down to 49.
    EXPECT_EQ(progress[0], std::make_pair(49, QStringLiteral("Büyük dosya yükleniyor: büyük #1.bin (5.0 MB / 10.0 MB)")));
    EXPECT_THAT(summary(history().at(0)),
                ElementsAre("↑ Yükleme", "büyük #1.bin", "10.0 MB", "Başarılı", "/Yedek/büyük #1.bin"));
}

// One way for the second of three chunks to fail. An HTTP error leaves two requests in the log,
// the good first chunk and the refused second; a dropped connection leaves three, as the second
// goes out twice.
struct ChunkFault {
    const char* label;
    FakeFault fault;
    std::string text_start;  // after "Parçalı yükleme hatası (big.bin): "
    // libcurl sends a request once more on a fresh connection when a reused one died before any
    // answer; that is all the resending there is.
    std::size_t chunk_requests;
};

void PrintTo(const ChunkFault& c, std::ostream* os) { *os << c.label; }

class ChunkFailure : public FileUpload, public ::testing::WithParamInterface<ChunkFault> {};

TEST_P(ChunkFailure, EndsTheUploadWithoutRetryAndRecordsTheFailure)
{
    const QString path = sparse_file(QStringLiteral("big.bin"), 3 * kChunk);
    // The fault stays on for good, so a retry would add to the request count instead of quietly
    // succeeding.
    fail_chunk(2, GetParam().fault, -1);

    const vev::MessageResult result = engine->upload_path(path, QStringLiteral("/"), recorder());

    ASSERT_FALSE(result.ok());
    const std::string prefix = "Parçalı yükleme hatası (big.bin): ";
    EXPECT_THAT(result.error().toStdString(), StartsWith(prefix + GetParam().text_start));
    // The upload address holds a credential in its query, and this text is shown to the user and
    // written to the history.
    EXPECT_THAT(result.error().toStdString(), Not(HasSubstr("tempauth")));
    EXPECT_EQ(second_port_requests().size(), GetParam().chunk_requests) << "a refused chunk was sent again";
    // The one report belongs to the first chunk; a chunk that failed reports nothing.
    EXPECT_EQ(progress.size(), 1u);
    EXPECT_EQ(remote_item("/big.bin"), nullptr) << server->dump_drive();
    const auto records = history();
    ASSERT_EQ(records.size(), 1u);
    // The record keeps the reason without the prefix, since it has the file name in a field of its
    // own.
    EXPECT_THAT(summary(records[0]), ElementsAre("↑ Yükleme", "big.bin", "15.0 MB", "Hata",
                                                 result.error().toStdString().substr(prefix.size())));
}

INSTANTIATE_TEST_SUITE_P(Faults, ChunkFailure,
                         ::testing::Values(ChunkFault{"range_not_satisfiable", FakeFault::http(416), "HTTP Hatası (416)", 2},
                                           ChunkFault{"server_error", FakeFault::http(500), "HTTP Hatası (500)", 2},
                                           ChunkFault{"dropped", FakeFault::dropped(), "Ağ Bağlantı Hatası: ", 3}),
                         [](const auto& info) { return std::string(info.param.label); });

// The session is done only when the last chunk brings the item back: a server that keeps answering
// 202, or ends on an answer without an item, has made no file, whatever the earlier chunks heard.
TEST_F(FileUpload, ALastChunkWithoutTheItemIsAFailure)
{
    // Says that the server still waits for the file from byte 0 on, so nothing has been stored.
    const std::string ranges_left = R"({"nextExpectedRanges": ["0-"]})";
    const struct {
        const char* label;
        int nth;
        int times;
        FakeFault fault;
    } cases[] = {
        {"every chunk 202", 1, -1, FakeFault::raw(202, ranges_left, "application/json")},
        {"last chunk 202", 3, 1, FakeFault::raw(202, ranges_left, "application/json")},
        {"last chunk 200 without an item", 3, 1, FakeFault::raw(200, "{}", "application/json")},
        {"last chunk 201 that is no JSON", 3, 1, FakeFault::raw(201, "tamam", "text/plain")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one server and one history file. Without this reset, the faults, the
        // request count and the records of one case would carry over into the next and break its
        // exact counts.
        server->clear_faults();
        server->clear_log();
        QFile::remove(vev::TRANSFER_HISTORY_FILE());
        const QString path = sparse_file(QStringLiteral("big.bin"), 3 * kChunk);
        fail_chunk(c.nth, c.fault, c.times);

        const vev::MessageResult result = engine->upload_path(path, QStringLiteral("/"));

        ASSERT_FALSE(result.ok());
        // The wanted text stops before the status because that differs by case: 202, 200 or 201.
        EXPECT_THAT(result.error().toStdString(), StartsWith("Parçalı yükleme hatası (big.bin): Son parça kabul edilmedi (HTTP "));
        // A 202 is the normal answer to the earlier chunks, so even the case that gets nothing
        // else sends all three before it fails.
        EXPECT_EQ(second_port_requests().size(), 3u);
        EXPECT_EQ(remote_item("/big.bin"), nullptr) << server->dump_drive();
        const auto records = history();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].status, "Hata");
    }
}

TEST_F(FileUpload, TheFakeSessionRefusesAChunkOutOfPlace)
{
    // The fake's own range check, which every chunked test above leans on.
    const auto session = engine->_graph_request(QStringLiteral("POST"),
                                                QStringLiteral("/me/drive/root:/x.bin:/createUploadSession"),
                                                std::string("{}"), {{"Content-Type", "application/json"}});
    ASSERT_TRUE(session.ok()) << session.error().toStdString();
    const QString path = sparse_file(QStringLiteral("x.bin"), 100);
    // The range in the header and the region read from the file are separate arguments, so they
    // can be made to disagree.
    auto put = [&](const std::string& range, std::uint64_t offset, std::uint64_t length) {
        vev::HttpRequest request;
        request.method = "PUT";
        request.url = session.value()["uploadUrl"].get<std::string>();
        request.headers = {{"Content-Range", range}};
        request.body_file = vev::FileRegion{path, offset, length};
        return vev::HttpClient::perform(request).response;
    };
    // Starts at byte 10 while the session still expects byte 0. The answer must name 0 as the next
    // byte, which shows that the refusal did not move the session on.
    const auto skipped = put("bytes 10-19/100", 10, 10);
    EXPECT_EQ(skipped.status, 416);
    EXPECT_THAT(skipped.body, HasSubstr(R"("nextExpectedRanges":["0-"])"));
    // The header announces ten bytes and the body brings eleven.
    EXPECT_EQ(put("bytes 0-9/100", 0, 11).status, 400) << "length beyond the range";
    // Accepted only because the two refusals before it left the session at byte 0; the order of
    // these calls is part of the test.
    EXPECT_EQ(put("bytes 0-49/100", 0, 50).status, 202);
    EXPECT_EQ(put("bytes 50-99/120", 50, 50).status, 400) << "the total changed";
    EXPECT_EQ(put("bytes 50-99/100", 50, 50).status, 201);
    // The hash shows that the refused requests left no bytes behind in the finished file.
    EXPECT_EQ(server->uploaded_sha1("/x.bin"), sha1_of(path));
}

// A file that changes its size in the middle of an upload. The count of chunks shows how soon the
// change was noticed; it is 0 for small files, whose PUT goes to Graph and not to the second port.
struct ChangeCase {
    const char* label;
    qint64 size;
    int change_at_report;  // the n-th progress report (1-based) changes the file
    qint64 new_size;
    std::size_t chunks_sent;
    bool chunked;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.label; }

class ChangingFile : public FileUpload, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangingFile, IsAFailureNeverASuccess)
{
    const ChangeCase& c = GetParam();
    const QString path = pattern_file(QStringLiteral("canli.log"), c.size);
    int reports = 0;
    const vev::ProgressCallback change = [&](int, const QString&) {
        // Counts before comparing, so the first report is number 1, and the file is resized once,
        // while upload_path is still running. The fatal check is allowed here because the lambda
        // returns nothing.
        if (++reports == c.change_at_report) {
            ASSERT_TRUE(QFile::resize(path, c.new_size));
        }
    };

    const vev::MessageResult result = engine->upload_path(path, QStringLiteral("/"), change);

    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), HasSubstr("Dosya gönderilirken değişti"));
    // The simple upload has no such prefix, so only the shared part of the message is checked for
    // both paths.
    if (c.chunked) {
        EXPECT_THAT(result.error().toStdString(), StartsWith("Parçalı yükleme hatası (canli.log): "));
    }
    EXPECT_EQ(second_port_requests().size(), c.chunks_sent);
    const auto records = history();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].status, QStringLiteral("Hata"));
    EXPECT_THAT(records[0].detail.toStdString(), HasSubstr("Dosya gönderilirken değişti"));
}

// With a change at the first report, one chunk has gone out and the second must not follow,
// whether the file grew or shrank. In the case of kChunk + 1 bytes the change comes at the second
// report, and both chunks have reached the server by the time the upload fails. The small files
// change at their 25 percent report.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ChangingFile,
    ::testing::Values(ChangeCase{"grows_between_chunks", 2 * kChunk + 1, 1, 3 * kChunk, 1, true},
                      ChangeCase{"shrinks_between_chunks", 2 * kChunk + 1, 1, kChunk + 7, 1, true},
                      ChangeCase{"grows_during_the_last_chunk", kChunk + 1, 2, kChunk + 100, 2, true},
                      ChangeCase{"small_file_grows_while_sent", 1000, 1, 2000, 0, false},
                      ChangeCase{"small_file_shrinks_while_sent", 1000, 1, 10, 0, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FileUpload, ChangedFileNeverCompletesItsSession)
{
    const QString path = pattern_file(QStringLiteral("canli.log"), 2 * kChunk + 1);
    // Resizes at each report, but only the first call changes anything; later ones would set the
    // same length again.
    const vev::ProgressCallback grow = [&](int, const QString&) { QFile::resize(path, 3 * kChunk); };
    ASSERT_FALSE(engine->upload_path(path, QStringLiteral("/"), grow).ok());
    // Besides reporting the error, the upload must leave no file on the drive, not even one cut to
    // the old length.
    EXPECT_EQ(remote_item("/canli.log"), nullptr) << server->dump_drive();
}

TEST_F(FileUpload, WithoutASignInASmallFileFailsWithARecordAndALargeOneWithout)
{
    engine->logout();
    const QString small = sparse_file(QStringLiteral("k.bin"), 10);
    // Above the 4 MiB limit, so this one fails while opening its session, and the sign-in message
    // comes back behind that step's own prefix.
    const QString large = sparse_file(QStringLiteral("b.bin"), kChunk);

    const vev::MessageResult small_result = engine->upload_path(small);
    EXPECT_FALSE(small_result.ok());
    EXPECT_EQ(small_result.error().toStdString(), kNotSignedIn);
    ASSERT_EQ(history().size(), 1u);
    EXPECT_THAT(summary(history()[0]), ElementsAre("↑ Yükleme", "k.bin", "10 B", "Hata", kNotSignedIn));

    const vev::MessageResult large_result = engine->upload_path(large, QStringLiteral("/"), recorder());
    EXPECT_FALSE(large_result.ok());
    EXPECT_EQ(large_result.error().toStdString(), "Yükleme oturumu başlatılamadı: " + kNotSignedIn);
    // Still the one record from the small file: a session that could not be opened writes none.
    EXPECT_EQ(history().size(), 1u);
    EXPECT_THAT(progress, IsEmpty());
    // Both uploads notice the missing sign-in before they send anything.
    EXPECT_EQ(server->request_count(), 0u);
}

TEST_F(FileUpload, ASessionAnswerWithoutUploadUrlFailsWithoutShowingAddressSecrets)
{
    // Answers the session request with success but without `uploadUrl`, and puts an address with a
    // signature in another field.
    server->add_route("POST", "/v1.0/me/drive/root:/b.bin:/createUploadSession", false, [](const vev::fake::FakeRequest&) {
        return vev::fake::FakeResponse::json(200, Json{{"id", "x"}, {"next", "https://up.example/s?sig=gizli"}});
    });
    const QString path = sparse_file(QStringLiteral("b.bin"), kChunk);

    const vev::MessageResult result = engine->upload_path(path);

    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), StartsWith("Yükleme oturumu başlatılamadı: "));
    // The message repeats the answer, so the cause can be seen, but the value in the address's
    // query must be gone from it.
    EXPECT_THAT(result.error().toStdString(), HasSubstr("\"id\""));
    EXPECT_THAT(result.error().toStdString(), Not(HasSubstr("gizli")));
    EXPECT_TRUE(second_port_requests().empty());
    EXPECT_TRUE(history().empty());
}

TEST_F(FileUpload, MissingLocalPathsSendNothingAndRecordNothing)
{
    // A link whose target does not exist counts as missing, just like a path that is not there at
    // all.
    const QString broken = local(QStringLiteral("kirik"));
    ASSERT_TRUE(QFile::link(local(QStringLiteral("yok")), broken));
    for (const QString& path : {local(QStringLiteral("yok.txt")), broken}) {
        SCOPED_TRACE(path.toStdString());
        const vev::MessageResult result = engine->upload_path(path, QStringLiteral("/"), recorder());
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error(), QStringLiteral("Yerel dosya/klasör bulunamadı: ") + path);
    }
    EXPECT_EQ(server->request_count(), 0u);
    EXPECT_TRUE(history().empty());
    EXPECT_TRUE(progress.empty());
}

TEST_F(FileUpload, APipeIsRefusedInsteadOfBlockingTheReader)
{
    // Opening a pipe for reading waits until something opens it for writing, and here nothing
    // does. The kind of file must therefore be checked before it is opened; otherwise this test
    // would hang instead of failing.
    const QString fifo = local(QStringLiteral("boru"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const vev::MessageResult result = engine->upload_path(fifo);

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), QStringLiteral("Normal bir dosya değil, yüklenmedi: ") + fifo);
    EXPECT_EQ(server->request_count(), 0u);
}

TEST_F(FileUpload, ALinkToAFileUploadsTheFileUnderTheLinksName)
{
    const QString target = text_file(QStringLiteral("gercek.txt"), "icerik");
    // The remote name comes from the link, its leading dot included, while the content comes from
    // the file it points to.
    const QString link = local(QStringLiteral(".gizli-bag.txt"));
    ASSERT_TRUE(QFile::link(target, link));

    const vev::MessageResult result = engine->upload_path(link);

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    const auto* item = remote_item("/.gizli-bag.txt");
    ASSERT_NE(item, nullptr) << server->dump_drive();
    EXPECT_EQ(item->content, "icerik");
}

TEST_F(FileUpload, ASimpleUploadRefusedByGraphIsRecordedWithItsText)
{
    FaultRule rule;
    rule.method = "PUT";
    rule.path = "/v1.0/me/drive/root:/r.txt:/content";
    rule.fault = FakeFault::http(507);
    server->add_fault(rule);
    const QString path = text_file(QStringLiteral("r.txt"), "12345");

    const vev::MessageResult result = engine->upload_path(path, QStringLiteral("/"), recorder());

    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(), StartsWith("Graph API Hatası (507): "));
    // Just the 25 percent report made before the request; the closing 100 must not follow a
    // refusal.
    EXPECT_EQ(progress.size(), 1u);
    // Here the record holds the whole error text, unlike a failed chunk, whose prefix is cut off.
    EXPECT_THAT(summary(history().at(0)), ElementsAre("↑ Yükleme", "r.txt", "5 B", "Hata", result.error().toStdString()));
}

}  // namespace
