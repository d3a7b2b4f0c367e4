// The fake Graph server as the benchmarks start it: its files made up front, a small kept-body limit
// (uploads are counted, not held) and a statistics address for request and connection counts.
// Prints its ports, serves until SIGINT or SIGTERM.
#include "tests/fakes/fake_graph_server.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

namespace {

using vev::fake::FakeRequest;
using vev::fake::FakeResponse;

// Turns command-line options into settings and files on one in-process fake server, adds two HTTP
// addresses for reading and clearing its request log, then runs it until a signal arrives. Options
// are applied in the order given, each consuming its own values, and all before the server starts.
// The statistics are computed from the server's log on each request, so no counters are kept here.
void usage()
{
    std::cerr << "usage: bench_fake_server [--page-size N] [--token TOKEN] [--kept-body-limit BYTES]\n"
                 "                         [--files FOLDER COUNT]... [--file-of-size PATH BYTES]...\n"
                 "                         [--files-of-size FOLDER COUNT BYTES]...\n";
}

// Searching backwards from position 0 can match only at the very start, so "/x/bench/" does not
// count.
bool is_bench_address(const FakeRequest& r) { return r.path.rfind("/bench/", 0) == 0; }

}  // namespace

int main(int argc, char** argv)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server object exists, because threads inherit the mask of the thread that
    // makes them. Otherwise a signal could end the process before sigwait() takes it and stop()
    // runs.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    vev::fake::FakeGraphServer server;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--page-size" && i + 1 < argc) {
            server.set_page_size(std::atoi(argv[++i]));
        } else if (arg == "--token" && i + 1 < argc) {
            server.add_valid_token(argv[++i]);
        } else if (arg == "--kept-body-limit" && i + 1 < argc) {
            server.set_kept_body_limit(std::strtoull(argv[++i], nullptr, 10));
        } else if (arg == "--files" && i + 2 < argc) {
            const std::string folder = argv[++i];
            const int count = std::atoi(argv[++i]);
            server.with_drive([&](vev::fake::FakeDriveTree& d) {
                d.add_many_files(folder, count);
                return 0;
            });
        } else if (arg == "--files-of-size" && i + 3 < argc) {
            // COUNT generated files "f0000.bin" … of BYTES each in FOLDER (cross backup runs).
            const std::string folder = argv[++i];
            const int count = std::atoi(argv[++i]);
            const auto size = std::strtoull(argv[++i], nullptr, 10);
            server.with_drive([&](vev::fake::FakeDriveTree& d) {
                for (int n = 0; n < count; ++n) {
                    // Adding 10000 and dropping the first digit pads to four digits: n = 7 gives
                    // "10007", then "0007". Names stay distinct for counts up to 10000.
                    std::string name = std::to_string(10000 + n).substr(1);
                    d.add_file_of_size(folder + "/f" + name + ".bin", size);
                }
                return 0;
            });
        } else if (arg == "--file-of-size" && i + 2 < argc) {
            const std::string path = argv[++i];
            const auto size = std::strtoull(argv[++i], nullptr, 10);
            server.with_drive([&](vev::fake::FakeDriveTree& d) { return d.add_file_of_size(path, size); });
        } else {
            usage();
            return 2;
        }
    }

    // GET /bench/stats: requests and distinct connections since the last POST /bench/reset.
    server.add_route("GET", "/bench/stats", false, [&server](const FakeRequest&) {
        std::size_t count = 0;
        std::set<std::uint64_t> connections;
        for (const auto& r : server.requests()) {
            // Reading the statistics must not change them, so the benchmark's own addresses are
            // skipped.
            if (is_bench_address(r))
                continue;
            ++count;
            // A set counts a reused connection once: five requests over two connections give 5 and
            // 2.
            connections.insert(r.connection_id);
        }
        nlohmann::ordered_json body;
        body["requests"] = count;
        body["connections"] = connections.size();
        return FakeResponse::json(200, body);
    });
    server.add_route("POST", "/bench/reset", false, [&server](const FakeRequest&) {
        server.clear_log();
        return FakeResponse::empty(204);
    });

    server.start();
    // std::endl flushes, so a script reading a pipe gets the ports while the process waits below.
    std::cout << "port=" << server.port() << "\nsecond_port=" << server.second_port() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
