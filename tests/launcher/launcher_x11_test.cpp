// A second start under a real X server raises the first instance's window and exits 0.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/launcher/launcher_fixture.h"

namespace vev::test {
namespace {

// Xvfb on a display number it picks itself (-displayfd), stopped by its own process id.
class XServer {
public:
    // Starts the server in a child process and reads the display number from a pipe up to the
    // newline. Xvfb writes the number once it accepts connections, so the blocking read also
    // serves as the wait for readiness.
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            // Puts the pipe's write end on the descriptor number that the command line announces.
            // The copy made by dup2 stays open across exec.
            dup2(fds[1], 3);
            const int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24",
                   static_cast<char*>(nullptr));
            // Reached only if exec fails. _exit leaves the parent's copied buffers and exit
            // handlers alone, and the closing pipe tells the parent that no number will come.
            _exit(127);
        }
        // The parent's own copy of the write end has to be closed before reading; otherwise the
        // read would hang instead of reporting end of file when the server dies.
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            throw std::runtime_error("Xvfb did not start");
        m_display = ":" + number;
    }
    // The wait after the signal reaps the child, so no zombie or running server is left behind for
    // the next test.
    ~XServer()
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Both installs have their own folder but share the runtime folder and the display, so the test
// shows that the single-instance rule holds across install folders.
TEST(LauncherUnderX, SecondStartRaisesTheFirstWindowAndLoadsNothing)
{
    XServer server;
    const fs::path scratch = fs::path(env_or_fail("TMPDIR")) / "x11";
    fs::create_directories(scratch / "run");
    fs::permissions(scratch / "run", fs::perms::owner_all, fs::perm_options::replace);
    for (const char* folder : {"first", "second"}) {
        fs::create_directories(scratch / folder);
        fs::copy_file(env_or_fail("VEV_LAUNCHER"), scratch / folder / "vev-zozod");
        fs::copy_file(env_or_fail("VEV_TMOD_APP"), scratch / folder / "app.so");
        fs::copy_file(env_or_fail("VEV_TMOD_DEP"), scratch / folder / "tmod_dep.so");
    }
    Environment environment{
        {"HOME", scratch.string()},
        {"XDG_RUNTIME_DIR", (scratch / "run").string()},
        {"DISPLAY", server.display()},
        {"LC_ALL", std::string("C.UTF-8")},
        {"VEV_TEST_BEHAVIOUR", std::string("window")},
        {"VEV_TEST_REPORT", (scratch / "first.txt").string()},
    };

    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    // Activation requests are sent to the root window, and a client gets them there only after
    // selecting this mask. The XSync that follows makes the server handle the selection before any
    // launcher starts.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const pid_t first = start_program(scratch / "first" / "vev-zozod", {}, environment);
    // The first instance leaves its window id as a decimal number in this file next to its report,
    // which makes the file both the ready signal and the way to find the window.
    const fs::path ready = scratch / "first.txt.window";
    // Waits for the first instance's window, not for a time; the bound only stops a hung run.
    for (int i = 0; i < 600 && !fs::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(ready));
    const Window window = std::stoul(read_file(ready));
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    // The window has to start hidden; otherwise finding it viewable at the end would say nothing
    // about the second start.
    ASSERT_EQ(attributes.map_state, IsUnmapped);

    // A fresh report path makes loading visible: if the second start ran the module, second.txt
    // would appear.
    environment["VEV_TEST_BEHAVIOUR"] = std::string("return");
    environment["VEV_TEST_REPORT"] = (scratch / "second.txt").string();
    const ProgramRun second = run_program(scratch / "second" / "vev-zozod", {}, environment);
    EXPECT_EQ(second.exit_code, 0) << second.error_output;
    EXPECT_FALSE(fs::exists(scratch / "second.txt")) << "the second start loaded the application";

    // The round trip brings the events the server has already produced into the local queue, so
    // the loop below can drain them without blocking.
    XSync(display, False);
    bool activation_requested = false;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        // Map and configure events arrive through the same mask, so both the window and the
        // message type are compared.
        if (event.type == ClientMessage && event.xclient.window == window &&
            event.xclient.message_type == XInternAtom(display, "_NET_ACTIVE_WINDOW", False))
            activation_requested = true;
    }
    EXPECT_TRUE(activation_requested);
    XGetWindowAttributes(display, window, &attributes);
    EXPECT_EQ(attributes.map_state, IsViewable) << "the hidden window is shown again";

    XCloseDisplay(display);
    kill(first, SIGTERM);
    waitpid(first, nullptr, 0);
}

// Returns the raw bytes of the window's _NET_WM_NAME, or an empty string if the property is
// missing. The length 1024 counts 32-bit units, so up to 4096 bytes are read.
std::string window_name(Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &count, &rest, &data) == Success && data)
        name.assign(reinterpret_cast<char*>(data), count);
    // Xlib allocates the buffer and the caller owns it, so it is released after the bytes have
    // been copied.
    if (data)
        XFree(data);
    return name;
}

// Looks only at direct children of the root, which is enough on this bare server, where no window
// manager puts the window inside a frame. Returns 0 while no title matches, so it can be polled.
Window find_main_window(Display* display)
{
    Window root_back = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root_back, &parent, &children, &count) && children) {
        for (unsigned int i = 0; i < count && !found; ++i)
            if (window_name(display, children[i]).starts_with("Vev Zozod (OneDrive & Çoklu Zozod) v1.1.0"))
                found = children[i];
        XFree(children);
    }
    return found;
}

// The real application module, from the build tree and from an install folder: its window
// comes up with its title, a second start raises it, and closing it ends the launcher with 0.
class RealApplication : public ::testing::TestWithParam<bool> {};

TEST_P(RealApplication, StartsRaisesAndEndsWithTheEventLoopsCode)
{
    XServer server;
    const fs::path scratch = fs::path(env_or_fail("TMPDIR")) / (GetParam() ? "installed" : "built");
    fs::create_directories(scratch / "run");
    fs::permissions(scratch / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::path launcher = fs::path(env_or_fail("VEV_BUILD_DIR")) / "bin" / "vev-zozod";
    if (GetParam()) {
        const ProgramRun install = run_program(env_or_fail("VEV_CMAKE"),
                                               {"--install", env_or_fail("VEV_BUILD_DIR"), "--prefix", (scratch / "inst").string()},
                                               {{"PATH", std::string("/usr/bin:/bin")}});
        ASSERT_EQ(install.exit_code, 0) << install.error_output;
        launcher = scratch / "inst" / "vev-zozod";
    }
    // Names the xcb platform so that Qt opens its window on the test's X server, where the Xlib
    // calls can see it.
    const Environment environment{
        {"HOME", scratch.string()},
        {"XDG_RUNTIME_DIR", (scratch / "run").string()},
        {"DISPLAY", server.display()},
        {"QT_QPA_PLATFORM", std::string("xcb")},
        {"LC_ALL", std::string("C.UTF-8")},
        {"PATH", std::string("/usr/bin:/bin")},
    };
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    // The request may still be buffered here; the round trips made by find_main_window carry it to
    // the server before the second start.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    const pid_t first = start_program(launcher, {}, environment);
    Window window = 0;
    // Polls every 50 ms, up to 600 times, which gives a slow start about 30 seconds before the
    // test fails.
    for (int i = 0; i < 600 && !(window = find_main_window(display)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(window, 0u) << "no main window";

    const ProgramRun second = run_program(launcher, {}, environment);
    EXPECT_EQ(second.exit_code, 0) << second.error_output;
    XSync(display, False);
    bool activation_requested = false;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        // Keeps the result true once a client message about the main window has been seen, while
        // the queue is still drained to its end.
        activation_requested |= event.type == ClientMessage && event.xclient.window == window;
    }
    EXPECT_TRUE(activation_requested);

    // Closing the window as a window manager would ends the event loop with 0.
    XEvent close{};
    // This is the ICCCM close request: a 32-bit WM_PROTOCOLS message with WM_DELETE_WINDOW in its
    // first slot. The application can then shut down by itself rather than lose its connection.
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever that client has selected.
    XSendEvent(display, window, False, NoEventMask, &close);
    // Sends the buffered request out; without it the wait below could block forever on an
    // application that was never asked to close.
    XSync(display, False);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    // The exit status has a meaning only if the process ended by itself and not by a signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Launcher, RealApplication, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "install_folder" : "build_tree"; });

}  // namespace
}  // namespace vev::test
