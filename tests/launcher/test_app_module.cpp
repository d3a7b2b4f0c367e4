// An application module for the launcher tests. VEV_TEST_BEHAVIOUR picks how its `main` ends;
// VEV_TEST_REPORT names a file where it writes what it saw before that.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "launcher/module_entry_shim.h"

// Lets a launcher test look from inside at the process a module is loaded into, and then steers
// how that module finishes. Control comes in through vev_main, which hands module_main to the
// entry shim. module_main writes the report first, so it is there however the run ends, then
// compares the chosen behaviour and throws, shows a window or returns. A value that matches no
// branch falls through to a normal return.
extern "C" int tmod_dep_value();

namespace {

// An unset variable reads as "<unset>", since a std::string must not be built from a null pointer;
// a variable set to empty text stays empty.
std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "<unset>";
}

void write_report()
{
    std::ofstream report(env("VEV_TEST_REPORT"), std::ios::binary);
    const vev::ModuleArguments& arguments = vev::module_arguments();
    for (int i = 0; i < arguments.argc; ++i)
        report << "argv=" << arguments.argv[i] << "\n";
    // dladdr finds the shared object that holds the given address, so asking about a function of
    // this module yields the path the module was loaded from.
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&write_report), &info);
    char cwd[PATH_MAX] = {};
    report << "PATH=" << env("PATH") << "\n"
           << "QT_QPA_PLATFORM_PLUGIN_PATH=" << env("QT_QPA_PLATFORM_PLUGIN_PATH") << "\n"
           << "cwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "") << "\n"
           << "loaded_from=" << (info.dli_fname ? info.dli_fname : "") << "\n"
           << "dependency=" << tmod_dep_value() << "\n";
    char target[PATH_MAX] = {};
    // readlink adds no terminating zero, so the text is cut by the returned length; -1, as for a
    // closed descriptor, is reported as "<closed>".
    const ssize_t n = readlink("/proc/self/fd/2", target, sizeof target - 1);
    report << "fd2=" << (n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string("<closed>")) << "\n";
}

[[noreturn]] void show_window()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        throw std::runtime_error("no display");
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 200, 100, 0, 0, 0);
    const std::string title = "Vev Zozod (OneDrive & Çoklu Zozod) v1.1.0";
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XMapWindow(display, window);
    XSync(display, False);
    // Hidden again, as a minimised window is: the second start has to show it.
    XUnmapWindow(display, window);
    // XSync waits until the X server has handled the requests so far, so the window exists and is
    // hidden before its number is written out.
    XSync(display, False);
    {
        std::ofstream ready(env("VEV_TEST_REPORT") + ".window", std::ios::binary);
        ready << window << "\n";
    }
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

void module_main()
{
    write_report();
    const std::string behaviour = env("VEV_TEST_BEHAVIOUR");
    if (behaviour == "exit3")
        throw vev::ExitRequest(3);
    if (behaviour == "exit_no_code")
        throw vev::ExitRequest();
    if (behaviour == "exit_text")
        throw vev::ExitRequest(vev::ExitRequest::Other{"bitti"});
    // 1LL << 33 is 8589934592, whose low 32 bits are all zero: cut to 32 bits it would look like
    // code 0.
    if (behaviour == "exit_beyond_32_bits")
        throw vev::ExitRequest(1LL << 33);
    if (behaviour == "exit_300")
        throw vev::ExitRequest(300);
    if (behaviour == "fail_5000") {
        std::string message;
        while (message.size() < 2 * 5000)
            message += "ğ";  // 5000 characters, two bytes each
        throw std::runtime_error(message);
    }
    if (behaviour == "fail_nested") {
        try {
            throw std::invalid_argument("iç neden");
        } catch (...) {
            // Has to run inside the handler: the exception being handled is captured as the inner
            // cause of the new one.
            std::throw_with_nested(std::runtime_error("pencere kurulamadı"));
        }
    }
    if (behaviour == "module_missing")
        throw vev::ModuleLoadFailure("ModuleNotFound", "no module named 'eksik_modul'");
    if (behaviour == "throw_int")
        throw 7;
    if (behaviour == "window")
        show_window();
    // "return": main ends normally; its value is not used.
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void vev_main(vev_module_call* call)
{
    vev::run_module_entry(&module_main, call, "app.main");
}
