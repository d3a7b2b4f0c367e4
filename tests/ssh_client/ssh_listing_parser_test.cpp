/*
 * Feeds text in the shape of `ls -l` output to the listing parser and compares the entries that
 * come back, field by field, with a table. Two more tests cover the helpers declared beside it:
 * the quoting that turns a path into one shell word, and the white space check, probed at the
 * edges of its ranges. Inputs are written as UTF-32 and wanted values as UTF-8, so results are
 * converted before they are compared. The functions are called directly, with no ssh process or
 * server.
 */
#include "bridge_engine/clients/ssh/ssh_listing_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vev::TargetFileItem;

struct Entry {
    std::string name;
    std::string path;
    bool is_folder;
    qint64 size;
    // The sixth to eighth fields joined by single blanks: `Jan  5 12:30`, padded with two blanks,
    // is wanted as `Jan 5 12:30`.
    std::string modified;
};

struct ListingCase {
    const char* what;
    std::u32string output;
    std::string listed_path;
    std::vector<Entry> expected;
};

// Takes UTF-32 because there an escape such as \x85 is the single code point U+0085, while in a
// narrow literal it would be a lone byte and no valid UTF-8. The length is passed along, so no
// terminator is looked for.
QString q(const std::u32string& s) { return QString::fromUcs4(s.data(), static_cast<int>(s.size())); }

// A line has eight fields and then the name, which runs to the line's end. With `1, 3` in place of
// a size, the fifth field is `1,`, no number, so the size is 0; the date becomes `3 Jan 5` and the
// name `12:30 null`.
TEST(SshListingParser, LinesBecomeEntriesByFieldPosition)
{
    // The literal with \x1f is split in two because a hex escape swallows the hex digits after it,
    // here the link count 1.
    const std::vector<ListingCase> cases = {
        {"total, dot entries and an empty folder",
         U"total 8\ndrwxr-xr-x 2 u g 4096 Jan  5 12:30 .\ndrwxr-xr-x 9 u g 4096 Jan  5 12:30 ..\n", "/srv", {}},
        {"folder, file, link, hidden file",
         U"total 12\n"
         U"drwxr-xr-x 2 u g 4096 Jan  5 12:30 Belgeler\n"
         U"-rw-r--r-- 1 u g 1234 Mar  3  2023 rapor.pdf\n"
         U"lrwxrwxrwx 1 u g    8 Jan  5 12:30 bag -> rapor.pdf\n"
         U"-rw------- 1 u g   10 Jan  5 12:30 .profile\n",
         "/home/u",
         {{"Belgeler", "/home/u/Belgeler", true, 0 + 4096, "Jan 5 12:30"},
          {"rapor.pdf", "/home/u/rapor.pdf", false, 1234, "Mar 3 2023"},
          {"bag -> rapor.pdf", "/home/u/bag -> rapor.pdf", false, 8, "Jan 5 12:30"},
          {".profile", "/home/u/.profile", false, 10, "Jan 5 12:30"}}},
        {"names keep inner and trailing blanks",
         U"-rw-r--r-- 1 u g 5 Jan 5 12:30 iki  boşluk  ", "/", {{"iki  boşluk  ", "/iki  boşluk  ", false, 5, "Jan 5 12:30"}}},
        {"root path, and trailing slashes give one separator",
         U"-rw-r--r-- 1 u g 1 Jan 5 12:30 a\n", "/x///", {{"a", "/x/a", false, 1, "Jan 5 12:30"}}},
        {"the start folder gives ./ paths", U"-rw-r--r-- 1 u g 1 Jan 5 12:30 a\n", ".", {{"a", "./a", false, 1, "Jan 5 12:30"}}},
        {"a date of two fields drops lines whose name has no blank",
         U"-rw-r--r-- 1 u g 1 2024-01-05 12:30 tek\n-rw-r--r-- 1 u g 2 2024-01-05 12:30 iki ad\n", "/",
         {{"ad", "/ad", false, 2, "2024-01-05 12:30 iki"}}},
        {"a device number pair gives size 0, later fields by position",
         U"crw-rw-rw- 1 root root 1, 3 Jan 5 12:30 null\n", "/dev", {{"12:30 null", "/dev/12:30 null", false, 0, "3 Jan 5"}}},
        {"CR LF, VT, FF, 0x1C-0x1E, NEL, U+2028 and U+2029 end lines",
         U"-rw-r--r-- 1 u g 1 Jan 5 12:30 a\r\n-rw-r--r-- 1 u g 2 Jan 5 12:30 b\v-rw-r--r-- 1 u g 3 Jan 5 12:30 c\f"
         U"-rw-r--r-- 1 u g 4 Jan 5 12:30 d\x1c-rw-r--r-- 1 u g 5 Jan 5 12:30 e\x85-rw-r--r-- 1 u g 6 Jan 5 12:30 f\u2028"
         U"-rw-r--r-- 1 u g 7 Jan 5 12:30 g\u2029",
         "/",
         {{"a", "/a", false, 1, "Jan 5 12:30"},
          {"b", "/b", false, 2, "Jan 5 12:30"},
          {"c", "/c", false, 3, "Jan 5 12:30"},
          {"d", "/d", false, 4, "Jan 5 12:30"},
          {"e", "/e", false, 5, "Jan 5 12:30"},
          {"f", "/f", false, 6, "Jan 5 12:30"},
          {"g", "/g", false, 7, "Jan 5 12:30"}}},
        {"0x1F and a no-break space split fields, a zero-width space does not",
         U"-rw-r--r--\x1f" U"1 u g 9\u00a0Jan 5 12:30 x\u200by", "/", {{"x\u200by", "/x\u200by", false, 9, "Jan 5 12:30"}}},
        {"leading white space gives no empty field; eight fields are not enough",
         U"   -rw-r--r-- 1 u g 3 Jan 5 12:30 a\n-rw-r--r-- 1 u g 3 Jan 5 12:30    \n", "/",
         {{"a", "/a", false, 3, "Jan 5 12:30"}}},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TargetFileItem> got = vev::parse_long_listing(q(c.output), QString::fromStdString(c.listed_path));
        // Fatal, so that the loop below can't index past the end of the expected entries.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name.toStdString(), c.expected[i].name);
            EXPECT_EQ(got[i].path.toStdString(), c.expected[i].path);
            EXPECT_EQ(got[i].is_folder, c.expected[i].is_folder);
            EXPECT_EQ(got[i].size, c.expected[i].size);
            EXPECT_EQ(got[i].modified_str.toStdString(), c.expected[i].modified);
            EXPECT_TRUE(got[i].extra_id.isEmpty());
        }
    }
}

TEST(SshListingParser, PathsAreQuotedAsOneShellWord)
{
    // A single quote can't stand inside single quotes, so it closes them, follows in double quotes
    // and opens them again: `/it's` becomes '/it', "'" and 's' with nothing between them.
    const std::vector<std::pair<std::u32string, std::string>> cases = {
        {U"/", "/"},
        {U"/srv/a_b@c%d+e=f:g,h.i-j", "/srv/a_b@c%d+e=f:g,h.i-j"},
        {U"/Ortak Alan", "'/Ortak Alan'"},
        {U"/it's", "'/it'\"'\"'s'"},
        {U"/$(touch x)", "'/$(touch x)'"},
        {U"/`id`", "'/`id`'"},
        {U"/a;rm -rf b", "'/a;rm -rf b'"},
        {U"/a\nb", "'/a\nb'"},
        {U"/Çalışma", "'/Çalışma'"},
        {U"''", "''\"'\"''\"'\"''"},
    };
    for (const auto& [path, quoted] : cases) {
        SCOPED_TRACE(quoted);
        EXPECT_EQ(vev::shell_quote_word(q(path)).toStdString(), quoted);
    }
}

TEST(SshListingParser, WhiteSpaceIsTheUnicodeSet)
{
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', char32_t(0x1c), char32_t(0x1f), U' ', char32_t(0x85),
                       char32_t(0xa0), char32_t(0x1680), char32_t(0x2000), char32_t(0x200a), char32_t(0x2028),
                       char32_t(0x2029), char32_t(0x202f), char32_t(0x205f), char32_t(0x3000)})
        EXPECT_TRUE(vev::is_listing_space(c)) << std::hex << static_cast<unsigned>(c);
    // Near misses: 0x08 and 0x0e enclose the run from tab to carriage return, 0x1b comes just
    // before 0x1c, and 0x200b just after 0x200a.
    for (char32_t c : {char32_t(0x00), char32_t(0x08), char32_t(0x0e), char32_t(0x1b), char32_t(0x7f), U'a',
                       char32_t(0x180e), char32_t(0x200b), char32_t(0xfeff)})
        EXPECT_FALSE(vev::is_listing_space(c)) << std::hex << static_cast<unsigned>(c);
}

}  // namespace
