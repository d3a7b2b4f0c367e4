// rclone.conf as the token import reads it.
#include "cloud_engine/signin/rclone_config.h"
#include "tests/fuzz/fuzz_support.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // QBuffer reads from the array it is pointed at without owning it, so bytes is declared first
    // and outlives device.
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    (void)vev::scan_rclone_config(device);
    return 0;
}
