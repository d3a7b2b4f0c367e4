/*
 * Checks the engine's transfer history, a JSON array with the newest record first and at most 250
 * records after an append. The tests append through the engine or write the file by hand, then
 * compare raw bytes, loaded records, copies set aside and the notice. They share one real path, so
 * the fixture cleans up around each test. The last test runs a reader beside several writers and
 * judges the order from the thread and sequence numbers put into the file names.
 */
#include <gtest/gtest.h>

#include "cloud_engine/core/engine_error.h"
#include "tests/history/record_store_test_support_p.h"

#include <QDateTime>
#include <QLocale>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace {

using Engine = vev::OneDriveEngine;
using Json = nlohmann::ordered_json;
using vev::TransferRecord;
using vev_test::read_bytes;
using vev_test::write_bytes;

const QString& history_file() { return vev::TRANSFER_HISTORY_FILE(); }

// The number goes into the file name and the detail, and the other fields are alike. A record's
// place can thus be told from it: 7 gives "f7" and "/yerel/f7".
vev::TransferRecord numbered(int n)
{
    const QString s = QString::fromStdString(std::to_string(n));
    return {QStringLiteral("2024-03-05 09:07:03"), QStringLiteral("↓ İndirme"), QStringLiteral("f") + s,
            QStringLiteral("1 KB"), QStringLiteral("Başarılı"), QStringLiteral("/yerel/f") + s};
}

// Builds a history file without going through an append, which would cut a list of more than 250
// records.
QByteArray history_bytes(const std::vector<TransferRecord>& records)
{
    Json array = Json::array();
    for (const auto& r : records)
        array.push_back(vev::to_json(r));
    return QByteArray::fromStdString(array.dump(2));
}

class History : public ::testing::Test {
protected:
    void SetUp() override
    {
        vev_test::remove_with_bad_copies(history_file());
        // The notice stays with the engine until it is fetched, so one left by an earlier test is
        // discarded here.
        Engine::take_state_file_notice();
    }
    void TearDown() override { vev_test::remove_with_bad_copies(history_file()); }

    // Reads the file without the engine's record type. Invalid JSON raises an exception, which
    // fails the test.
    static Json file_json() { return Json::parse(read_bytes(history_file()).toStdString()); }
};

TEST_F(History, NoFileLoadsEmptyAndFirstAppendStampsLocalTime)
{
    // Unlike the profiles, a missing history has no defaults, and loading it does not create the
    // file.
    EXPECT_TRUE(Engine::load_transfer_history().empty());
    EXPECT_FALSE(QFile::exists(history_file()));

    const QDateTime before = QDateTime::currentDateTimeUtc();
    Engine::_append_transfer_history(QStringLiteral("↑ Yükleme"), QStringLiteral("a.txt"), QStringLiteral("3 B"),
                                     QStringLiteral("Başarılı"), QStringLiteral("/a.txt"));
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const auto records = Engine::load_transfer_history();
    ASSERT_EQ(records.size(), 1u);
    const QString ts = records[0].timestamp;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(ts).hasMatch())
        << ts.toStdString();
    // The test runs at UTC+05:30 (TZ): the stamp is that wall clock, not UTC.
    QDateTime stamped = QDateTime::fromString(ts, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Relabels the parsed digits as UTC without shifting them, so that taking off 19800 seconds
    // gives the real instant. A stamp of 14:30:00 becomes 09:00:00 UTC.
    stamped.setTimeSpec(Qt::UTC);
    const QDateTime as_utc = stamped.addSecs(-(5 * 3600 + 30 * 60));
    // The stamp has no milliseconds, so whole seconds are compared. Otherwise it could seem to lie
    // before the moment the append began.
    EXPECT_GE(as_utc.toSecsSinceEpoch(), before.toSecsSinceEpoch()) << ts.toStdString();
    EXPECT_LE(as_utc.toSecsSinceEpoch(), after.toSecsSinceEpoch()) << ts.toStdString();
}

TEST_F(History, FileBytesAreIndentedUtf8WithShortEscapes)
{
    Engine::_append_transfer_history(QStringLiteral("⇄ Çapraz Yedek"), QStringLiteral("OneDrive ➔ Yandex Ağı"),
                                     QStringLiteral("12 dosya"), QStringLiteral("Başarılı"),
                                     QStringLiteral("C:\\Yedek \"son\"/ş"));
    // The time of the append is not under the test's control, so the stamp is taken from the file
    // and put into the expected text.
    const std::string ts = file_json()[0]["timestamp"].get<std::string>();
    EXPECT_EQ(read_bytes(history_file()).toStdString(),
              "[\n"
              "  {\n"
              "    \"timestamp\": \"" + ts + "\",\n"
              "    \"direction\": \"⇄ Çapraz Yedek\",\n"
              "    \"filename\": \"OneDrive ➔ Yandex Ağı\",\n"
              "    \"size_str\": \"12 dosya\",\n"
              "    \"status\": \"Başarılı\",\n"
              "    \"detail\": \"C:\\\\Yedek \\\"son\\\"/ş\"\n"
              "  }\n"
              "]");
}

TEST_F(History, ValuesAreStoredAsGivenAndEscapedOnlyWhereJsonMust)
{
    struct Case {
        const char* given;
        const char* in_file;
    };
    const Case cases[] = {
        {"", ""},           {"\t", "\\t"},           {"\n\r", "\\n\\r"},  {"\x01", "\\u0001"},
        {"\x1f", "\\u001f"}, {"\"", "\\\""},          {"\\", "\\\\"},      {"/", "/"},
        {"  boşluk  ", "  boşluk  "}, {"↑↓⇄➔ İıŞşĞğ", "↑↓⇄➔ İıŞşĞğ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in_file);
        // Starting without a file makes the new record the sole one, so the size check and index 0
        // below refer to it.
        QFile::remove(history_file());
        const QString given = QString::fromUtf8(c.given);
        Engine::_append_transfer_history(given, given, given, given, given);
        const std::string bytes = read_bytes(history_file()).toStdString();
        // The detail is the last key of a record, so its line ends without a comma. Including the
        // line break proves that nothing follows the value.
        const std::string line = std::string("    \"detail\": \"") + c.in_file + "\"\n";
        EXPECT_NE(bytes.find(line), std::string::npos) << bytes;
        const auto records = Engine::load_transfer_history();
        ASSERT_EQ(records.size(), 1u);
        // All five fields got the same text, so a field that were trimmed or wrongly unescaped
        // would show up here.
        EXPECT_EQ(records[0].direction, given);
        EXPECT_EQ(records[0].filename, given);
        EXPECT_EQ(records[0].size_str, given);
        EXPECT_EQ(records[0].status, given);
        EXPECT_EQ(records[0].detail, given);
    }
}

TEST_F(History, NewestFirstAndCappedAt250)
{
    // The counts before the append, as loaded, and after it. From 249 the list just reaches the
    // cap and loses nothing; from 250 the oldest record goes; from 300 the oldest 51 go, since the
    // new record takes one of the 250 places.
    struct Case {
        int before;
        std::size_t loaded_before;
        std::size_t after;
    };
    // A longer hand-made file loads whole; the next append cuts it to 250.
    const Case cases[] = {{1, 1, 2}, {249, 249, 250}, {250, 250, 250}, {300, 300, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // The file is ordered newest first, so number 0 stands for the newest of the old records
        // and the highest number for the oldest.
        std::vector<TransferRecord> old;
        for (int i = 0; i < c.before; ++i)
            old.push_back(numbered(i));
        write_bytes(history_file(), history_bytes(old));
        ASSERT_EQ(Engine::load_transfer_history().size(), c.loaded_before);

        Engine::_append_transfer_history(QStringLiteral("↑ Yükleme"), QStringLiteral("yeni"), QStringLiteral("1 B"),
                                         QStringLiteral("Hata"), QStringLiteral("neden"));
        const auto now = Engine::load_transfer_history();
        ASSERT_EQ(now.size(), c.after);
        EXPECT_EQ(now[0].filename, QStringLiteral("yeni"));
        // The new record moves the old ones down by one place, so position i holds what was at i -
        // 1. What the cap removes comes off the end.
        for (std::size_t i = 1; i < now.size(); ++i)
            ASSERT_EQ(now[i], old[i - 1]) << i;
        // Being too long does not make a file unreadable, so cutting it sets nothing aside.
        EXPECT_TRUE(vev_test::bad_copies(history_file()).isEmpty());
    }
}

TEST_F(History, UnreadableFileCountsAsEmptyAndIsMovedAsideBeforeTheNextAppend)
{
    // A complete record without the surrounding array. Removing its last character opens the
    // object again, so a case can add one key too many.
    const std::string good =
        R"({"timestamp": "t", "direction": "↑ Yükleme", "filename": "f", "size_str": "1 B", "status": "Başarılı", "detail": "d"})";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // All six texts are required, with no defaults for absent ones. A number or null is not turned
    // into text, and one wrong element makes the whole file unreadable. The byte 0xff cannot occur
    // in UTF-8 at all.
    const Case cases[] = {
        {"empty file", ""},
        {"byte-order mark", "\xEF\xBB\xBF[" + good + "]"},
        {"not JSON", "[" + good + ","},
        {"not UTF-8", "[{\"timestamp\": \"\xff\"}]"},
        {"top-level object", good},
        {"element not an object", "[" + good + ", 5]"},
        {"missing detail",
         R"([{"timestamp": "t", "direction": "d", "filename": "f", "size_str": "s", "status": "Hata"}])"},
        {"extra key", "[" + good.substr(0, good.size() - 1) + R"(, "extra": "x"})" + "]"},
        {"number for a text", R"([{"timestamp": "t", "direction": "d", "filename": "f", "size_str": 5, "status": "Hata", "detail": "d"}])"},
        {"null for a text", R"([{"timestamp": "t", "direction": "d", "filename": "f", "size_str": "s", "status": "Hata", "detail": null}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case expects exactly one copy, so those of the previous case have to go first.
        vev_test::remove_with_bad_copies(history_file());
        const QByteArray original = QByteArray::fromStdString(c.bytes);
        write_bytes(history_file(), original);

        EXPECT_TRUE(Engine::load_transfer_history().empty());
        EXPECT_EQ(read_bytes(history_file()), original);  // a load never touches it
        EXPECT_TRUE(vev_test::bad_copies(history_file()).isEmpty());
        EXPECT_EQ(Engine::take_state_file_notice(), QString());

        // The append starts from an empty list, moves the old file aside and writes a file with
        // this one record.
        Engine::_append_transfer_history(QStringLiteral("↓ İndirme"), QStringLiteral("x"), QStringLiteral("1 B"),
                                         QStringLiteral("Başarılı"), QStringLiteral("/x"));
        const auto now = Engine::load_transfer_history();
        ASSERT_EQ(now.size(), 1u);
        EXPECT_EQ(now[0].filename, QStringLiteral("x"));

        const QStringList copies = vev_test::bad_copies(history_file());
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(vev_test::is_bad_copy_name(history_file(), copies[0])) << copies[0].toStdString();
        const QString copy = QFileInfo(history_file()).absoluteDir().filePath(copies[0]);
        // The copy holds the unreadable bytes unchanged, so nothing of the old content is lost.
        EXPECT_EQ(read_bytes(copy), original);
        EXPECT_EQ(Engine::take_state_file_notice(), QStringLiteral("⚠ Bozuk geçmiş dosyası kenara alındı: ") + copy);
        EXPECT_EQ(Engine::take_state_file_notice(), QString());  // fetched once

        // The new history is readable, so the next append sets nothing aside.
        Engine::_append_transfer_history(QStringLiteral("↓ İndirme"), QStringLiteral("y"), QStringLiteral("1 B"),
                                         QStringLiteral("Başarılı"), QStringLiteral("/y"));
        EXPECT_EQ(Engine::load_transfer_history().size(), 2u);
        EXPECT_EQ(vev_test::bad_copies(history_file()).size(), 1);
    }
}

TEST_F(History, AppendWithoutConfigFolderFailsAndCreatesNoFolder)
{
    // Stored while the folder is still there, to show later that the failed append did it no harm.
    Engine::_append_transfer_history(QStringLiteral("↑ Yükleme"), QStringLiteral("önce"), QStringLiteral("1 B"),
                                     QStringLiteral("Başarılı"), QStringLiteral("/"));
    {
        // The inner block ends this object's life, which puts the folder back before the history
        // is loaded again.
        vev_test::ConfigDirGone gone;
        ASSERT_TRUE(gone.ok());
        EXPECT_THROW(Engine::_append_transfer_history(QStringLiteral("↑ Yükleme"), QStringLiteral("a"),
                                                      QStringLiteral("1 B"), QStringLiteral("Hata"), QString()),
                     vev::StateFileError);
        EXPECT_FALSE(QFileInfo::exists(vev::CONFIG_DIR()));
        // A load without the folder reports an empty history, where the append throws.
        EXPECT_TRUE(Engine::load_transfer_history().empty());
    }
    const auto kept = Engine::load_transfer_history();
    // Still one record: the append that failed left nothing behind in the restored folder.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].filename, QStringLiteral("önce"));
}

// The size of one concurrent run; the number of appends is the product of the two values.
struct Load {
    int threads;
    int per_thread;
};

// Joins the history fixture with a test parameter, so the cleanup runs around each load.
class ConcurrentHistory : public History, public ::testing::WithParamInterface<Load> {};

// Every append survives up to the cap, and a reader never meets a half-written or invalid file.
TEST_P(ConcurrentHistory, AppendsFromManyThreadsLoseNothing)
{
    const Load load = GetParam();
    // The main thread and the reader share these three without a lock, hence the atomics.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> bad_reads{0};
    std::thread reader([&] {
        bool seen = false;
        std::size_t last_size = 0;
        while (!done.load()) {
            const auto file = vev::read_json_state_file(history_file());
            // Before the first append the file may be missing, and such a look is not counted.
            // Once it has been seen, a missing file is a bad read.
            if (file.status == vev::StateFileStatus::missing && !seen)
                continue;
            seen = true;
            ++reads;
            // Appends may only make the list longer until it stays at the cap, so a shorter list
            // means that records were lost. The status is tested first, and the value is examined
            // only after a successful read.
            bool ok = file.status == vev::StateFileStatus::read && file.value.is_array() &&
                      file.value.size() >= last_size;
            if (ok)
                for (const auto& e : file.value)
                    ok = ok && vev::transfer_record_from_json(e).has_value();
            if (!ok)
                ++bad_reads;
            else
                last_size = file.value.size();
            // The file is known to hold records by now. An empty result would mean that the load
            // found it missing or unreadable.
            if (Engine::load_transfer_history().empty())
                ++bad_reads;
        }
    });

    std::vector<std::thread> writers;
    for (int t = 0; t < load.threads; ++t)
        writers.emplace_back([t, load] {
            for (int n = 0; n < load.per_thread; ++n) {
                // Thread 3's sixth append is named "3-5", which is split at the dash further down.
                const std::string name = std::to_string(t) + "-" + std::to_string(n);
                Engine::_append_transfer_history(QStringLiteral("↑ Yükleme"), QString::fromStdString(name),
                                                 QStringLiteral("1 B"), QStringLiteral("Başarılı"), QString());
            }
        });
    for (auto& w : writers)
        w.join();
    // Set after the writers have finished, so the reader runs alongside them to the end. Without
    // it the reader's loop would not stop.
    done = true;
    reader.join();

    // Guards against a run in which the reader never met the file, where zero bad reads would say
    // nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad_reads.load(), 0);

    const auto records = Engine::load_transfer_history();
    const std::size_t total = static_cast<std::size_t>(load.threads * load.per_thread);
    ASSERT_EQ(records.size(), std::min<std::size_t>(total, 250));
    // Newest first: each thread's kept records are its last ones, in reverse order of appending.
    std::map<int, std::vector<int>> by_thread;
    std::set<QString> names;
    for (const auto& r : records) {
        names.insert(r.filename);
        const QStringList parts = r.filename.split(QLatin1Char('-'));
        ASSERT_EQ(parts.size(), 2);
        // The numbers are collected in file order, so a thread's latest append comes first in its
        // list.
        by_thread[parts[0].toInt()].push_back(parts[1].toInt());
    }
    EXPECT_EQ(names.size(), records.size());
    for (const auto& [t, ns] : by_thread) {
        SCOPED_TRACE(t);
        ASSERT_FALSE(ns.empty());
        // A thread's last append is numbered per_thread - 1, so 49 in the larger run. A thread
        // whose records all fell past the cap has no entry in the map and is not examined.
        EXPECT_EQ(ns.front(), load.per_thread - 1);
        // The numbers must fall by one, as in 49, 48, 47. A gap would be a lost append and a rise
        // would be a wrong order.
        for (std::size_t i = 1; i < ns.size(); ++i)
            EXPECT_EQ(ns[i], ns[i - 1] - 1);
    }
    EXPECT_TRUE(vev_test::bad_copies(history_file()).isEmpty());
}

// The two runs make 8 * 30 = 240 and 8 * 50 = 400 appends, one on either side of the cap of 250.
INSTANTIATE_TEST_SUITE_P(Loads, ConcurrentHistory,
                         ::testing::Values(Load{8, 30},    // below the cap: every record stays
                                           Load{8, 50}));  // past the cap: the newest 250 stay

}  // namespace
