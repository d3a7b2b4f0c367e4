// Who is on the other end of a loopback connection, looked up in the system's socket table.
#include "bridge_engine/webdav_drive/dav_request_guard.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

struct Fds {
    std::vector<int> fds;
    ~Fds()
    {
        for (int fd : fds)
            ::close(fd);
    }
    int add(int fd)
    {
        fds.push_back(fd);
        return fd;
    }
};

TEST(DavPeer, OurOwnClientsAreFoundWhereverTheyStandInTheTable)
{
    Fds open;
    const int listener = open.add(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(listener, 512), 0);
    socklen_t len = sizeof where;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &len), 0);

    // Enough connections that the table spans many reads and lines cross read boundaries.
    std::vector<int> accepted;
    for (int i = 0; i < 300; ++i) {
        const int client = open.add(::socket(AF_INET, SOCK_STREAM, 0));
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
        accepted.push_back(open.add(::accept(listener, nullptr, nullptr)));
        ASSERT_GE(accepted.back(), 0);
    }
    for (const int fd : accepted)
        EXPECT_TRUE(vev::dav_peer_is_same_user(fd)) << fd;

    const int unconnected = open.add(::socket(AF_INET, SOCK_STREAM, 0));
    EXPECT_FALSE(vev::dav_peer_is_same_user(unconnected));
    EXPECT_FALSE(vev::dav_peer_is_same_user(-1));
}

TEST(DavPeer, TableLinesAreReadWhateverTheirSpacingAndEnd)
{
    struct Case {
        const char* table;
        long uid;
    };
    const Case cases[] = {
        // the last line without its line feed
        {"title\n 2: 0100007F:9C40 0100007F:D1B5 01 0:0 00:0 0 1000 0 3", 1000},
        // tabs and runs of blanks between columns
        {"title\n\t2:\t0100007F:9C40   0100007F:D1B5 01 0:0 00:0 0\t\t42 0 3\n", 42},
        // a line cut short before the uid column
        {"title\n 2: 0100007F:9C40 0100007F:D1B5 01 0:0 00:0 0\n", -1},
        // a uid that is no number
        {"title\n 2: 0100007F:9C40 0100007F:D1B5 01 0:0 00:0 0 10x0 0 3\n", -1},
        // the match on the title line itself is no match
        {" 2: 0100007F:9C40 0100007F:D1B5 01 0:0 00:0 0 7 0 3\n", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vev::dav_uid_in_socket_table(c.table, 40000, 53685), c.uid) << c.table;
}

}  // namespace
