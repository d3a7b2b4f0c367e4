// lsblk's JSON output as the disk scan walks it.
#include "bridge_engine/disks/lsblk_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)vev::parse_lsblk_output(fuzz::bytes(data, size));
    return 0;
}
