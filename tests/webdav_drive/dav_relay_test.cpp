// The hand-over between OneDrive's thread and the client's writer: order, bounds and failures.
#include "bridge_engine/webdav_drive/dav_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace {

// Data is cut into blocks of at most 1000 bytes, whatever the size of the pushes. The pieces cover
// both sides of that limit, and 70000 exceeds the whole text, so everything goes in with a single
// push.
TEST(DavRelay, BytesArriveWholeAndInOrderWhateverThePieces)
{
    for (const std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(70000)}) {
        SCOPED_TRACE(piece);
        std::string written;
        std::size_t largest = 0;
        std::string sent;
        {
            vev::DavRelay relay([&](const char* d, std::size_t n) { written.append(d, n); largest = std::max(largest, n); },
                                1000, 2);
            for (std::size_t i = 0; i < 50000; i += piece) {
                std::string part;
                // The alphabet repeats every 26 bytes and 1000 % 26 is 12, so neighbouring full
                // blocks differ and a swap would show.
                for (std::size_t j = i; j < std::min<std::size_t>(i + piece, 50000); ++j)
                    part += char('a' + j % 26);
                sent += part;
                ASSERT_TRUE(relay.push(part.data(), part.size()));
            }
            EXPECT_TRUE(relay.finish());
        }
        EXPECT_EQ(written, sent);
        EXPECT_LE(largest, 1000u);  // blocks, never the whole
    }
}

TEST(DavRelay, AFailedWriteStopsThePusherAndTheFinish)
{
    // Atomic because the writer's thread counts while this one reads.
    std::atomic<int> writes{0};
    vev::DavRelay relay(
        [&](const char*, std::size_t) {
            if (++writes == 2)
                throw std::runtime_error("client gone");
        },
        10, 1);
    const std::string chunk(10, 'x');
    bool refused = false;
    // The failure happens on the other thread, so how many pushes still succeed varies. The bound
    // ends the loop if no push is ever refused.
    for (int i = 0; i < 1000 && !refused; ++i)
        refused = !relay.push(chunk.data(), chunk.size());
    EXPECT_TRUE(refused);
    EXPECT_FALSE(relay.finish());
    // Nothing is written after the write that threw.
    EXPECT_EQ(writes.load(), 2);
}

TEST(DavRelay, AnAbandonedRelayEndsItsWriter)
{
    std::string written;
    {
        vev::DavRelay relay([&](const char* d, std::size_t n) { written.append(d, n); }, 4, 2);
        relay.push("abcdefgh", 8);
    }  // no finish: the writer ends with the relay
    // Between 0 and 8 bytes may have gone out before the end. Reading the string here relies on
    // the destructor having ended the writer.
    EXPECT_LE(written.size(), 8u);
}

}  // namespace
