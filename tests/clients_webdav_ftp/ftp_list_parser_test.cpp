// The LIST reader and the reply capture fed literal server text.
#include "bridge_engine/clients/ftp/ftp_list_parser.h"
#include "bridge_engine/clients/ftp/ftp_reply_capture.h"

#include "tests/clients_webdav_ftp/listing_text_p.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using clients_test::listing_text;

// One line as a server sends it and the text of the entries read from it. The server field only
// labels a failure.
struct LineCase {
    const char* server;
    std::string line;
    std::string expected;  // "name|path|d or f|size|date", empty for no entry
};

// Pins how a line is cut: eight fields parted by runs of blanks or tabs, then the rest, untouched,
// as the name. Field five is the size, fields six to eight are the date, and a line with fewer
// than nine fields gives no entry. Only a lower-case d at the start makes a folder.
TEST(FtpListParser, RealServerLines)
{
    // The shifted cases follow from that count. In "-rw-r--r-- 1 owner 77 Jan 1 2020 iki kelime"
    // the group is absent, so "Jan" lands in the size field and reads as 0, "1 2020 iki" becomes
    // the date and "kelime" the name. The DOS line with six words reaches nine fields the same
    // way: "b" is the size, "c d e" the date, "f" the name.
    const std::vector<LineCase> cases = {
        {"pyftpdlib file", "-rw-r--r--   1 vev      vev          1234 Jan 12 10:20 rapor.pdf",
         "rapor.pdf|/Belgeler/rapor.pdf|f|1234|Jan 12 10:20\n"},
        {"pyftpdlib folder, year form", "drwxr-xr-x   2 vev      vev          4096 Mar 03  2021 Eski",
         "Eski|/Belgeler/Eski|d|4096|Mar 03 2021\n"},
        {"vsftpd, numeric owner", "-rw-------    1 1000     1000            0 Dec 31 23:59 empty.txt",
         "empty.txt|/Belgeler/empty.txt|f|0|Dec 31 23:59\n"},
        {"ProFTPD, day padded with two blanks", "-rw-r--r--   1 ftp      ftp        524288 Feb  3 09:05 yedek.tar",
         "yedek.tar|/Belgeler/yedek.tar|f|524288|Feb 3 09:05\n"},
        {"name with inner and trailing blanks kept", "-rw-r--r-- 1 u g 5 Jan 1 2020 my  file .txt  ",
         "my  file .txt  |/Belgeler/my  file .txt  |f|5|Jan 1 2020\n"},
        {"Turkish and other non-ASCII names", "-rw-r--r-- 1 u g 7 Jan 1 2020 Çiğdem şarkı ğüİı.mp3",
         "Çiğdem şarkı ğüİı.mp3|/Belgeler/Çiğdem şarkı ğüİı.mp3|f|7|Jan 1 2020\n"},
        {"tab separated", "-rw-r--r--\t1\tu\tg\t9\tJan\t1\t2020\ttab name",
         "tab name|/Belgeler/tab name|f|9|Jan 1 2020\n"},
        {"symbolic link: a file named by the rest of the line", "lrwxrwxrwx 1 u g 11 Jan 1 2020 son -> ../hedef/x",
         "son -> ../hedef/x|/Belgeler/son -> ../hedef/x|f|11|Jan 1 2020\n"},
        {"size with a separator is 0", "-rw-r--r-- 1 u g 1,234 Jan 1 2020 a", "a|/Belgeler/a|f|0|Jan 1 2020\n"},
        {"upper-case D is no folder", "Drwxr-xr-x 1 u g 0 Jan 1 2020 b", "b|/Belgeler/b|f|0|Jan 1 2020\n"},
        {"Unix total line", "total 48", ""},
        {"dot entries", "drwxr-xr-x 2 u g 4096 Jan 1 2020 .", ""},
        {"dot-dot entries", "drwxr-xr-x 2 u g 4096 Jan 1 2020 ..", ""},
        {"dot file is an entry", "-rw-r--r-- 1 u g 3 Jan 1 2020 .profile", ".profile|/Belgeler/.profile|f|3|Jan 1 2020\n"},
        {"eight columns, one-word name: skipped", "-rw-r--r-- 1 owner 77 Jan 1 2020 kısa", ""},
        {"eight columns, name with blanks: shifted", "-rw-r--r-- 1 owner 77 Jan 1 2020 iki kelime",
         "kelime|/Belgeler/kelime|f|0|1 2020 iki\n"},
        {"IIS/DOS file", "01-12-24  10:20AM               1234 rapor.pdf", ""},
        {"IIS/DOS folder", "01-12-24  10:20AM       <DIR>          Eski", ""},
        {"IIS/DOS name of five words: still skipped", "01-12-24  10:20AM  1234 a b c d e", ""},
        {"IIS/DOS name of six words: fields come out shifted", "01-12-24  10:20AM  1234 a b c d e f",
         "f|/Belgeler/f|f|0|c d e\n"},
        {"blank line", "   ", ""},
        {"no-break space inside the name stays", "-rw-r--r-- 1 u g 1 Jan 1 2020 a\xC2\xA0" "b",
         "a\xC2\xA0" "b|/Belgeler/a\xC2\xA0" "b|f|1|Jan 1 2020\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.server);
        // Each line is parsed alone with a CRLF added, so the line end must not show up in a name.
        // An entry's text ends in a line break, which is why a skipped line compares equal to an
        // empty string.
        EXPECT_EQ(listing_text(vev::parse_ftp_list(QByteArray::fromStdString(c.line + "\r\n"), QStringLiteral("/Belgeler"))),
                  c.expected);
    }
}

TEST(FtpListParser, WholeListingsKeepOrderAndLineEnds)
{
    // Mixes CRLF, a bare LF and a last line with no end at all. The names run b, a so that a
    // sorted result would fail; the total and dot lines must vanish without disturbing the rest.
    const QByteArray listing = "total 8\r\n"
                               "drwxr-xr-x 2 u g 4096 Jan 1 2020 .\r\n"
                               "-rw-r--r-- 1 u g 1 Jan 1 2020 b\n"
                               "-rw-r--r-- 1 u g 2 Jan 1 2020 a\r\n"
                               "-rw-r--r-- 1 u g 3 Jan 1 2020 no line end";
    // The root folder joins to "/b", not "//b".
    EXPECT_EQ(listing_text(vev::parse_ftp_list(listing, QStringLiteral("/"))),
              "b|/b|f|1|Jan 1 2020\na|/a|f|2|Jan 1 2020\nno line end|/no line end|f|3|Jan 1 2020\n");
    EXPECT_EQ(listing_text(vev::parse_ftp_list(QByteArray(), QStringLiteral("/"))), "");
}

TEST(FtpListParser, FolderPaths)
{
    // A leading slash is added when absent and trailing slashes are dropped, but the root stays
    // "/". Inner double slashes and blanks are kept, since they may belong to a real name: "a//b"
    // becomes "/a//b".
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "/"}, {"/", "/"}, {"///", "/"}, {"Docs", "/Docs"}, {"/a/b/", "/a/b"}, {"a//b", "/a//b"}, {" x ", "/ x "},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(vev::ftp_folder_path(QString::fromUtf8(in)).toStdString(), out) << in;
}

TEST(FtpReplyCapture, RepliesFromPiecesOfAnySize)
{
    // Eleven lines that hold five replies: 220, 331, 230, 550 and 226. A reply opened by "230-"
    // runs until a line with the same code and a blank, so the second 230 line closes it. Outside
    // a reply, lines without a code from 1 to 5 in front are dropped. The last line ends in a bare
    // LF and still counts.
    const std::string control = "220 pyftpdlib ready.\r\n"
                                "331 Username ok, send password.\r\n"
                                "230-Welcome\r\n"
                                "230 line that starts like 999 but is text\r\n"
                                "garbage without a code\r\n"
                                "030 no reply code starts with 0\r\n"
                                "650 nor with 6\r\n"
                                "550-Can't open:\r\n"
                                " 550 inside text, not the end\r\n"
                                "550 No such file or directory.\r\n"
                                "226 Transfer complete.\n";
    // Piece size 1 parts every CR from its LF and every code from its text, 3 and 7 cut at
    // shifting places, and the last hands over everything at once. The result must be the same for
    // all four.
    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), control.size()}) {
        SCOPED_TRACE(piece);
        vev::FtpReplyCapture capture;
        for (std::size_t at = 0; at < control.size(); at += piece)
            capture.feed(std::string_view(control).substr(at, piece));
        const auto& r = capture.replies();
        // Fatal on a mismatch, because the checks below index into the replies.
        ASSERT_EQ(r.size(), 5u);
        EXPECT_EQ(r[0].code, 220);
        EXPECT_EQ(r[1].text, "331 Username ok, send password.");
        EXPECT_EQ(r[2].code, 230);
        EXPECT_EQ(r[2].text, "230-Welcome\n230 line that starts like 999 but is text");
        EXPECT_EQ(r[3].code, 550);
        // Lines of one reply are joined by LF without their CR. The middle line begins with a
        // blank, so its 550 does not end the reply.
        EXPECT_EQ(r[3].text, "550-Can't open:\n 550 inside text, not the end\n550 No such file or directory.");
        EXPECT_EQ(capture.last()->text, "226 Transfer complete.");
    }
    // A reply counts only once its line end has arrived; until then last() is empty.
    vev::FtpReplyCapture unfinished;
    unfinished.feed("421 Timeout");  // no line end yet
    EXPECT_FALSE(unfinished.last().has_value());
}

}  // namespace
