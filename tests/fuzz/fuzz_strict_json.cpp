// The strict JSON reader behind every state file and every service answer.
#include "cloud_engine/core/strict_json.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QString error;
    const auto value = vev::parse_json_strict(fuzz::bytes(data, size), &error);
    if (value)
        (void)value->dump();
    return 0;
}
