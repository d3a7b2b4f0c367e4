// Runs the window, optionally with a worker that never ends, and quits through the tray's "Çıkış".
#include "app/start/app_main.h"
#include "app/start/module_load.h"
#include "app/start/tray_icon.h"
#include "app/window/roz_edere_zerodo.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <future>

int main(int argc, char** argv)
{
    const bool with_worker = argc > 1 && std::strcmp(argv[1], "worker") == 0;
    QApplication app(argc, argv);
    int exit_code = -1;
    {
        vev::RozEdereZerodo window;
        vev::TrayIconParts tray = vev::install_tray_icon(app, window, QIcon(vev::asset_path("icon_512.png")));
        std::promise<void> never;  // kept until the end, so the worker really never finishes
        if (with_worker) {
            window._run_async([future = never.get_future().share()] { future.wait(); }, [] {},
                              QStringLiteral("Sonsuz iş"), nullptr);
        }
        QTimer::singleShot(0, tray.act_quit, &QAction::trigger);
        exit_code = vev::leave_event_loop(window, app.exec());
        std::printf("left the loop normally\n");
    }
    return exit_code;
}
