// A Google Drive files.list answer as the listing reads it.
#include "bridge_engine/clients/gdrive/gdrive_answers.h"
#include "cloud_engine/core/strict_json.h"
#include "tests/fuzz/fuzz_support.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto answer = vev::parse_json_strict(fuzz::bytes(data, size));
    if (!answer)
        return 0;
    // Each item's size text is built too, so the formatting runs on whatever sizes the answer
    // held. An exception counts as a refusal, and the input ends normally.
    try {
        for (const vev::TargetFileItem& item : vev::gdrive_listing_entries(*answer))
            (void)item.size_human();
    } catch (const std::exception&) {
    }
    return 0;
}
