#pragma once
// The start of a window test program that talks to the fake Graph server. The application module
// reads the endpoint roots while it is loaded, before main, so the first run opens the fake's two
// sockets, names them in the environment and starts the program again, which serves the fake on the
// sockets it inherits.

#include "tests/app_support/loopback_socket_p.h"
#include "tests/fakes/fake_graph_server.h"

#include <QApplication>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace app_test {

// Runs the Qt test object TestObject(fake) with the fake serving on the inherited sockets.
// `sockets_env` carries the two descriptors across exec; `who` (may be empty) prefixes error lines.
template <typename TestObject>
int run_with_fake_graph(int argc, char** argv, const char* sockets_env, const std::string& who = {})
{
    const std::string prefix = who.empty() ? std::string() : who + ": ";
    const char* handed = std::getenv(sockets_env);
    if (!handed) {
        int port = 0;
        int second_port = 0;
        const int first = listening_socket(port);
        const int second = listening_socket(second_port);
        if (first < 0 || second < 0) {
            std::perror((prefix + "listening socket").c_str());
            return 1;
        }
        const std::string origin = "http://127.0.0.1:" + std::to_string(port);
        ::setenv("VEV_GRAPH_ROOT", origin.c_str(), 1);
        ::setenv("VEV_LOGIN_ROOT", (origin + "/").c_str(), 1);
        ::setenv(sockets_env, (std::to_string(first) + "," + std::to_string(second)).c_str(), 1);
        ::execv("/proc/self/exe", argv);
        std::perror((prefix + "exec").c_str());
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

}  // namespace app_test
