// Runs the window, optionally with a worker that never ends, and quits through the tray's "Çıkış".
// "download <folder>": the worker is a download into that folder whose server sends the headers and
// then stalls, and the quit comes once its hidden part file is there.
#include "app/start/app_main.h"
#include "app/start/module_load.h"
#include "app/start/tray_icon.h"
#include "app/window/roz_edere_zerodo.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/app_support/loopback_socket_p.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

// One answer: a long body announced, a little of it sent, then nothing more. Returns the port.
int start_stalling_server()
{
    int port = 0;
    const int fd = app_test::listening_socket(port);
    if (fd < 0)
        return -1;
    std::thread([fd] {
        const int conn = ::accept(fd, nullptr, nullptr);
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(conn, buf, sizeof buf);
            if (n <= 0)
                return;
            request.append(buf, std::size_t(n));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10485760\r\n\r\n";
        (void)!::write(conn, head.data(), head.size());
        const std::string some(1024, 'x');
        (void)!::write(conn, some.data(), some.size());
        ::pause();
    }).detach();
    return port;
}

bool has_part_file(const QString& folder)
{
    return !QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden).isEmpty();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    QApplication app(argc, argv);
    int exit_code = -1;
    {
        vev::RozEdereZerodo window;
        vev::TrayIconParts tray = vev::install_tray_icon(app, window, QIcon(vev::asset_path("icon_512.png")));
        std::promise<void> never;  // kept until the end, so the worker really never finishes
        if (mode == "worker") {
            window._run_async([future = never.get_future().share()] { future.wait(); }, [] {},
                              QStringLiteral("Sonsuz iş"), nullptr);
            QTimer::singleShot(0, tray.act_quit, &QAction::trigger);
        } else if (mode == "download" && argc > 2) {
            const QString folder = QString::fromLocal8Bit(argv[2]);
            vev::CloudItem item;
            item.id = QStringLiteral("BUYUK1");
            item.name = QStringLiteral("büyük.bin");
            item.size = 10485760;
            item.download_url = QStringLiteral("http://127.0.0.1:") + QString::number(start_stalling_server()) +
                                QStringLiteral("/indir");
            vev::OneDriveEngine* engine = window.engine.get();
            window._run_async([engine, item, folder] { return engine->download_item(item, folder); },
                              [](vev::MessageResult) {}, QStringLiteral("İndiriliyor"), nullptr);
            auto* poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, [folder, &tray] {
                if (has_part_file(folder)) {
                    std::printf("part file present\n");
                    tray.act_quit->trigger();
                }
            });
            poll->start(10);
        } else {
            QTimer::singleShot(0, tray.act_quit, &QAction::trigger);
        }
        exit_code = vev::leave_event_loop(window, app.exec());
        std::printf("left the loop normally\n");
    }
    return exit_code;
}
