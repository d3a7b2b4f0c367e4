// A WebDAV server's multistatus answer, as the PROPFIND reader takes it.
#include "bridge_engine/clients/client_error.h"
#include "bridge_engine/clients/webdav/propfind_parser.h"
#include "tests/fuzz/fuzz_support.h"

#include <QVector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const QString& clean : {QStringLiteral("/"), QStringLiteral("/a b/ç")}) {
        try {
            for (const vev::TargetFileItem& item : vev::parse_propfind_listing(body, clean)) {
                // Every entry lies directly in the listed folder under a usable name.
                const QString prefix = clean == QLatin1String("/") ? QString() : clean;
                if (item.name.isEmpty() || item.name == QLatin1String(".") || item.name == QLatin1String("..") ||
                    item.name.contains(QLatin1Char('/')) || item.name.contains(QChar(0)) ||
                    item.path != prefix + QLatin1Char('/') + item.name || item.size < 0 ||
                    item.modified_str.toUcs4().size() > 22)
                    __builtin_trap();
            }
        } catch (const vev::TargetClientError&) {
        }
    }
    return 0;
}
