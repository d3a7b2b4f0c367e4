#include <QApplication>
#include <QMainWindow>
#include <QString>

#include "launcher/module_entry_shim.h"

namespace vev {

const char* bridge_engine_version();

// Until the window shell lands: the application's `main`, showing the bare main window.
void main()
{
    ModuleArguments& arguments = module_arguments();
    static char program_name[] = "rer-uduru";
    static char* fallback_argv[] = {program_name, nullptr};
    if (arguments.argc < 1 || !arguments.argv)
        arguments = {1, fallback_argv};
    arguments.argv[0] = program_name;
    int exit_code = 0;
    {
        QApplication application(arguments.argc, arguments.argv);
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Vev Zozod (OneDrive & Çoklu Zozod) v") +
                              QString::fromLatin1(bridge_engine_version()));
        window.resize(1280, 800);
        window.show();
        exit_code = application.exec();
    }
    throw ExitRequest(exit_code);
}

}  // namespace vev

// The module's entry point, as the launcher's module host calls it.
extern "C" __attribute__((visibility("default"))) void vev_main(vev_module_call* call)
{
    vev::run_module_entry(&vev::main, call, "app.main");
}
