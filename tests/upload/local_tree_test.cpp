// Entry order and names of the local side of an upload.
#include "cloud_engine/upload/local_file_error.h"
#include "cloud_engine/upload/local_tree.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The literals are UTF-8 bytes and are decoded as such, whatever the system's locale.
std::vector<QString> texts(std::initializer_list<const char*> list)
{
    std::vector<QString> out;
    for (const char* s : list)
        out.push_back(QString::fromUtf8(s));
    return out;
}

// Each name is closed by a bar, so a failed comparison prints readable text and the borders
// between names count as well.
std::string joined(const std::vector<QString>& names)
{
    std::string out;
    for (const auto& n : names)
        out += n.toStdString() + "|";
    return out;
}

TEST(EntryOrder, LowerCasedCodePointsStableWithoutLocale)
{
    struct Case {
        const char* label;
        std::vector<QString> in;
        std::vector<QString> out;
    };
    const Case cases[] = {
        {"case is ignored", texts({"c.txt", "B", ".git", "a"}), texts({".git", "a", "B", "c.txt"})},
        {"equal lower-cased names keep the listing order", texts({"b", "B", "a", "A"}), texts({"a", "A", "b", "B"})},
        {"and the other way round", texts({"B", "b"}), texts({"B", "b"})},
        // A collation would put é next to e; code points put it after z.
        {"no collation", texts({"é", "z", "e"}), texts({"e", "z", "é"})},
        // UTF-16 units would put the astral character (a surrogate pair) before U+FFFD.
        {"code points, not UTF-16 units", texts({"\xF0\x9F\x98\x80", "\xEF\xBF\xBD"}),
         texts({"\xEF\xBF\xBD", "\xF0\x9F\x98\x80"})},
        // İ lowers to i + U+0307, which sorts after ş.
        {"Turkish capitals lower as Unicode says", texts({"İz", "Işık", "ilk"}), texts({"ilk", "Işık", "İz"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<QString> names = c.in;
        vev::sort_entry_names(names);
        EXPECT_EQ(joined(names), joined(c.out));
    }
}

// Trailing slashes are dropped before the last component is taken, however many there are, and
// joining adds a slash only where the folder does not end in one.
TEST(LocalNames, LastComponentAndJoin)
{
    EXPECT_EQ(vev::local_entry_name(QStringLiteral("/home/u/Proje")), QStringLiteral("Proje"));
    EXPECT_EQ(vev::local_entry_name(QStringLiteral("/home/u/Proje//")), QStringLiteral("Proje"));
    EXPECT_EQ(vev::local_entry_name(QStringLiteral("rapor.pdf")), QStringLiteral("rapor.pdf"));
    EXPECT_EQ(vev::join_local_path(QStringLiteral("/a"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(vev::join_local_path(QStringLiteral("/a/"), QStringLiteral("b")), QStringLiteral("/a/b"));
}

TEST(LocalListing, HoldsHiddenEntriesAndRefusesWhatIsNoFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral(".gizli")));
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("acik")));
    std::vector<QString> names = vev::list_local_folder(tmp.path());
    // Sorted first because the test does not count on any order from the listing itself.
    vev::sort_entry_names(names);
    // The exact text also shows that the entries "." and ".." are not listed.
    EXPECT_EQ(joined(names), ".gizli|acik|");
    // A folder that is not there throws, so it cannot be mistaken for an empty one.
    EXPECT_THROW(vev::list_local_folder(tmp.path() + QStringLiteral("/yok")), vev::LocalFileError);
}

}  // namespace
