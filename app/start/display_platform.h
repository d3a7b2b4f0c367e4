#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vev {

// The process environment as the load-time steps see it; the real one, or a test's.
class LoadEnvironment {
public:
    virtual ~LoadEnvironment() = default;
    // nullopt when absent; a present variable may hold the empty text.
    virtual std::optional<std::string> get(const char* name) const = 0;
    virtual void set(const char* name, const std::string& value) = 0;
};

// The environment of this process (getenv/setenv).
LoadEnvironment& process_environment();

// One X11 connection attempt: true when the named display opened (and was closed again).
using DisplayOpener = std::function<bool(const std::string& display_name)>;

// "QT_AUTO_SCREEN_SCALE_FACTOR" and "QT_ENABLE_HIGHDPI_SCALING" become "1" where absent.
void apply_high_dpi_defaults(LoadEnvironment& environment);

// The candidates in the order they are tried: DISPLAY when set and not empty, then ":0", ":1", ":2".
std::vector<std::string> display_candidates(const LoadEnvironment& environment);

// The probe over a given environment and opener. Without an opener (no X11 library) nothing changes.
void configure_display_platform(LoadEnvironment& environment, const std::optional<DisplayOpener>& opener);

// An opener over libX11.so.6 loaded at run time; nullopt when the library or an entry point is missing.
std::optional<DisplayOpener> x11_display_opener();

// The load-time display probe: an explicit QT_QPA_PLATFORM stands; else the first X11 display that opens
// becomes DISPLAY with QT_QPA_PLATFORM "xcb".
void _configure_display_platform();

}  // namespace vev
