// An FTP server's LIST text and its control-connection replies, as the FTP client reads them.
#include "bridge_engine/clients/ftp/ftp_list_parser.h"
#include "bridge_engine/clients/ftp/ftp_reply_capture.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::bytes(data, size);
    const QByteArray listing(input.data(), static_cast<int>(input.size()));
    for (const vev::TargetFileItem& item : vev::parse_ftp_list(listing, QStringLiteral("/Belgeler"))) {
        if (item.name.isEmpty() || item.name == QLatin1String(".") || item.name == QLatin1String("..") ||
            item.path != QStringLiteral("/Belgeler/") + item.name || item.size < 0)
            __builtin_trap();
    }

    // The same bytes as replies, whole and in two pieces: the pieces must not change what is read.
    vev::FtpReplyCapture whole, split;
    whole.feed(input);
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    split.feed(input.substr(0, cut));
    split.feed(input.substr(cut));
    if (whole.replies().size() != split.replies().size())
        __builtin_trap();
    for (std::size_t i = 0; i < whole.replies().size(); ++i) {
        const vev::FtpReply& r = whole.replies()[i];
        if (r.code < 100 || r.code > 599 || r.text != split.replies()[i].text)
            __builtin_trap();
    }
    return 0;
}
