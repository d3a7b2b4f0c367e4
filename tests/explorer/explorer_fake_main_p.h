#pragma once
// The start of an explorer test program that talks to the fake Graph server. The application module
// reads the endpoint roots while it is loaded, before main, so the first run opens the fake's two
// sockets, names them in the environment and starts the program again, which serves the fake on the
// sockets it inherits.

#include "tests/fakes/fake_graph_server.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTableWidget>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace explorer_test {

inline int listening_socket(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return -1;
    port = ntohs(addr.sin_port);
    return fd;
}

template <typename TestObject>
int run_with_fake_graph(int argc, char** argv)
{
    static const char* const kFakeSockets = "VEV_EXPLORER_FAKE_SOCKETS";
    const char* handed = std::getenv(kFakeSockets);
    if (!handed) {
        int port = 0;
        int second_port = 0;
        const int first = listening_socket(port);
        const int second = listening_socket(second_port);
        if (first < 0 || second < 0) {
            std::perror("listening socket");
            return 1;
        }
        const std::string origin = "http://127.0.0.1:" + std::to_string(port);
        ::setenv("VEV_GRAPH_ROOT", origin.c_str(), 1);
        ::setenv("VEV_LOGIN_ROOT", (origin + "/").c_str(), 1);
        ::setenv(kFakeSockets, (std::to_string(first) + "," + std::to_string(second)).c_str(), 1);
        ::execv("/proc/self/exe", argv);
        std::perror("exec");
        return 1;
    }
    int first = -1;
    int second = -1;
    if (std::sscanf(handed, "%d,%d", &first, &second) != 2)
        return 1;
    vev::fake::FakeGraphServer fake;
    fake.start_on(first, second);
    QApplication app(argc, argv);
    TestObject test(fake);
    const int rc = QTest::qExec(&test, argc, argv);
    fake.stop();
    return rc;
}

inline QPoint row_point(const QTableWidget& table, int row)
{
    return table.visualItemRect(table.item(row, 0)).center();
}

inline void right_click(QTableWidget& table, const QPoint& pos)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, table.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(table.viewport(), &event);
}

}  // namespace explorer_test
