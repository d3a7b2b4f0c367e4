/*
 * Reads the text of a long directory listing, working on code points. parse_long_listing cuts the
 * text into lines with is_line_break and each line into fields with is_listing_space, then builds
 * items from lines that have nine. Trimming shares the same notion of white space; shell quoting
 * stands apart and prepares a path for a remote command.
 */
#include "bridge_engine/clients/ssh/ssh_listing_parser.h"

#include <QStringList>

namespace vev {

namespace {

// Each of these is also listing space, but not the reverse: a tab, a blank or 0x1F separates
// fields without ending the line.
bool is_line_break(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

// The code points of `text`, so that a character beyond U+FFFF is tested as one.
std::u32string code_points(const QString& text)
{
    const QVector<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

// The range is half-open, and `from` must not exceed `to`.
QString from_code_points(const std::u32string& text, std::size_t from, std::size_t to)
{
    return QString::fromUcs4(text.data() + from, static_cast<int>(to - from));
}

bool all_digits(const QString& field)
{
    if (field.isEmpty())
        return false;
    for (const QChar c : field)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

}  // namespace

bool is_listing_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

QString trim_listing_space(const QString& text)
{
    const std::u32string cps = code_points(text);
    std::size_t from = 0;
    std::size_t to = cps.size();
    while (from < to && is_listing_space(cps[from]))
        ++from;
    while (to > from && is_listing_space(cps[to - 1]))
        --to;
    return from_code_points(cps, from, to);
}

QString shell_quote_word(const QString& word)
{
    static const QString safe = QStringLiteral("_@%+=:,./-");
    // An empty word is not plain: without quotes it would vanish from the command line instead of
    // arriving as ''.
    bool plain = !word.isEmpty();
    for (const QChar c : word) {
        const ushort u = c.unicode();
        const bool ascii_alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!ascii_alnum && !safe.contains(c)) {
            plain = false;
            break;
        }
    }
    if (plain)
        return word;
    QString quoted = word;
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, a
    // double-quoted ' added and the quoting reopened: it's becomes 'it'"'"'s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\"'\"'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::vector<TargetFileItem> parse_long_listing(const QString& output, const QString& listed_path)
{
    std::vector<TargetFileItem> items;
    const std::u32string text = code_points(output);
    QString base = listed_path;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);

    std::size_t line_start = 0;
    while (line_start < text.size()) {
        std::size_t line_end = line_start;
        while (line_end < text.size() && !is_line_break(text[line_end]))
            ++line_end;
        // CR LF is one line end. After the last line the next start lies at or past the end of the
        // text, which stops the loop.
        const std::size_t next = (line_end < text.size() && text[line_end] == 0x0D && line_end + 1 < text.size() &&
                                  text[line_end + 1] == 0x0A)
                                     ? line_end + 2
                                     : line_end + 1;

        // Eight splits at runs of white space at most; the ninth field is the rest from its first character.
        QStringList fields;
        std::size_t i = line_start;
        while (fields.size() < 9) {
            while (i < line_end && is_listing_space(text[i]))
                ++i;
            if (i >= line_end)
                break;
            // Splitting stops here, so blanks inside a name stay: "drwxr-xr-x 2 www www 4096 Mar 3
            // 10:15 my docs" listed from "/srv/" gives the folder "my docs", size 4096, path
            // "/srv/my docs".
            if (fields.size() == 8) {
                fields << from_code_points(text, i, line_end);
                break;
            }
            const std::size_t word = i;
            while (i < line_end && !is_listing_space(text[i]))
                ++i;
            fields << from_code_points(text, word, i);
        }
        // Set before the skips below; a `continue` with the old start would read the same line
        // forever.
        line_start = next;

        if (fields.size() < 9)
            continue;
        const QString& name = fields[8];
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        TargetFileItem item;
        item.name = name;
        item.is_folder = fields[0].startsWith(QLatin1Char('d'));
        // A number too large for 64 bits also gives 0, which toLongLong returns on failure.
        item.size = all_digits(fields[4]) ? fields[4].toLongLong() : 0;
        item.path = listed_path == QLatin1String("/") ? QLatin1Char('/') + name : base + QLatin1Char('/') + name;
        item.modified_str = fields[5] + QLatin1Char(' ') + fields[6] + QLatin1Char(' ') + fields[7];
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace vev
