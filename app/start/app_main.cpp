#include "app/start/app_main.h"

#include "app/start/dark_palette.h"
#include "app/start/module_load.h"
#include "app/start/qt_translation.h"
#include "app/start/tray_icon.h"
#include "app/window/roz_edere_zerodo.h"
#include "cloud_engine/core/running_temp_files.h"
#include "launcher/module_entry_shim.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vev {

int leave_event_loop(const RozEdereZerodo& window, int exit_code)
{
    if (!window.workers_still_running())
        return exit_code;
    // Workers are not waited for; the hidden part files of their downloads go now.
    remove_running_temp_files();
    std::fflush(stdout);
    std::fflush(stderr);
    // The same range the launcher allows for an exit code.
    std::quick_exit(exit_code >= 0 && exit_code <= 255 ? exit_code : 1);
}

int main()
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);

    ModuleArguments& arguments = module_arguments();
    static char program_name[] = "rer-uduru";
    static char* fallback_argv[] = {program_name, nullptr};
    if (arguments.argc < 1 || !arguments.argv)
        arguments = {1, fallback_argv};
    arguments.argv[0] = program_name;

    QApplication app(arguments.argc, arguments.argv);
    // The window's first font needs the font database, which fontconfig fills once per process. That
    // filling runs on a thread of its own while the look and the icon are made (QFontDatabase is
    // thread-safe); the window is built only after it.
    std::jthread font_database([] { const QFontDatabase database; });
    install_qt_translation(app);
    _apply_dark_palette(app);
    app.setFont(QFont(QStringLiteral("Roboto"), 10, QFont::Bold));
    app.setApplicationName(QStringLiteral("rer-uduru"));
    app.setApplicationDisplayName(QStringLiteral("Vev Zozod"));
    QGuiApplication::setDesktopFileName(QStringLiteral("rer-uduru"));

    const QString icon_path = asset_path("icon_512.png");
    const QIcon app_icon = QFileInfo::exists(icon_path) ? QIcon(icon_path) : QIcon();
    if (!app_icon.isNull())
        app.setWindowIcon(app_icon);

    font_database.join();
    RozEdereZerodo window;
    TrayIconParts tray;
    if (!app_icon.isNull()) {
        window.setWindowIcon(app_icon);
        tray = install_tray_icon(app, window, app_icon);
    }

    window.show();
    window.raise();
    window.activateWindow();
    return leave_event_loop(window, app.exec());
}

}  // namespace vev
