/*
 * Reads a Unix-style LIST answer into file items. parse_ftp_list cuts the bytes into lines,
 * split_list_fields breaks each line into columns, and the columns are then read by position: type
 * letter, size, three date parts and name. The date is not interpreted, only joined as text.
 */
#include "bridge_engine/clients/ftp/ftp_list_parser.h"

#include "bridge_engine/clients/target_path.h"


namespace vev {

namespace {

constexpr int kFields = 9;

// White space as Python's str.split() sees it: Unicode spaces plus the ASCII separators 0x1C-0x1F.
bool is_blank(QChar c)
{
    const ushort u = c.unicode();
    return c.isSpace() || (u >= 0x1C && u <= 0x1F);
}

}  // namespace

QString ftp_folder_path(const QString& remote_path) { return target_folder_path(remote_path); }

QStringList split_list_fields(const QString& line)
{
    QStringList fields;
    const int n = line.size();
    int i = 0;
    while (i < n) {
        while (i < n && is_blank(line.at(i)))
            ++i;
        if (i == n)
            break;
        // With eight fields taken, the rest of the line is the name, so "my  file.txt" keeps both
        // of its blanks.
        if (fields.size() == kFields - 1) {
            fields.append(line.mid(i));
            break;
        }
        const int start = i;
        while (i < n && !is_blank(line.at(i)))
            ++i;
        fields.append(line.mid(start, i - start));
    }
    return fields;
}

std::vector<TargetFileItem> parse_ftp_list(const QByteArray& listing, const QString& folder)
{
    std::vector<TargetFileItem> items;
    // An empty prefix for the root gives "/a" instead of "//a".
    const QString prefix = folder == QLatin1String("/") ? QString() : folder;
    int from = 0;
    while (from < listing.size()) {
        int end = listing.indexOf('\n', from);
        if (end < 0)
            end = listing.size();
        int stop = end;
        if (stop > from && listing.at(stop - 1) == '\r')
            --stop;
        const QString line = QString::fromUtf8(listing.constData() + from, stop - from);
        // Moved on before the checks below, since their continue would otherwise read the same
        // line forever.
        from = end + 1;

        const QStringList f = split_list_fields(line);
        // A heading such as "total 12" has only two fields and is dropped here.
        if (f.size() < kFields)
            continue;
        const QString& name = f.at(8);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        TargetFileItem item;
        item.name = name;
        item.path = prefix + QLatin1Char('/') + name;
        item.is_folder = f.at(0).startsWith(QLatin1Char('d'));
        item.size = digits_only_value(f.at(4));
        item.modified_str = f.at(5) + QLatin1Char(' ') + f.at(6) + QLatin1Char(' ') + f.at(7);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace vev
