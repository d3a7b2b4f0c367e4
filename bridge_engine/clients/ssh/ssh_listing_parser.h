#pragma once

#include "bridge_engine/records/target_file_item.h"

#include <QString>

#include <vector>

namespace vev {

// White space as the listing client understands it: Unicode space separators and the characters
// of the bidirectional classes WS, B and S (so also 0x1C-0x1F, which QChar::isSpace leaves out).
bool is_listing_space(char32_t c);

// `text` without listing white space at either end.
QString trim_listing_space(const QString& text);

// One word for a POSIX shell: unchanged when it holds only ASCII letters, digits and _@%+=:,./-,
// else in single quotes, each inner single quote written as '"'"'.
QString shell_quote_word(const QString& word);

// The entries of an `ls -la` long listing of `listed_path`, in line order. Lines with fewer than
// nine fields, and "." and "..", are skipped; nothing else of a line is compared.
std::vector<TargetFileItem> parse_long_listing(const QString& output, const QString& listed_path);

}  // namespace vev
