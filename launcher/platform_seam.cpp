/*
 * Gives the launcher one set of operating system services, with a Windows half and a POSIX half
 * behind the same functions, and text passed in and out as UTF-8. The Windows half converts at the
 * API boundary with widen and narrow; the POSIX half hands bytes through and reaches X11 through a
 * table of pointers filled at run time. The single-instance functions share one global handle or
 * descriptor, filled by acquire and cleared by release. A module from memory goes through
 * MemoryImage in a fixed order: construct, write all its bytes, then load, after which own_symbol
 * can look up its entry.
 */
#include "launcher/platform_seam.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <fstream>
#include <iterator>
#endif

namespace vev::seam {

#ifdef _WIN32

namespace {

// Converts in two passes: the first call measures, the second fills a string of that size. The
// explicit length means that no terminator is counted or written.
std::wstring widen(const std::string& text)
{
    // The API reports an error for a length of zero, so empty text is answered here.
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// A negative length means the text is null-terminated, and the API then counts the terminator as
// well: L"abc" gives n = 4, and the last byte is dropped to leave 3. With an explicit length no
// terminator is counted, so nothing is dropped. Null text, a zero length and a failed conversion
// all give an empty string.
std::string narrow(const wchar_t* text, int length = -1)
{
    if (!text)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), n, nullptr, nullptr);
    if (length < 0 && !utf8.empty())
        utf8.pop_back();  // the terminator
    return utf8;
}

// Null while no mutex is open. The handle must stay open as long as this instance runs, because
// the name disappears from the system with its last handle.
HANDLE g_instance_mutex = nullptr;

struct WindowSearch {
    std::wstring title_part;
    bool found = false;
};

// Called by EnumWindows for one top-level window at a time; TRUE continues the search and FALSE
// ends it. The comparison is case-sensitive and sees at most 510 characters of the title, since
// the buffer also holds the terminator.
BOOL CALLBACK visit_window(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    wchar_t title[511] = {};
    if (GetWindowTextW(window, title, 511) <= 0)
        return TRUE;
    if (!std::wcsstr(title, search->title_part.c_str()))
        return TRUE;
    // SW_RESTORE brings a minimised window back to its former size, while SW_SHOW leaves the size
    // and position of any other window as they are.
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(window);
    BringWindowToTop(window);
    search->found = true;
    return FALSE;
}

}  // namespace

void reopen_closed_standard_streams()
{
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    FILE* streams[] = {stdin, stdout, stderr};
    for (int i = 0; i < 3; ++i) {
        const HANDLE handle = GetStdHandle(ids[i]);
        // Input is opened for reading and the two outputs for writing, so later C stream calls
        // have a valid target even in a process started without a console.
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
            freopen("NUL", i == 0 ? "r" : "w", streams[i]);
    }
}

std::optional<std::string> raw_command_line(int, char**)
{
    const wchar_t* line = GetCommandLineW();
    if (!line)
        return std::nullopt;
    return narrow(line);
}

std::optional<std::vector<std::string>> argument_vector(int, char**)
{
    int count = 0;
    // The array and its strings come as a single block, which is why one LocalFree releases them
    // all after the copies are made.
    wchar_t** vector = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!vector)
        return std::nullopt;
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(narrow(vector[i]));
    LocalFree(vector);
    return arguments;
}

std::string own_executable_path()
{
    wchar_t buffer[260] = {};
    const DWORD n = GetModuleFileNameW(nullptr, buffer, 260);
    return narrow(buffer, static_cast<int>(n));
}

char path_separator() { return '\\'; }
char path_list_separator() { return ';'; }
std::filesystem::path to_path(const std::string& utf8) { return std::filesystem::path(widen(utf8)); }
std::string from_path(const std::filesystem::path& path) { return narrow(path.c_str()); }

// Builds a comparison key from the text alone, without touching the disk: "C:/Foo/../Bar/" becomes
// "c:\bar". Lower case makes spellings that differ just in case equal, as Windows file names
// usually are.
std::string path_key(const std::string& path)
{
    std::wstring wide = to_path(path).lexically_normal().make_preferred().native();
    // Three characters are kept so that a drive root such as "C:\" does not lose its backslash,
    // which would turn it into a drive-relative path.
    while (wide.size() > 3 && wide.back() == L'\\')
        wide.pop_back();
    CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return narrow(wide.c_str(), static_cast<int>(wide.size()));
}

// Keeps an unset variable (nullopt) apart from a value. It reads the C runtime's copy of the
// environment, so set_env has to update that copy too.
std::optional<std::string> get_env(const std::string& name)
{
    const wchar_t* value = _wgetenv(widen(name).c_str());
    if (!value)
        return std::nullopt;
    return narrow(value);
}

void set_env(const std::string& name, const std::string& value)
{
    // The first call updates the C runtime's copy, which get_env reads; the second updates the
    // process environment, which Windows APIs read and child processes inherit. An empty value
    // removes the variable from the runtime's copy.
    _wputenv_s(widen(name).c_str(), widen(value).c_str());
    SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
}

bool set_current_directory(const std::string& path) { return SetCurrentDirectoryW(widen(path).c_str()) != 0; }

std::string current_directory()
{
    // The error_code overload does not throw; on failure the path is empty and so is the result.
    std::error_code error;
    return from_path(std::filesystem::current_path(error));
}

bool set_dll_directory(const std::string& path) { return SetDllDirectoryW(widen(path).c_str()) != 0; }

bool add_dll_directory(const std::string& path)
{
    // The cookie is never removed: the directory stays registered until the process ends.
    return AddDllDirectory(widen(path).c_str()) != nullptr;
}

// The existence of the name decides, not ownership of the mutex. If the mutex cannot be created at
// all, the answer is true, so the launcher starts rather than being blocked by a failed check.
bool acquire_single_instance(const std::string& name)
{
    g_instance_mutex = CreateMutexW(nullptr, TRUE, widen(name).c_str());
    if (!g_instance_mutex)
        return true;
    // CreateMutexW also returns a valid handle when the name already exists, so the last error is
    // what tells the two cases apart. It must be read before another API call replaces it.
    return GetLastError() != ERROR_ALREADY_EXISTS;
}

void release_single_instance()
{
    if (g_instance_mutex)
        CloseHandle(g_instance_mutex);
    g_instance_mutex = nullptr;
}

bool raise_window_titled(const std::string& title_part)
{
    WindowSearch search{widen(title_part)};
    // EnumWindows also returns FALSE when the callback stops it early, so a match is reported
    // through search.found instead of the return value.
    EnumWindows(visit_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void show_error_box(const std::string& caption, const std::string& text)
{
    MessageBoxW(nullptr, widen(text).c_str(), widen(caption).c_str(), MB_OK | MB_ICONERROR);
}

std::string module_suffix() { return ".dll"; }

void preload_system_library(const std::string&, const std::string&) {}

void* load_library(const std::string& path, std::string& error)
{
    // These flags replace the standard search order: dependencies are sought in the module's own
    // folder, the application folder, System32 and the directories registered with
    // add_dll_directory or set_dll_directory. Searching the module's own folder requires `path` to
    // be absolute.
    HMODULE module = LoadLibraryExW(widen(path).c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
    if (!module) {
        // Saved first, since FormatMessageW may itself change the last error.
        const DWORD code = GetLastError();
        wchar_t* message = nullptr;
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
        error = path + ": " + (message ? narrow(message) : std::string("LoadLibrary failed"));
        if (message)
            LocalFree(message);
        // System messages end in a line break, which would split the caller's one-line error.
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r'))
            error.pop_back();
    }
    return reinterpret_cast<void*>(module);
}

void* own_symbol(void* handle, const char* name)
{
    // GetProcAddress only looks at the module itself.
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}

// Windows cannot map a library from memory; archive members are not loadable here.
MemoryImage::MemoryImage(const std::string& name) { m_error = name + ": loading modules from an archive is not supported on this platform"; }
MemoryImage::~MemoryImage() = default;
bool MemoryImage::write(const char*, size_t) { return false; }
bool MemoryImage::read_at(unsigned long long, void*, size_t) const { return false; }
void* MemoryImage::load(std::string& error)
{
    // The constructor already stored the reason, so a caller that gets this far still receives a
    // message naming the module.
    error = m_error;
    return nullptr;
}

#else  // Linux and other POSIX systems

namespace {

// Descriptor that carries the instance lock, or -1 when there is none. Closing it gives the lock
// up.
int g_instance_fd = -1;

// An empty HOME counts as unset, and the user database is asked next. The result is empty when
// neither source names a folder, so callers must check for that before building a path.
std::string home_folder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

// Uses stat, so a symbolic link to a directory also counts.
bool is_directory(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// libX11 is loaded on demand so the launcher links no X11; a missing library means no display.
struct X11 {
    // The pointers below take their types from the Xlib headers through decltype, which creates no
    // link-time reference. They are null until load succeeds and must not be called before that.
    void* library = nullptr;
    decltype(&XOpenDisplay) open_display = nullptr;
    decltype(&XCloseDisplay) close_display = nullptr;
    decltype(&XInternAtom) intern_atom = nullptr;
    decltype(&XGetWindowProperty) get_window_property = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XQueryTree) query_tree = nullptr;
    decltype(&XSendEvent) send_event = nullptr;
    decltype(&XMapRaised) map_raised = nullptr;
    decltype(&XSetInputFocus) set_input_focus = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XSetErrorHandler) set_error_handler = nullptr;
    decltype(&Xutf8TextPropertyToTextList) text_property_to_list = nullptr;
    decltype(&XFreeStringList) free_string_list = nullptr;
    decltype(&XCreateSimpleWindow) create_simple_window = nullptr;
    decltype(&XSelectInput) select_input = nullptr;
    decltype(&XChangeProperty) change_property = nullptr;
    decltype(&XStoreName) store_name = nullptr;
    decltype(&XSetWMProtocols) set_wm_protocols = nullptr;
    decltype(&XMapWindow) map_window = nullptr;
    decltype(&XNextEvent) next_event = nullptr;
    decltype(&XCreateFontSet) create_font_set = nullptr;
    decltype(&XFreeFontSet) free_font_set = nullptr;
    decltype(&Xutf8DrawString) draw_string = nullptr;
    decltype(&Xutf8TextEscapement) text_escapement = nullptr;
    decltype(&XDrawRectangle) draw_rectangle = nullptr;
    decltype(&XDestroyWindow) destroy_window = nullptr;
    decltype(&XLookupKeysym) lookup_keysym = nullptr;

    bool load()
    {
        library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        bool complete = true;
        // A missing symbol makes the whole load fail, even if the current task would not need it.
        // Later code can therefore call any slot without checking it.
        auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
            complete = complete && slot;
        };
        bind(open_display, "XOpenDisplay");
        bind(close_display, "XCloseDisplay");
        bind(intern_atom, "XInternAtom");
        bind(get_window_property, "XGetWindowProperty");
        bind(free, "XFree");
        bind(query_tree, "XQueryTree");
        bind(send_event, "XSendEvent");
        bind(map_raised, "XMapRaised");
        bind(set_input_focus, "XSetInputFocus");
        bind(sync, "XSync");
        bind(set_error_handler, "XSetErrorHandler");
        bind(text_property_to_list, "Xutf8TextPropertyToTextList");
        bind(free_string_list, "XFreeStringList");
        bind(create_simple_window, "XCreateSimpleWindow");
        bind(select_input, "XSelectInput");
        bind(change_property, "XChangeProperty");
        bind(store_name, "XStoreName");
        bind(set_wm_protocols, "XSetWMProtocols");
        bind(map_window, "XMapWindow");
        bind(next_event, "XNextEvent");
        bind(create_font_set, "XCreateFontSet");
        bind(free_font_set, "XFreeFontSet");
        bind(draw_string, "Xutf8DrawString");
        bind(text_escapement, "Xutf8TextEscapement");
        bind(draw_rectangle, "XDrawRectangle");
        bind(destroy_window, "XDestroyWindow");
        bind(lookup_keysym, "XLookupKeysym");
        return complete;
    }
};

// Replaces Xlib's default handler, which prints the error and exits the process. A window may
// disappear between being listed and being queried, and that request then simply fails.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Opens the display named by DISPLAY; nullptr when there is none.
Display* open_display(X11& x)
{
    const char* name = std::getenv("DISPLAY");
    // The order matters: without a DISPLAY value libX11 is never loaded, and without a complete
    // pointer table no Xlib call is made.
    if (!name || !*name || !x.load())
        return nullptr;
    Display* display = x.open_display(nullptr);
    if (display)
        x.set_error_handler(ignore_x_error);  // a vanished window must not end the launcher
    return display;
}

// Returns the property's raw bytes, or nullopt when the request fails or the property does not
// exist (type None). `max_items` counts 32-bit units, whatever the property's own format is.
// Callers must check `type` and `format` before reading the bytes.
std::optional<std::vector<unsigned char>> read_property(X11& x, Display* display, Window window, Atom property,
                                                        Atom& type, int& format, unsigned long max_items)
{
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    if (x.get_window_property(display, window, property, 0, static_cast<long>(max_items), False, AnyPropertyType,
                              &type, &format, &count, &rest, &data) != Success ||
        type == None) {
        if (data)
            x.free(data);
        return std::nullopt;
    }
    // Xlib delivers format 32 items as longs, which take 8 bytes each on a 64-bit system. Three
    // items there are 24 bytes, not 12; formats 8 and 16 use their natural size.
    const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    std::vector<unsigned char> bytes(data, data + count * unit);
    x.free(data);
    return bytes;
}

// Latin-1 codes equal the first 256 Unicode code points, so bytes from 0x80 up become two UTF-8
// bytes: 0xE9 gives 0xC3 0xA9.
std::string latin1_to_utf8(const std::vector<unsigned char>& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// Cuts UTF-8 text to `limit` characters.
std::string first_characters(const std::string& text, size_t limit)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) are not counted, so the cut falls before the first byte of
        // a character. With limit 2, "aéb" is cut at index 3, where "b" begins, and "aé" keeps
        // both bytes of its second character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit)
            return text.substr(0, i);
    }
    return text;
}

// Prefers the UTF-8 title in _NET_WM_NAME and falls back to the older WM_NAME, whose type decides
// how it is decoded. The result holds at most 510 characters, the same limit as the Windows
// search, and is empty when no usable title exists.
std::string window_title(X11& x, Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    const Atom utf8 = x.intern_atom(display, "UTF8_STRING", False);
    const unsigned long longs = 520;  // 510 characters of up to four bytes each, in 32-bit units
    if (auto name = read_property(x, display, window, x.intern_atom(display, "_NET_WM_NAME", False), type, format, longs);
        name && type == utf8 && format == 8)
        return first_characters(std::string(name->begin(), name->end()), 510);
    auto name = read_property(x, display, window, XA_WM_NAME, type, format, longs);
    if (!name || format != 8)
        return {};
    if (type == XA_STRING)
        return first_characters(latin1_to_utf8(*name), 510);
    if (type == utf8)
        return first_characters(std::string(name->begin(), name->end()), 510);
    // Other encodings, such as compound text, are left to Xlib to convert. The structure points
    // into `name`, which must stay alive until the call returns.
    XTextProperty property{name->data(), type, format, name->size()};
    char** list = nullptr;
    int count = 0;
    std::string title;
    // Errors are negative, while a positive result counts characters that could not be converted;
    // such a title is still usable. The first string is copied before the list is freed.
    if (x.text_property_to_list(display, &property, &list, &count) >= Success && list && count > 0)
        title = list[0];
    if (list)
        x.free_string_list(list);
    return first_characters(title, 510);
}

std::vector<Window> top_level_windows(X11& x, Display* display, Window root)
{
    // With a window manager the client list names the real windows (their frames have no title).
    Atom type = None;
    int format = 0;
    if (auto clients = read_property(x, display, root, x.intern_atom(display, "_NET_CLIENT_LIST", False), type,
                                     format, 1 << 16);
        clients && type == XA_WINDOW && format == 32) {
        // The items are longs, so the byte count is divided by sizeof(long). An empty client list
        // is returned as it is; the query below serves just the case where the property is missing
        // or has another type.
        std::vector<Window> windows(clients->size() / sizeof(long));
        for (size_t i = 0; i < windows.size(); ++i) {
            long value = 0;
            std::memcpy(&value, clients->data() + i * sizeof(long), sizeof(long));
            windows[i] = static_cast<Window>(value);
        }
        return windows;
    }
    Window root_back = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    // Without a client list the root's direct children are taken as the top-level windows. Xlib
    // allocates the array, so it is copied and then released.
    if (x.query_tree(display, root, &root_back, &parent, &children, &count) && children) {
        windows.assign(children, children + count);
        x.free(children);
    }
    return windows;
}

void activate(X11& x, Display* display, Window root, Window window)
{
    // Mapping restores a minimised window and shows a hidden one; the window manager is asked
    // to raise and focus it, as a pager would.
    x.map_raised(display, window);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.intern_atom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // Marks the request as coming from a pager, which window managers tend to honour more readily
    // than a request from an ordinary application.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    // The message goes to the root window with the substructure masks because the window manager
    // listens there for such requests.
    x.send_event(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    x.set_input_focus(display, window, RevertToParent, CurrentTime);
    // Waits until the server has handled the requests, so errors they cause arrive while the
    // display is still open. False keeps events that are already queued.
    x.sync(display, False);
}

// Starts with one line, so the result is never empty: "" gives one empty line, and "a\r\nb" gives
// "a" and "b". A line break at the end adds an empty last line.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    return lines;
}

// A small modal box of our own: caption, text, one OK button. false when it cannot be drawn.
bool x11_error_box(const std::string& caption, const std::string& text)
{
    X11 x;
    Display* display = open_display(x);
    if (!display)
        return false;
    // Copied into a string because the next setlocale call may overwrite the returned text. The
    // UTF-8 locale has to be set before the font set is created, since Xlib ties a font set to the
    // locale current at that moment.
    const std::string previous_locale = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    char** missing = nullptr;
    int missing_count = 0;
    char* fallback = nullptr;
    XFontSet fonts = x.create_font_set(display, "-*-*-medium-r-normal--14-*-*-*-*-*-*-*,-*-*-*-*-*--*-*-*-*-*-*-iso10646-1,fixed",
                                       &missing, &missing_count, &fallback);
    // Some character sets may lack a font even when creation succeeds, so this list is freed in
    // both cases. Success is judged by `fonts` alone.
    if (missing)
        x.free_string_list(missing);
    if (!fonts) {
        std::setlocale(LC_CTYPE, previous_locale.c_str());
        x.close_display(display);
        return false;
    }
    const std::vector<std::string> lines = split_lines(text);
    const int line_height = 18, margin = 16, button_w = 80, button_h = 26;
    int width = 320;
    // The widest line plus a margin on both sides sets the width, kept between 320 and 1000
    // pixels: a line of 400 pixels gives 400 + 2 * 16 = 432.
    for (const std::string& line : lines)
        width = std::max(width, x.text_escapement(fonts, line.data(), static_cast<int>(line.size())) + 2 * margin);
    width = std::min(width, 1000);
    // Three margins separate the top edge, the text, the button and the bottom edge. Three lines
    // give 48 + 54 + 26 = 128 pixels.
    const int height = std::min(700, margin * 3 + line_height * static_cast<int>(lines.size()) + button_h);
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Window window = x.create_simple_window(display, root, 0, 0, static_cast<unsigned>(width),
                                                 static_cast<unsigned>(height), 1, BlackPixel(display, screen),
                                                 WhitePixel(display, screen));
    // The plain name serves window managers that do not read _NET_WM_NAME; the property set next
    // carries the real caption as UTF-8.
    x.store_name(display, window, "Error");
    x.change_property(display, window, x.intern_atom(display, "_NET_WM_NAME", False),
                      x.intern_atom(display, "UTF8_STRING", False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
    // With this protocol set, the window's close button arrives as a ClientMessage that the loop
    // can handle. Without it the window manager would typically cut the X connection, which ends
    // the process.
    Atom close = x.intern_atom(display, "WM_DELETE_WINDOW", False);
    x.set_wm_protocols(display, window, &close, 1);
    x.select_input(display, window, ExposureMask | KeyPressMask | ButtonPressMask);
    x.map_window(display, window);
    // The button is centred at the bottom. For a box of 320 by 128 pixels it starts at x = 120 and
    // y = 86, and the ButtonPress test below uses the same rectangle.
    const int button_x = (width - button_w) / 2, button_y = height - margin - button_h;
    GC gc = DefaultGC(display, screen);
    // Blocks until the user closes the box. The server does not keep the window's contents, so
    // text and button are drawn again on every Expose event.
    for (bool open = true; open;) {
        XEvent event;
        x.next_event(display, &event);
        switch (event.type) {
        case Expose: {
            // The y position is the text baseline, not the top of the line: the first line sits at
            // 16 + 18 - 4 = 30 and each following one 18 pixels lower.
            int y = margin + line_height - 4;
            for (const std::string& line : lines) {
                x.draw_string(display, window, fonts, gc, margin, y, line.data(), static_cast<int>(line.size()));
                y += line_height;
            }
            x.draw_rectangle(display, window, gc, button_x, button_y, button_w, button_h);
            x.draw_string(display, window, fonts, gc, button_x + 30, button_y + 18, "OK", 2);
            break;
        }
        case KeyPress: {
            const KeySym key = x.lookup_keysym(&event.xkey, 0);
            open = !(key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space);
            break;
        }
        case ButtonPress:
            open = !(event.xbutton.x >= button_x && event.xbutton.x <= button_x + button_w &&
                     event.xbutton.y >= button_y && event.xbutton.y <= button_y + button_h);
            break;
        case ClientMessage:
            open = static_cast<Atom>(event.xclient.data.l[0]) != close;
            break;
        default:
            break;
        }
    }
    x.destroy_window(display, window);
    x.free_font_set(display, fonts);
    x.close_display(display);
    std::setlocale(LC_CTYPE, previous_locale.c_str());
    return true;
}

}  // namespace

void reopen_closed_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        // Just EBADF means the descriptor is closed; any other outcome leaves it alone. A closed
        // slot must be filled, or the next file opened would take the number and receive output
        // meant for the stream.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // open returns the lowest free number, which is normally `fd` itself, and then nothing
        // more is needed. Otherwise the descriptor is moved to `fd` and the spare one closed.
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

std::optional<std::string> raw_command_line(int argc, char** argv)
{
    // Rebuilt from the kernel's copy, which is what the process was started with.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!raw.empty()) {
        // The kernel ends each argument with a NUL. Dropping the last one avoids a trailing space:
        // "app\0a b\0" becomes "app a b", so the boundaries between arguments cannot be recovered
        // from this text.
        if (raw.back() == '\0')
            raw.pop_back();
        for (char& c : raw)
            if (c == '\0')
                c = ' ';
        return raw;
    }
    // Used when /proc gives nothing; the arguments are joined with single spaces to match the form
    // above.
    if (argc <= 0 || !argv)
        return std::nullopt;
    std::string line;
    for (int i = 0; i < argc && argv[i]; ++i)
        line += (i ? " " : "") + std::string(argv[i]);
    return line;
}

// Stops at a null entry even if `argc` is larger. An `argc` of zero gives an empty vector, whereas
// a negative count or a null `argv` gives nullopt.
std::optional<std::vector<std::string>> argument_vector(int argc, char** argv)
{
    if (argc < 0 || !argv)
        return std::nullopt;
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv[i]; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

std::string own_executable_path()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminator and cuts long paths silently, so a completely filled buffer is
    // treated as a failure instead of returning a path that may be incomplete.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer))
        return {};
    return std::string(buffer, static_cast<size_t>(n));
}

char path_separator() { return '/'; }
char path_list_separator() { return ':'; }
std::filesystem::path to_path(const std::string& utf8) { return std::filesystem::path(utf8); }
std::string from_path(const std::filesystem::path& path) { return path.string(); }

// Normalises the text without resolving symbolic links: "/a/b/../c/" becomes "/a/c". Case is kept,
// and the root "/" keeps its slash.
std::string path_key(const std::string& path)
{
    std::string key = std::filesystem::path(path).lexically_normal().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

std::optional<std::string> get_env(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

void set_env(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

bool set_current_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

std::string current_directory()
{
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

// Libraries are found through RUNPATH and the module host; there are no DLL directories here.
bool set_dll_directory(const std::string&) { return false; }
bool add_dll_directory(const std::string&) { return false; }

bool acquire_single_instance(const std::string& name)
{
    // The lock lives where the logon's runtime files live, else in the configuration folder.
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/' && is_directory(runtime)) {
        folder = runtime;
    } else {
        const std::string home = home_folder();
        // With no place for a lock file the check cannot be made, and true lets the launcher
        // start. A failed open below is answered the same way.
        if (home.empty())
            return true;
        folder = home + "/.config/rer-uduru";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        chmod(folder.c_str(), 0700);
    }
    std::string file_name = name;
    // A name such as "Local\app" becomes "app", giving the file "app.lock".
    if (const auto slash = file_name.rfind('\\'); slash != std::string::npos)
        file_name = file_name.substr(slash + 1);  // the namespace prefix is the folder itself
    const std::string path = folder + "/" + file_name + ".lock";
    // O_NOFOLLOW refuses a symbolic link in place of the lock file. O_CLOEXEC keeps the descriptor
    // out of programs started later, which could otherwise hold the lock after the launcher has
    // ended.
    g_instance_fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (g_instance_fd < 0)
        return true;
    // The lock belongs to the open descriptor, so the kernel drops it when the process ends, even
    // after a crash. A leftover lock file therefore does not block the next start.
    if (flock(g_instance_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    // errno is read before release_single_instance, whose close call may change it. EWOULDBLOCK
    // means another instance holds the lock; any other failure counts as free.
    const bool held_elsewhere = errno == EWOULDBLOCK;
    if (!held_elsewhere)
        release_single_instance();
    return !held_elsewhere;
}

void release_single_instance()
{
    if (g_instance_fd >= 0)
        close(g_instance_fd);
    g_instance_fd = -1;
}

bool raise_window_titled(const std::string& title_part)
{
    X11 x;
    Display* display = open_display(x);
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    bool found = false;
    for (Window window : top_level_windows(x, display, root)) {
        const std::string title = window_title(x, display, window);
        // Untitled windows are skipped first, because an empty `title_part` would otherwise match
        // them. The search ends at the first match.
        if (title.empty() || title.find(title_part) == std::string::npos)
            continue;
        activate(x, display, root, window);
        found = true;
        break;
    }
    x.close_display(display);
    return found;
}

void show_error_box(const std::string& caption, const std::string& text)
{
    // Always on the error stream too: it is all there is without a display.
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    // Flushed before the box opens, because the box blocks until the user closes it.
    std::fflush(stderr);
    x11_error_box(caption, text);
}

std::string module_suffix() { return ".so"; }

void* load_library(const std::string& path, std::string& error)
{
    // RTLD_NOW resolves function symbols at once, so a missing one is reported here instead of
    // ending the process at its first call. RTLD_LOCAL keeps the module's symbols from satisfying
    // those of modules loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = dlerror();
        error = message ? message : path + ": dlopen failed";
    }
    return handle;
}

// Loads a needed library by its bare name ahead of the module, so the loader can reuse it when the
// module asks for the same name. The result is ignored: if this fails, the module's own load
// reports the problem.
void preload_system_library(const std::string& library, const std::string& module_folder)
{
    // LD_LIBRARY_PATH is searched before a RUNPATH: with it set, the lookup stays the loader's alone.
    const char* library_path = std::getenv("LD_LIBRARY_PATH");
    if ((library_path && *library_path) || library.empty() || library.find('/') != std::string::npos)
        return;
    // A copy beside the module is the module's own choice (its RUNPATH) or none at all (without one):
    // either way the module's load decides, as before.
    if (!module_folder.empty() && ::access((module_folder + "/" + library).c_str(), F_OK) == 0)
        return;
    // Kept loaded for the whole process, as the module that needs it is.
    (void)dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
}

void* own_symbol(void* handle, const char* name)
{
    void* symbol = dlsym(handle, name);
    if (!symbol)
        return nullptr;
    // dlsym also searches the module's dependencies; only the module's own entry counts.
    link_map* own = nullptr;
    link_map* found = nullptr;
    Dl_info info{};
    // Both calls yield the loader's record of a library: `own` for the handle, `found` for the
    // library that contains the symbol. Different records mean the name came from a dependency,
    // and the answer is then null.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        !dladdr1(symbol, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) || own != found)
        return nullptr;
    return symbol;
}

// Creates a file that exists in memory alone, for load to open through its descriptor. A
// constructor cannot return a failure, so the reason is kept in m_error.
MemoryImage::MemoryImage(const std::string& name)
{
    m_fd = memfd_create(name.c_str(), MFD_CLOEXEC);
    if (m_fd < 0)
        m_error = name + ": memfd_create: " + std::strerror(errno);
}

MemoryImage::~MemoryImage()
{
    // A loaded image keeps its descriptor: the loader knows the module by /proc/self/fd/N, and
    // a reused number must never name a different module.
    if (m_fd >= 0 && !m_loaded)
        close(m_fd);
}

bool MemoryImage::write(const char* data, size_t size)
{
    // One call may write fewer bytes than asked, so the loop moves on by the count written. An
    // interrupted call is repeated, and a size of zero succeeds without any call.
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = std::string("memfd write: ") + std::strerror(errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool MemoryImage::read_at(unsigned long long offset, void* buffer, size_t size) const
{
    // pread leaves the file position unchanged, so reading back does not disturb later writes. A
    // short read, as at the end of the data, counts as failure.
    return pread(m_fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

void* MemoryImage::load(std::string& error)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, m_fd).ptr;
    // dlopen needs a path, and this one leads to the memory file: descriptor 7 gives
    // "/proc/self/fd/7". The image must be written completely before this point.
    const std::string path = "/proc/self/fd/" + std::string(digits, end);
    void* handle = load_library(path, error);
    if (handle)
        m_loaded = true;
    else
        m_error = error;
    return handle;
}

#endif

}  // namespace vev::seam
