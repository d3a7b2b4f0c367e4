// Loads the application module from the folder given first, as the launcher does, and calls its entry
// with the rest as the argument vector. Once the event loop runs it prints what `main` set up, then
// quits through the tray's "Çıkış", or by closing the window when there is no tray.
#include "launcher/module_outcome.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

void say(const char* key, const QString& value)
{
    std::printf("%s=%s\n", key, value.toUtf8().constData());
}

void inspect_and_quit()
{
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("vev::RozEdereZerodo"))
            window = w;
    say("arguments", QCoreApplication::arguments().join(QLatin1Char('|')));
    say("application_name", QCoreApplication::applicationName());
    say("display_name", QGuiApplication::applicationDisplayName());
    say("desktop_file_name", QGuiApplication::desktopFileName());
    const QFont font = QApplication::font();
    say("font", font.family() + QLatin1Char('/') + QString::number(font.pointSize()) + QLatin1Char('/') +
                    QString::number(font.weight()));
    say("style", QApplication::style()->objectName());
    say("window_visible", window && window->isVisible() ? QStringLiteral("yes") : QStringLiteral("no"));
    say("application_icon", QApplication::windowIcon().isNull() ? QStringLiteral("none") : QStringLiteral("set"));
    say("yes_button", QCoreApplication::translate("QPlatformTheme", "&Yes"));
    say("look_in", QCoreApplication::translate("QFileDialog", "Look in:"));
    QSystemTrayIcon* tray = window ? window->findChild<QSystemTrayIcon*>() : nullptr;
    say("tray", tray ? tray->toolTip() : QStringLiteral("none"));
    QAction* quit = nullptr;
    if (tray && tray->contextMenu()) {
        QStringList entries;
        for (QAction* a : tray->contextMenu()->actions()) {
            entries << a->text();
            if (a->text() == QStringLiteral("Çıkış"))
                quit = a;
        }
        say("tray_menu", entries.join(QLatin1Char('|')));
    }
    std::fflush(stdout);
    if (quit)
        quit->trigger();
    else if (window)
        window->close();
    else
        QCoreApplication::exit(3);
}

// Runs while the module's QApplication is made; the check itself waits for the event loop.
void schedule_inspection() { QTimer::singleShot(0, &inspect_and_quit); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string module = std::string(argv[1]) + "/app.so";
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        std::fprintf(stderr, "dlopen: %s\n", ::dlerror());
        return 2;
    }
    auto entry = reinterpret_cast<vev_module_entry>(::dlsym(handle, VEV_MODULE_ENTRY_NAME));
    if (!entry)
        return 2;
    qAddPreRoutine(&schedule_inspection);
    std::vector<char*> args(argv + 2, argv + argc);
    args.push_back(nullptr);
    vev_module_call call{int(args.size()) - 1, args.data(), 0, 0, nullptr, nullptr};
    entry(&call);
    std::printf("outcome=%d value=%lld\n", call.kind, call.value);
    if (call.report)
        std::printf("report=%s\n", call.report);
    std::fflush(stdout);
    return 0;
}
