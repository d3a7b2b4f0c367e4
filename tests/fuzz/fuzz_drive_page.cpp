// A Graph listing page: the streamed page reader the folder listing uses, and the strict reader with
// each element of "value" as a drive item.
#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/core/utf8_text.h"
#include "cloud_engine/drive/drive_item_parser.h"
#include "cloud_engine/drive/drive_page_reader.h"
#include "tests/fuzz/fuzz_support.h"

#include <exception>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto bytes = fuzz::bytes(data, size);
    // The listing checks UTF-8 before the page reader sees the bytes.
    if (vev::is_valid_utf8(bytes)) {
        std::vector<vev::CloudItem> items;
        try {
            (void)vev::read_drive_page(bytes, QStringLiteral("/Belgeler"), items);
        } catch (const vev::DriveItemError&) {
        }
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
