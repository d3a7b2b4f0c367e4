// The mount folder and its line in the GTK-3 bookmarks file: every state the file may be in, the
// failures that leave it untouched, and the opener.
#include "bridge_engine/mount/local_mount_manager.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/engine_setup/engine_test_support_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <memory>
#include <optional>
#include <unistd.h>

namespace {

using ::testing::StartsWith;
using vev_test::read_bytes;
using vev_test::write_bytes;

// Runs the manager's folder-and-bookmark call and its open call against real files, then compares
// the returned message and the exact bytes left on disk. The fixture wipes the folders below the
// configured home before a test, and `manager()` builds an engine with the wanted setting and a
// manager on top of it. A test first puts the disk into its starting state, then builds the
// manager, calls it and looks at the result. Two parameterised suites cover the states of the
// bookmarks file and the blocked paths, and a derived fixture swaps PATH to control which opener
// is found.
const char kSuccessTail[] = "' klasörü hazırlandı ve Linux Dosya Yöneticisi sol paneline eklendi.";

class MountFolder : public ::testing::Test {
protected:
    // The home and GTK folders come from the engine configuration and are shared by the tests,
    // unlike `tmp`. They are cleared before a test rather than after it, so leftovers of an
    // aborted run do no harm.
    void SetUp() override
    {
        vev_test::clear_engine_files();
        QDir(home()).removeRecursively();
        QDir(gtk_dir()).removeRecursively();
        ASSERT_TRUE(tmp.isValid());
    }

    static QString home() { return vev::engine_module_config().home + QStringLiteral("/OneDrive_Vev"); }
    static QString gtk_dir() { return vev::engine_module_config().home + QStringLiteral("/.config/gtk-3.0"); }
    static QString bookmarks() { return gtk_dir() + QStringLiteral("/bookmarks"); }

    // A manager over an engine whose settings name `mount_dir` (none: the default folder).
    std::unique_ptr<vev::LocalMountManager> manager(std::optional<QString> mount_dir = std::nullopt)
    {
        // Kept in the fixture because the manager is built on a reference to it: a manager held as
        // a local in the test body is destroyed before the fixture's members are.
        engine = std::make_unique<vev::OneDriveEngine>(std::make_shared<vev_test::MemoryStore>());
        // Saved before the manager is built, since a fresh manager already has its `mount_dir`
        // set; the default-folder test reads it with no call in between.
        if (mount_dir)
            engine->save_settings({{"mount_local_dir", mount_dir->toStdString()}});
        return std::make_unique<vev::LocalMountManager>(*engine);
    }

    static void put_bookmarks(const QByteArray& bytes)
    {
        // `SetUp()` removed this folder, so it has to be made again before a file can be written
        // into it.
        QDir().mkpath(gtk_dir());
        write_bytes(bookmarks(), bytes);
    }

    QTemporaryDir tmp;
    std::unique_ptr<vev::OneDriveEngine> engine;
};

// One starting state of the bookmarks file. "<URI>" in `before` is replaced by the real URI inside
// the test, because the temporary path is not known when the table is built.
struct BookmarkCase {
    const char* label;
    std::optional<QByteArray> before;  // nothing: no file and no .config/gtk-3.0 folder
    QByteArray kept;                   // what stays before the new line; "-": the file is left as it was
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of a raw dump
// of the struct.
void PrintTo(const BookmarkCase& c, std::ostream* os) { *os << c.label; }

class BookmarkStates : public MountFolder, public ::testing::WithParamInterface<BookmarkCase> {};

// Blanks and Turkish letters show up percent-encoded in the line and plain in the message.
TEST_P(BookmarkStates, AddsTheLineOnceAndOnlyWhereTheUriIsMissing)
{
    const BookmarkCase& c = GetParam();
    const QString mount = tmp.path() + QStringLiteral("/Vev Bulut/Çalışma");
    // Written out by hand so that the check does not lean on an encoder: a blank is %20, Ç is C3
    // 87, ı is C4 B1 and ş is C5 9F. The temporary path goes in as it is, so it must hold nothing
    // that needs encoding.
    const QByteArray uri = "file://" + QFile::encodeName(tmp.path()) + "/Vev%20Bulut/%C3%87al%C4%B1%C5%9Fma";
    if (c.before)
        put_bookmarks(QByteArray(*c.before).replace("<URI>", uri));
    // Only the chosen side of the conditional is evaluated, so the "absent" row, whose `before` is
    // empty, is not dereferenced; the rows with "-" all have a `before`. For "empty" the result is
    // just the URI, the label and a line feed.
    const QByteArray expected = c.kept == "-" ? QByteArray(*c.before).replace("<URI>", uri)
                                              : c.kept + uri + " Vev_OneDrive_Bulut\n";
    auto mgr = manager(mount);

    // The second call meets the line the first one wrote: it must give the same message and leave
    // the bytes alone instead of adding a duplicate.
    for (int call = 0; call < 2; ++call) {
        const vev::MessageResult result = mgr->ensure_mount_folder_and_bookmark();
        ASSERT_TRUE(result.ok()) << result.error().toStdString();
        EXPECT_EQ(result.value(), QLatin1Char('\'') + mount + QString::fromUtf8(kSuccessTail));
        EXPECT_TRUE(QFileInfo(mount).isDir());
        EXPECT_EQ(read_bytes(bookmarks()), expected) << "call " << call;
    }
    // Written through a temp sibling that the rename used up.
    EXPECT_EQ(QDir(gtk_dir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("bookmarks")});
}

// A last line without an end gets a line feed before the new line is added, while LF, CRLF and a
// lone CR count as line ends and get nothing extra. The last four rows show that the URI counts as
// listed wherever its text occurs, even as the start of a sub-folder's URI or inside a '#' line.
INSTANTIATE_TEST_SUITE_P(
    Files, BookmarkStates,
    ::testing::Values(BookmarkCase{"absent", std::nullopt, ""},
                      BookmarkCase{"empty", QByteArray(""), ""},
                      BookmarkCase{"ends_with_lf", "file:///srv/paylasim Paylaşım\n", "file:///srv/paylasim Paylaşım\n"},
                      BookmarkCase{"last_line_without_lf", "file:///srv/a\nfile:///srv/b B", "file:///srv/a\nfile:///srv/b B\n"},
                      BookmarkCase{"ends_with_crlf", "file:///srv/a A\r\n", "file:///srv/a A\r\n"},
                      BookmarkCase{"ends_with_lone_cr", "file:///srv/a A\r", "file:///srv/a A\r"},
                      BookmarkCase{"listed_with_other_label", "file:///srv/a\n<URI> Bulutum\n", "-"},
                      BookmarkCase{"listed_without_label_or_lf", "<URI>", "-"},
                      BookmarkCase{"sub_folder_listed", "<URI>/Belgeler Belgeler\n", "-"},
                      BookmarkCase{"listed_mid_line", "# eski: <URI>\n", "-"}),
    [](const auto& info) { return std::string(info.param.label); });

// Neither the mount folder nor the GTK folder exists at this point, so the call has to make both.
TEST_F(MountFolder, DefaultFolderIsOneDriveVevInHome)
{
    auto mgr = manager();
    ASSERT_EQ(mgr->mount_dir, home());
    const vev::MessageResult result = mgr->ensure_mount_folder_and_bookmark();
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_TRUE(QFileInfo(home()).isDir());
    EXPECT_EQ(read_bytes(bookmarks()), "file://" + QFile::encodeName(home()) + " Vev_OneDrive_Bulut\n");
}

// The URI keeps what a URI path may hold and encodes the rest, byte by byte.
TEST_F(MountFolder, UriEncodesOnlyWhatAPathMayNotHold)
{
    // The characters up to ']' become escapes, for example '%' to %25, '#' to %23 and '?' to %3F,
    // while the rest, from ';' to '*', must come through unchanged. An unencoded '%' would start a
    // false escape, and an unencoded '#' or '?' would end the path.
    const QString mount = tmp.path() + QStringLiteral("/a b%c#d?e[f]g;h=i@j:k!l~m+n,o'p&q$r(s)t*u");
    auto mgr = manager(mount);
    ASSERT_TRUE(mgr->ensure_mount_folder_and_bookmark().ok());
    EXPECT_EQ(read_bytes(bookmarks()), "file://" + QFile::encodeName(tmp.path())
                                           + "/a%20b%25c%23d%3Fe%5Bf%5Dg;h=i@j:k!l~m+n,o'p&q$r(s)t*u Vev_OneDrive_Bulut\n");
}

TEST_F(MountFolder, BookmarksFileNotUtf8IsLeftAloneAndTheCallFails)
{
    // The byte FE cannot occur in UTF-8. The hex escapes end where they should because 'v' and 'i'
    // are not hex digits.
    const QByteArray latin1 = "file:///srv/ar\xfev Ar\xfeiv\n";
    put_bookmarks(latin1);
    const QString mount = tmp.path() + QStringLiteral("/bulut");
    auto mgr = manager(mount);

    const vev::MessageResult result = mgr->ensure_mount_folder_and_bookmark();

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              QStringLiteral("Klasör hazırlanamadı: '") + bookmarks() + QStringLiteral("' geçerli bir UTF-8 metni değil."));
    EXPECT_EQ(read_bytes(bookmarks()), latin1);
    EXPECT_TRUE(QFileInfo(mount).isDir()) << "the folder step came first and stays done";
}

// A relative setting makes the folder under the current folder, then fails: it has no file URI.
TEST_F(MountFolder, RelativeMountPathMakesTheFolderThenFails)
{
    // The current folder belongs to the whole process, so it is put back right after the call,
    // before an assertion can leave the test early.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    auto mgr = manager(QStringLiteral("göreli/bulut"));

    const vev::MessageResult result = mgr->ensure_mount_folder_and_bookmark();
    QDir::setCurrent(saved);

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), QStringLiteral("Klasör hazırlanamadı: 'göreli/bulut' göreli bir yol; dosya adresine "
                                             "(URI) çevrilemez."));
    EXPECT_TRUE(QFileInfo(tmp.path() + QStringLiteral("/göreli/bulut")).isDir());
    // The GTK folder is there although no bookmark was written, so it is made before the URI is
    // formed.
    EXPECT_TRUE(QFileInfo(gtk_dir()).isDir());
    EXPECT_FALSE(QFileInfo::exists(bookmarks()));
}

// One obstacle on disk and the start of the error it must cause; the tests compare only the start,
// which leaves the rest of the text open.
struct BlockedCase {
    const char* label;
    bool file_at_mount;      // a file where the mount folder belongs
    bool folder_at_bookmarks;
    const char* cause_start;  // after "Klasör hazırlanamadı: '<path>"
};

void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.label; }

class BlockedPaths : public MountFolder, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedPaths, FailWithTheirCauseAndWriteNothing)
{
    const BlockedCase& c = GetParam();
    const QString mount = tmp.path() + QStringLiteral("/bulut");
    if (c.file_at_mount)
        write_bytes(mount, "bir dosya");
    if (c.folder_at_bookmarks)
        QDir().mkpath(bookmarks());
    auto mgr = manager(mount);

    const vev::MessageResult result = mgr->ensure_mount_folder_and_bookmark();

    ASSERT_FALSE(result.ok());
    // The error must name the path that is in the way, not the other one.
    const QString named = c.file_at_mount ? mount : bookmarks();
    EXPECT_THAT(result.error().toStdString(),
                StartsWith((QStringLiteral("Klasör hazırlanamadı: '") + named + QString::fromUtf8(c.cause_start)).toStdString()));
    // Where the bookmarks path is the blocked one, there is no file to read at the mount path and
    // the helper answers "<missing>".
    EXPECT_EQ(read_bytes(mount), c.file_at_mount ? QByteArray("bir dosya") : QByteArray("<missing>"));
    // Checked for this case only: in the other one a folder stands at the bookmarks path, so
    // something exists there by design.
    if (c.file_at_mount) {
        EXPECT_FALSE(QFileInfo::exists(bookmarks()));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockedPaths,
                         ::testing::Values(BlockedCase{"file_at_mount_folder", true, false, "' klasörü oluşturulamadı"},
                                           BlockedCase{"folder_at_bookmarks", false, true, "' bir dosya değil."}),
                         [](const auto& info) { return std::string(info.param.label); });

// A write that fails half way (here: the file size limit) leaves the old bookmarks whole.
TEST_F(MountFolder, FailedWriteLeavesTheOldBookmarksWhole)
{
    // Twenty lines of 37 or 38 bytes make 750 bytes, which a rewrite has to carry over, so it runs
    // into the limit of 64 long before it is done.
    QByteArray old;
    for (int i = 0; i < 20; ++i)
        old += "file:///srv/paylasim/klasor" + QByteArray::number(i) + " Klasör\n";
    put_bookmarks(old);
    auto mgr = manager(tmp.path() + QStringLiteral("/bulut"));

    // Declared outside the block so that it outlives the limit. The placeholder is a success, so
    // the assertion below fails if the call does not replace it.
    vev::MessageResult result = vev::MessageResult::success({});
    {
        // Set after the old file is written and lifted at the end of the block, so it covers the
        // manager's call alone.
        vev_test::FileSizeLimit limit(64);
        result = mgr->ensure_mount_folder_and_bookmark();
    }

    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error().toStdString(),
                StartsWith((QStringLiteral("Klasör hazırlanamadı: '") + bookmarks() + QStringLiteral("' yazılamadı: ")).toStdString()));
    EXPECT_EQ(read_bytes(bookmarks()), old);
    // Hidden files are listed too, so a half-written temporary file left behind would show up
    // here.
    EXPECT_EQ(QDir(gtk_dir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("bookmarks")});
}

// A bookmarks file linked from elsewhere is updated at its target and keeps its mode; the link stays.
TEST_F(MountFolder, LinkedBookmarksFileIsWrittenAtItsTarget)
{
    const QString real = tmp.path() + QStringLiteral("/ayarlar/bookmarks");
    QDir().mkpath(QFileInfo(real).path());
    write_bytes(real, "file:///srv/a A\n");
    // A mode set by hand, so a target replaced by a new file with default permissions would be
    // noticed.
    ASSERT_TRUE(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    QDir().mkpath(gtk_dir());
    ASSERT_TRUE(QFile::link(real, bookmarks()));
    const QString mount = tmp.path() + QStringLiteral("/bulut");
    auto mgr = manager(mount);

    ASSERT_TRUE(mgr->ensure_mount_folder_and_bookmark().ok());

    // A rename onto the link's own path would have put a plain file in its place.
    EXPECT_TRUE(QFileInfo(bookmarks()).isSymLink());
    EXPECT_EQ(read_bytes(real), "file:///srv/a A\nfile://" + QFile::encodeName(mount) + " Vev_OneDrive_Bulut\n");
    EXPECT_EQ(vev_test::mode_of(real), 0640u);
}

// The opener gets the folder once it is ready; without an opener only its message is kept.
class Opener : public MountFolder {
protected:
    void SetUp() override
    {
        // The base part comes first: it clears the shared folders that these tests use as well.
        MountFolder::SetUp();
        ASSERT_TRUE(bin.isValid());
        saved_path = qgetenv("PATH");
        // PATH holds nothing but the test's own folder, so an opener installed on the machine
        // cannot be found and started.
        qputenv("PATH", QFile::encodeName(bin.path()));
    }
    // The environment belongs to the whole process, so later tests need the old value back.
    void TearDown() override { qputenv("PATH", saved_path); }

    void install_opener()
    {
        const QString stub = bin.filePath(QStringLiteral("xdg-open"));
        // The stub writes its first argument to a side file and then renames it, so "args" appears
        // only with its full content. It calls mv by its full path because PATH no longer leads to
        // the system's programs; printf is built into the shell.
        write_bytes(stub, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + QFile::encodeName(bin.path()) + "/args.tmp\"\n/bin/mv \""
                              + QFile::encodeName(bin.path()) + "/args.tmp\" \"" + QFile::encodeName(bin.path()) + "/args\"\n");
        ASSERT_TRUE(QFile::setPermissions(stub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    QTemporaryDir bin;
    QByteArray saved_path;
};

TEST_F(Opener, OpensThePreparedFolder)
{
    install_opener();
    const QString mount = tmp.path() + QStringLiteral("/Bulut Klasörü");
    auto mgr = manager(mount);

    mgr->open_in_file_manager();

    EXPECT_TRUE(QFileInfo(mount).isDir());
    EXPECT_EQ(read_bytes(bookmarks()), "file://" + QFile::encodeName(tmp.path()) + "/Bulut%20Klas%C3%B6r%C3%BC Vev_OneDrive_Bulut\n");
    const QString args = bin.filePath(QStringLiteral("args"));
    // The opener may still be running when the call returns, so this waits up to 3000 times 2 ms,
    // about 6 seconds, for its file.
    for (int i = 0; i < 3000 && !QFileInfo::exists(args); ++i)
        ::usleep(2000);
    // The opener gets the plain path with its blank and Turkish letters, not the encoded URI of
    // the bookmark.
    EXPECT_EQ(QString::fromUtf8(read_bytes(args)), mount);
    EXPECT_EQ(mgr->last_event_msg(), QStringLiteral("Hazır"));
}

// No stub is installed, so the search through PATH finds nothing to start; the folder is still
// made.
TEST_F(Opener, MissingOpenerLeavesItsMessage)
{
    const QString mount = tmp.path() + QStringLiteral("/bulut");
    auto mgr = manager(mount);

    mgr->open_in_file_manager();

    EXPECT_TRUE(QFileInfo(mount).isDir());
    EXPECT_THAT(mgr->last_event_msg().toStdString(), StartsWith(("'" + mount + "' açılamadı: ").toStdString()));
}

}  // namespace
