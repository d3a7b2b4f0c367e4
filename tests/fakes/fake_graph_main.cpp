// Stand-alone fake Graph + identity server for manual runs and benchmarks:
// prints its ports, serves until SIGINT or SIGTERM.
#include "tests/fakes/fake_demo_seed.h"
#include "tests/fakes/fake_graph_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void usage() {
    std::cerr << "usage: fake_graph_server [--page-size N] [--token TOKEN] [--files FOLDER COUNT] [--demo]\n";
}

}  // namespace

int main(int argc, char** argv) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Block before any thread starts so that only sigwait sees them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    vev::fake::FakeGraphServer server;
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--page-size" && i + 1 < argc) {
            server.set_page_size(std::atoi(argv[++i]));
        } else if (arg == "--token" && i + 1 < argc) {
            server.add_valid_token(argv[++i]);
        } else if (arg == "--files" && i + 2 < argc) {
            const std::string folder = argv[++i];
            const int count = std::atoi(argv[++i]);
            server.with_drive([&](vev::fake::FakeDriveTree& d) {
                d.add_many_files(folder, count);
                return 0;
            });
        } else if (arg == "--demo") {
            demo = true;
        } else {
            usage();
            return 2;
        }
    }
    server.start();
    if (demo) {
        // Thumbnail addresses name the second port, known only once it listens.
        const std::string thumbnail_origin = server.second_origin();
        server.with_drive([&](vev::fake::FakeDriveTree& d) {
            vev::fake::seed_demo_drive(d, thumbnail_origin);
            return 0;
        });
    }
    std::cout << "port=" << server.port() << "\nsecond_port=" << server.second_port() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
