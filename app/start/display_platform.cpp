/*
 * Prepares the environment variables that Qt reads while it starts: scaling defaults, and a
 * display that has been shown to accept a connection. It has to run before the QApplication is
 * constructed, because later changes would come too late. The decisions work on a LoadEnvironment
 * and a DisplayOpener handed in, so they can run without the real environment or an X server.
 */
#include "app/start/display_platform.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

namespace vev {

namespace {

class ProcessEnvironment final : public LoadEnvironment {
public:
    std::optional<std::string> get(const char* name) const override
    {
        const char* value = std::getenv(name);
        if (!value)
            return std::nullopt;
        // Copied at once, since a later setenv may invalidate the pointer that getenv returned.
        return std::string(value);
    }
    void set(const char* name, const std::string& value) override { ::setenv(name, value.c_str(), 1); }
};

void set_if_absent(LoadEnvironment& environment, const char* name, const char* value)
{
    // Presence counts, not content: a variable set to "0" or to the empty text is kept.
    if (!environment.get(name))
        environment.set(name, value);
}

}  // namespace

LoadEnvironment& process_environment()
{
    static ProcessEnvironment environment;
    return environment;
}

void apply_high_dpi_defaults(LoadEnvironment& environment)
{
    set_if_absent(environment, "QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    set_if_absent(environment, "QT_ENABLE_HIGHDPI_SCALING", "1");
}

std::vector<std::string> display_candidates(const LoadEnvironment& environment)
{
    std::vector<std::string> candidates;
    if (const auto current = environment.get("DISPLAY"); current && !current->empty())
        candidates.push_back(*current);
    // A fallback equal to DISPLAY is skipped so it is not tried twice: with DISPLAY ":1" the order
    // is ":1", ":0", ":2". The comparison is by text, so ":0.0" is still followed by ":0".
    for (const char* fallback : {":0", ":1", ":2"})
        if (std::find(candidates.begin(), candidates.end(), fallback) == candidates.end())
            candidates.emplace_back(fallback);
    return candidates;
}

void configure_display_platform(LoadEnvironment& environment, const std::optional<DisplayOpener>& opener)
{
    if (environment.get("QT_QPA_PLATFORM"))
        return;
    if (!opener)
        return;
    try {
        for (const std::string& candidate : display_candidates(environment)) {
            if (!(*opener)(candidate))
                continue;
            // Written only after a candidate has opened. When none does, both variables stay
            // untouched and Qt makes its own choice.
            environment.set("DISPLAY", candidate);
            environment.set("QT_QPA_PLATFORM", "xcb");
            return;
        }
    } catch (...) {
        // The probe never fails the load.
    }
}

std::optional<DisplayOpener> x11_display_opener()
{
    // The library stays loaded: Qt's xcb platform maps it anyway, and unloading Xlib is not safe.
    void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    const auto open_display = reinterpret_cast<OpenDisplay>(::dlsym(library, "XOpenDisplay"));
    const auto close_display = reinterpret_cast<CloseDisplay>(::dlsym(library, "XCloseDisplay"));
    if (!open_display || !close_display)
        return std::nullopt;
    // The two function pointers stay valid for as long as the opener is used because the library
    // handle is never closed. The test connection is closed again, as Qt opens its own.
    return DisplayOpener([open_display, close_display](const std::string& name) {
        void* connection = open_display(name.c_str());
        if (!connection)
            return false;
        close_display(connection);
        return true;
    });
}

void _configure_display_platform()
{
    LoadEnvironment& environment = process_environment();
    // An explicit platform choice stands; the X11 library is not even loaded then.
    if (environment.get("QT_QPA_PLATFORM"))
        return;
    configure_display_platform(environment, x11_display_opener());
}

}  // namespace vev
