// A Graph listing page: the streamed page reader the folder listing uses, and the strict reader with
// each element of "value" as a drive item.
#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/core/utf8_text.h"
#include "cloud_engine/drive/drive_item_parser.h"
#include "cloud_engine/drive/drive_page_reader.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto bytes = fuzz::bytes(data, size);
    // The listing checks UTF-8 before the page reader sees the bytes.
    // Both page parsers must read every page alike: the same items, link, error or unreadable text.
    if (vev::is_valid_utf8(bytes)) {
        struct Outcome {
            bool readable = false;
            std::vector<vev::CloudItem> items;
            QString next_link;
            std::string error;
        };
        const auto read = [&bytes](vev::PageParser parser) {
            Outcome out;
            try {
                const vev::DrivePage page = vev::read_drive_page(bytes, QStringLiteral("/Belgeler"), out.items, parser);
                out.readable = page.readable;
                out.next_link = page.next_link;
            } catch (const vev::DriveItemError& e) {
                out.readable = true;
                out.error = e.what();
            }
            return out;
        };
        const Outcome on_demand = read(vev::PageParser::on_demand);
        const Outcome sax = read(vev::PageParser::sax);
        if (on_demand.readable != sax.readable || on_demand.error != sax.error || on_demand.next_link != sax.next_link ||
            on_demand.items != sax.items)
            std::abort();
        // A link read ahead is the page's own link whenever the page gives one.
        const QString guess = vev::peek_next_link(bytes);
        if (!guess.isEmpty() && on_demand.readable && on_demand.error.empty() && guess != on_demand.next_link)
            std::abort();
    }
    const auto page = vev::parse_json_strict(bytes);
    if (!page)
        return 0;
    auto parse = [](const nlohmann::ordered_json& item) {
        try {
            const vev::CloudItem parsed = vev::parse_drive_item(item, QStringLiteral("/Belgeler"));
            (void)parsed.size_human();
        } catch (const std::exception&) {
        }
    };
    if (page->is_object() && page->contains("value") && (*page)["value"].is_array())
        for (const auto& element : (*page)["value"])
            parse(element);
    else
        parse(*page);
    return 0;
}
