// A server's `ls -la` output and the folder path it came from, as the SSH listing reads them.
#include "bridge_engine/clients/ssh/ssh_listing_parser.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first line is the listed path, the rest the output.
    const std::string_view input = fuzz::bytes(data, size);
    const std::size_t cut = std::min(input.find('\n'), input.size());
    const QString path = QString::fromUtf8(input.data(), static_cast<int>(cut));
    const QString output = cut < input.size() ? QString::fromUtf8(input.data() + cut + 1, static_cast<int>(input.size() - cut - 1))
                                              : QString();
    const QString listed = vev::trim_listing_space(path);
    for (const vev::TargetFileItem& item : vev::parse_long_listing(output, listed.isEmpty() ? QStringLiteral(".") : listed))
        (void)item.size_human();
    const QString quoted = vev::shell_quote_word(path);
    // One word: either unchanged, or opening and closing with a single quote.
    if (quoted != path && !(quoted.startsWith(QLatin1Char('\'')) && quoted.endsWith(QLatin1Char('\''))))
        __builtin_trap();
    return 0;
}
