// The real WebDAV drive in a process of its own, for real clients in tests and for the demo: a
// LocalMountManager over an OneDriveEngine configured by the environment (HOME, VEV_GRAPH_ROOT,
// VEV_LOGIN_ROOT) as the program is. Prints "PORT n" once it listens, serves until SIGINT or SIGTERM.
#include "bridge_engine/mount/local_mount_manager.h"
#include "bridge_engine/webdav_drive/reusable_dav_server.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/onedrive_engine.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

void usage() { std::cerr << "usage: webdav_drive_server [--port N] [--head-timeout-ms N] [--idle-timeout-ms N]\n"; }

}  // namespace

int main(int argc, char** argv)
{
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Blocked before any thread starts, so that only sigwait sees them.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    int port = vev::WEBDAV_PORT;
    vev::DavServerLimits limits;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        if (arg == "--port")
            port = std::atoi(argv[++i]);
        else if (arg == "--head-timeout-ms")
            limits.head_timeout_ms = std::atoi(argv[++i]);
        else if (arg == "--idle-timeout-ms")
            limits.idle_timeout_ms = std::atoi(argv[++i]);
        else {
            usage();
            return 2;
        }
    }

    QCoreApplication app(argc, argv);
    vev::initialise_engine_module();
    vev::OneDriveEngine engine;
    vev::LocalMountManager manager(engine);
    manager.webdav_port = port;
    manager.webdav_limits = limits;
    const vev::MessageResult started = manager.start_webdav_server();
    if (!started.ok()) {
        std::cerr << started.error().toStdString() << std::endl;
        return 1;
    }
    std::cout << "PORT " << manager._webdav_httpd->port() << std::endl;
    int received = 0;
    sigwait(&stop_signals, &received);
    manager.stop_webdav_server();
    return 0;
}
