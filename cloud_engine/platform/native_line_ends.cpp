/*
 * Rebuilds the text on Windows with a '\r' before each '\n'; on other systems the function body is
 * empty.
 */
#include "cloud_engine/platform/native_line_ends.h"

#include <QtGlobal>

namespace vev {

void to_native_line_ends([[maybe_unused]] std::string& bytes)
{
#ifdef Q_OS_WIN
    std::string crlf;
    crlf.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    bytes.swap(crlf);
#endif
}

}  // namespace vev
