// The targets file as the bridge reads it (strict, cut at the first bad element).
#include "bridge_engine/targets/targets_file_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const vev::TargetsFileContent content = vev::parse_targets_file(fuzz::bytes(data, size));
    for (const vev::MultiCloudTarget& target : content.targets)
        (void)target.provider_label();
    return 0;
}
