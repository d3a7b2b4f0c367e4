// A Graph listing page: the strict reader, then each element of "value" as a drive item, as the
// folder listing reads them.
#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/drive/drive_item_parser.h"
#include "tests/fuzz/fuzz_support.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto page = vev::parse_json_strict(fuzz::bytes(data, size));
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
