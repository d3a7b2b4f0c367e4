/*
 * Checks the functions that keep JSON in files: reading with a status, writing that replaces the
 * file whole or leaves it alone, moving a bad file aside, and one lock per file. The fixture gives
 * each test its own temporary folder, and the tests look at the raw bytes, the modes and the
 * folder listing as well as at what the functions return. Writers that change a file must hold its
 * lock from the read to the write, while a plain reader needs no lock. Some tests change
 * process-wide state (umask, file-size limit, signal handler, locale) and put it back before they
 * end.
 */
#include <gtest/gtest.h>

#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/json_state_file.h"
#include "tests/core/turkish_locale_p.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <set>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using vev::StateFileStatus;

// Each test gets a new object and so a new folder, which QTemporaryDir removes with its contents
// when the test object is destroyed.
class StateFile : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("state.json")) const { return dir_.filePath(name); }

    static void put(const QString& p, const QByteArray& bytes)
    {
        // The file is flushed and closed when f goes out of scope, so the bytes are on disk once
        // put returns. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray get(const QString& p)
    {
        QFile f(p);
        // The marker text keeps an unreadable file apart from an empty one, which gives an empty
        // array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static unsigned mode_of(const QString& p)
    {
        // Zeroed first, so a file that cannot be examined gives mode 0, which matches none of the
        // modes the tests expect.
        struct stat st {};
        ::stat(QFile::encodeName(p).constData(), &st);
        // The mask drops the file-type bits and keeps the permission, setuid, setgid and sticky
        // bits.
        return st.st_mode & 07777;
    }
    // Everything in the folder besides `keep`: a leftover temp file shows up here.
    QStringList others(const QStringList& keep) const
    {
        // Hidden entries are listed too, because a temp file may start with a dot.
        QStringList names = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const auto& k : keep)
            names.removeAll(k);
        return names;
    }

    QTemporaryDir dir_;
};

TEST_F(StateFile, WritesIndentedUtf8WithoutTrailingNewline)
{
    const Json value = {{"client_id", ""}, {"yol", "C:\\Kullanıcılar\\ğüş"}, {"n", 5}, {"at", 1712345678.5},
                        {"list", Json::array({true, nullptr})}, {"empty", Json::object()}};
    vev::write_json_state_file(path(), value);
    EXPECT_EQ(get(path()).toStdString(),
              "{\n"
              "  \"client_id\": \"\",\n"
              "  \"yol\": \"C:\\\\Kullanıcılar\\\\ğüş\",\n"
              "  \"n\": 5,\n"
              "  \"at\": 1712345678.5,\n"
              "  \"list\": [\n"
              "    true,\n"
              "    null\n"
              "  ],\n"
              "  \"empty\": {}\n"
              "}");
    const auto back = vev::read_json_state_file(path());
    ASSERT_EQ(back.status, StateFileStatus::read);
    EXPECT_EQ(back.value, value);
    EXPECT_EQ(back.value.begin().key(), "client_id");  // order kept
    EXPECT_EQ(others({"state.json"}), QStringList());
}

TEST_F(StateFile, RoundTripsValues)
{
    const Json values[] = {Json::array(), Json::object(), Json(5), Json("😀 İı"), Json::parse(R"([{"b":1,"a":2}])"),
                           Json(0.1), Json(-0.0), Json(1e300)};
    for (const auto& v : values) {
        SCOPED_TRACE(v.dump());
        vev::write_json_state_file(path(), v);
        const auto back = vev::read_json_state_file(path());
        ASSERT_EQ(back.status, StateFileStatus::read);
        // The dumps are compared because value equality is too weak: -0.0 equals 0.0 and 5 equals
        // 5.0, but their texts differ.
        EXPECT_EQ(back.value.dump(), v.dump());
    }
}

TEST_F(StateFile, TellsMissingReadAndMalformedApart)
{
    EXPECT_EQ(vev::read_json_state_file(path()).status, StateFileStatus::missing);
    // A missing parent folder counts as a missing file too, not as a damaged one.
    EXPECT_EQ(vev::read_json_state_file(path("no/such/folder.json")).status, StateFileStatus::missing);

    // The brackets are not closed, so the text is malformed, and a parser that calls itself once
    // per bracket could run out of stack before finding that out.
    const std::string deep(100000, '[');
    // nlohmann's parser skips a leading BOM by itself, so the reader has to refuse that case on
    // its own. The case with garbage after a NUL passes an explicit length: cut at the NUL, it
    // would be a valid document and give read.
    const struct {
        const char* name;
        QByteArray bytes;
        StateFileStatus status;
    } cases[] = {
        {"object", R"({"a": "ğ"})", StateFileStatus::read},
        {"bare number", "5", StateFileStatus::read},
        {"surrounding blanks", " \n{}\n ", StateFileStatus::read},
        {"bom before valid json", "\xEF\xBB\xBF{\"a\": 1}", StateFileStatus::malformed},
        {"invalid utf-8 in a string", "{\"a\": \"\xff\xfe\"}", StateFileStatus::malformed},
        {"latin-1 letter", "{\"a\": \"\xe7\"}", StateFileStatus::malformed},
        {"overlong utf-8", "{\"a\": \"\xc0\xaf\"}", StateFileStatus::malformed},
        {"lone surrogate escape", R"({"a": "\ud800"})", StateFileStatus::malformed},
        {"truncated", R"({"a": [1, 2)", StateFileStatus::malformed},
        {"cut inside a string", R"({"a": "ab)", StateFileStatus::malformed},
        {"empty file", "", StateFileStatus::malformed},
        {"trailing garbage", "{} x", StateFileStatus::malformed},
        {"two documents", "{}{}", StateFileStatus::malformed},
        {"comments", "{} // x", StateFileStatus::malformed},
        {"nul byte then garbage", QByteArray("{\"a\": 1}\0junk", 14), StateFileStatus::malformed},
        {"nul byte inside a string", QByteArray("{\"a\": \"x\0y\"}", 14), StateFileStatus::malformed},
        {"nested absurdly deep", QByteArray::fromStdString(deep), StateFileStatus::malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(path(), c.bytes);
        const auto r = vev::read_json_state_file(path());
        EXPECT_EQ(r.status, c.status);
        if (c.status == StateFileStatus::malformed) {
            // A malformed file gives a null value, so no half-parsed data reaches a caller.
            EXPECT_TRUE(r.value.is_null());
        }
        EXPECT_EQ(get(path()), c.bytes);  // reading never changes the file
    }

    // A folder under the file's name exists but cannot be read as JSON, so it must not be reported
    // as missing.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("a-folder.json")));
    EXPECT_EQ(vev::read_json_state_file(path("a-folder.json")).status, StateFileStatus::malformed);
}

TEST_F(StateFile, FailedWritesLeaveTheOldFileAndNoTempFile)
{
    const QByteArray old = R"({"old": true})";
    put(path(), old);

    // A value that cannot be written fails before the disk is touched.
    EXPECT_THROW(vev::write_json_state_file(path(), Json{{"bad", std::string("\xff")}}),
                 nlohmann::ordered_json::type_error);
    EXPECT_EQ(get(path()), old);

    // The disk refuses the bytes half-way (as root a file-size limit still holds).
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ ends the process by default when a write passes the limit. Ignored, it lets the
    // write fail with an error that the code under test can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit drops, so the process may raise it again afterwards. Eight bytes is far
    // below the 4096-character value written next.
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // A flag takes the place of EXPECT_THROW so that the message can be checked as well. The check
    // in the handler is an EXPECT, since a fatal ASSERT would return with the size limit still in
    // force.
    bool threw = false;
    try {
        vev::write_json_state_file(path(), Json{{"new", std::string(4096, 'x')}});
    } catch (const vev::StateFileError& e) {
        threw = true;
        EXPECT_NE(std::string(e.what()).find("state.json"), std::string::npos);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(get(path()), old);
    EXPECT_EQ(others({"state.json"}), QStringList());

    // A file where the folder should be.
    put(path("blocker"), "x");
    // The parent in this path is a plain file, so the target folder can be neither opened nor
    // created.
    EXPECT_THROW(vev::write_json_state_file(path("blocker/state.json"), Json::object()), vev::StateFileError);
    // A folder where the file should be: the rename fails, the folder stays, no temp file remains.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("taken.json/inner")));
    EXPECT_THROW(vev::write_json_state_file(path("taken.json"), Json::object()), vev::StateFileError);
    EXPECT_EQ(others({"state.json", "blocker", "taken.json"}), QStringList());
}

TEST_F(StateFile, ModesOwnerOnlyOrKept)
{
    // With no umask bits set, nothing but owner_only itself can bring the mode down to 0600. The
    // umask belongs to the whole process, so the old one is kept for the end of the test.
    const mode_t old_umask = ::umask(0);
    vev::write_json_state_file(path("tokens.json"), Json::object(), vev::StateFileMode::owner_only);
    EXPECT_EQ(mode_of(path("tokens.json")), 0600u);
    ::chmod(QFile::encodeName(path("tokens.json")).constData(), 0644);
    // The file exists with mode 0644 by now; writing it again as owner_only must tighten it, not
    // keep what it finds.
    vev::write_json_state_file(path("tokens.json"), Json::object(), vev::StateFileMode::owner_only);
    EXPECT_EQ(mode_of(path("tokens.json")), 0600u);

    ::umask(022);
    // A new file in the default mode follows the umask: 0666 without the bits of 022 is 0644.
    vev::write_json_state_file(path("settings.json"), Json::object());
    EXPECT_EQ(mode_of(path("settings.json")), 0644u);
    ::chmod(QFile::encodeName(path("settings.json")).constData(), 0640);
    // The default mode keeps the permissions of an existing file. 0640 differs from the 0644 that
    // a new file would get, so a lost mode would show.
    vev::write_json_state_file(path("settings.json"), Json{{"a", 1}});
    EXPECT_EQ(mode_of(path("settings.json")), 0640u);
    ::umask(old_umask);
}

TEST_F(StateFile, MoveAsideNamesByLocalTimeAndNeverOverwrites)
{
    // One-digit parts are padded to two digits: 5 March 2024, 07:08:09 becomes 20240305-070809.
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    const QString expected[] = {path() + ".bad-20240305-070809", path() + ".bad-20240305-070809-2",
                                path() + ".bad-20240305-070809-3"};
    // The time stays the same, so the names collide. Round 0 gets the plain name, round 1 finds it
    // taken and gets -2, and round 2 finds both taken and gets -3.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        put(path(), QByteArray("bad ") + QByteArray::number(i));
        EXPECT_EQ(vev::move_aside_bad_file(path(), when), expected[i]);
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_EQ(get(expected[i]), QByteArray("bad ") + QByteArray::number(i));
    }
    // Read again after the later moves, to show that they did not replace the first file.
    EXPECT_EQ(get(expected[0]), "bad 0");
    // With nothing to move, the returned name is empty.
    EXPECT_TRUE(vev::move_aside_bad_file(path("missing.json"), when).isEmpty());

    put(path(), "x");
    EXPECT_EQ(vev::move_aside_bad_file(path(), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58))),
              path() + ".bad-20241231-235958");
}

TEST_F(StateFile, LockIsOnePerFile)
{
    // The addresses are compared, so both spellings must lead to the same lock object. The folder
    // sub does not exist, so the path has to be cleaned as text and not looked up on disk.
    EXPECT_EQ(&vev::lock_for(path()), &vev::lock_for(dir_.path() + "/./sub/../state.json"));
    EXPECT_EQ(&vev::lock_for(path()), &vev::lock_for(dir_.path() + "//state.json"));
    EXPECT_NE(&vev::lock_for(path()), &vev::lock_for(path("other.json")));
}

TEST_F(StateFile, ConcurrentReadModifyWriteLosesNothing)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    vev::write_json_state_file(path(), Json::array());
    std::atomic<bool> done{false};
    // Counts the reads that did not give a whole document. The file exists before the threads
    // start, so missing counts as torn too.
    std::atomic<int> torn{0};
    // A reader without the lock must still only ever see a whole file.
    std::thread reader([&] {
        while (!done) {
            const auto r = vev::read_json_state_file(path());
            if (r.status != StateFileStatus::read)
                ++torn;
        }
    });
    std::vector<std::thread> writers;
    // t is captured by value because the loop changes it while the threads run. The other captures
    // are references, which hold because the threads are joined before the test returns.
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The lock covers read, append and write together. With a lock around the write
                // alone, two threads could read the same array and the later write would drop the
                // other's number.
                std::lock_guard guard(vev::lock_for(path()));
                auto r = vev::read_json_state_file(path());
                // With i below 40 the numbers cannot clash between threads: thread 3, step 7 adds
                // 3007, and the highest is 7039.
                r.value.push_back(t * 1000 + i);
                vev::write_json_state_file(path(), r.value);
            }
        });
    for (auto& w : writers)
        w.join();
    // Set only after the writers have ended, so the reader runs beside them to their last write.
    done = true;
    reader.join();

    const auto final = vev::read_json_state_file(path());
    ASSERT_EQ(final.status, StateFileStatus::read);
    EXPECT_EQ(final.value.size(), static_cast<std::size_t>(kThreads * kEach));
    std::set<int> seen;
    for (const auto& v : final.value)
        seen.insert(v.get<int>());
    // The size above shows lost entries; the set shows whether one number was stored twice in
    // place of another. Both must be 8 * 40 = 320.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(others({"state.json"}), QStringList());
}

TEST_F(StateFile, FloatsIgnoreTurkishLocale)
{
    TurkishLocale tr;
    SKIP_WITHOUT_TURKISH_LOCALE(tr);
    vev::write_json_state_file(path(), Json{{"expires_at", 1712345678.25}});
    EXPECT_EQ(get(path()), "{\n  \"expires_at\": 1712345678.25\n}");
    // A fraction of .25 has an exact binary form, so comparing the doubles with == is sound.
    EXPECT_EQ(vev::read_json_state_file(path()).value["expires_at"].get<double>(), 1712345678.25);
}

}  // namespace
