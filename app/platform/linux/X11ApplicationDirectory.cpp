#include "app/platform/linux/X11ApplicationDirectory.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/platform/ApplicationIdentity.h"
#include "app/platform/linux/XdgApplicationCatalogue.h"
#include "core/support/Utf8.h"

// Xlib after everything else: its macros (Bool, Status, None) clash with Qt's headers.
// clang-format off
#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace glimmet {
namespace {

constexpr std::uintmax_t largestDesktopFile = 1024 * 1024;
// 256 × 256 pixels and a few smaller sizes.
constexpr long largestIconProperty = 300'000;

int directoryIgnoreErrors(::Display*, XErrorEvent*) {
    return 0;
}

std::vector<unsigned long> directoryCardinals(::Display* display, Window window, const char* name, Atom type,
                                              long length = 4096) {
    std::vector<unsigned long> values;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, length, False, type,
                           &actual, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const auto* items = reinterpret_cast<unsigned long*>(data);
            values.assign(items, items + count);
        }
        XFree(data);
    }
    return values;
}

std::optional<std::string> directoryText(::Display* display, Window window, const char* name) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> value;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                           AnyPropertyType, &actual, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 8 && count > 0) {
            value = std::string(reinterpret_cast<char*>(data), count);
        }
        XFree(data);
    }
    return value;
}

std::string directoryReadFile(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

}  // namespace

struct X11ApplicationDirectory::Connection {
    ::Display* handle = nullptr;
    ~Connection() {
        if (handle != nullptr) {
            XCloseDisplay(handle);
        }
    }
};

X11ApplicationDirectory::X11ApplicationDirectory() : connection_(std::make_unique<Connection>()) {
    connection_->handle = XOpenDisplay(nullptr);
}

X11ApplicationDirectory::~X11ApplicationDirectory() = default;

std::optional<ApplicationIcon> X11ApplicationDirectory::pickIcon(const std::vector<unsigned long>& values,
                                                                 int size) {
    std::optional<ApplicationIcon> best;
    std::size_t at = 0;
    while (at + 2 <= values.size()) {
        const unsigned long width = values[at];
        const unsigned long height = values[at + 1];
        if (width == 0 || height == 0 || width > 1024 || height > 1024 ||
            values.size() - at - 2 < width * height) {
            break;
        }
        const auto score = [size](int w) { return w >= size ? w - size : 4 * (size - w); };
        if (!best || score(static_cast<int>(width)) < score(best->width)) {
            ApplicationIcon icon{
                .width = static_cast<int>(width), .height = static_cast<int>(height), .argb = {}};
            icon.argb.reserve(width * height);
            for (std::size_t i = 0; i < width * height; ++i) {
                icon.argb.push_back(static_cast<std::uint32_t>(values[at + 2 + i] & 0xffffffffUL));
            }
            best = std::move(icon);
        }
        at += 2 + width * height;
    }
    return best;
}

std::vector<ApplicationDirectory::RunningApp> X11ApplicationDirectory::runningApplications() {
    ::Display* display = connection_->handle;
    if (display == nullptr) {
        return {};
    }
    const Window root = DefaultRootWindow(display);
    const auto clients = directoryCardinals(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
    const Atom normal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    const Atom skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const auto previous = XSetErrorHandler(directoryIgnoreErrors);
    std::vector<RunningApp> apps;
    const auto ownPID = static_cast<unsigned long>(getpid());
    for (const auto window : clients) {
        const auto types = directoryCardinals(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        Window transientFor = 0;
        const bool transient = XGetTransientForHint(display, window, &transientFor) != 0 && transientFor != 0;
        // Without a type, a window is normal unless it belongs to another (a dialog).
        if (types.empty() ? transient : types.front() != normal) {
            continue;
        }
        const auto states = directoryCardinals(display, window, "_NET_WM_STATE", XA_ATOM);
        if (std::ranges::find(states, skipTaskbar) != states.end()) {
            continue;
        }
        const auto pids = directoryCardinals(display, window, "_NET_WM_PID", XA_CARDINAL);
        if (!pids.empty() && pids.front() == ownPID) {
            continue;
        }
        ApplicationIdentity::WindowClues clues;
        clues.gtkApplicationID = directoryText(display, window, "_GTK_APPLICATION_ID");
        clues.kdeDesktopFile = directoryText(display, window, "_KDE_NET_WM_DESKTOP_FILE");
        if (!pids.empty()) {
            const auto info =
                directoryReadFile("/proc/" + std::to_string(pids.front()) + "/root/.flatpak-info");
            if (const auto name = info.find("\nname="); name != std::string::npos) {
                const auto start = name + 6;
                clues.flatpakID = info.substr(start, info.find('\n', start) - start);
            }
        }
        std::optional<std::string> className;
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint) != 0) {
            if (hint.res_class != nullptr) {
                className = std::string(hint.res_class);
                XFree(hint.res_class);
            }
            if (hint.res_name != nullptr) {
                XFree(hint.res_name);
            }
        }
        clues.wmClass = className;
        auto identity = ApplicationIdentity::identify(clues);
        if (!identity) {
            continue;
        }
        RunningApp app{.identity = std::move(*identity), .name = className, .icon = std::nullopt};
        app.icon = pickIcon(
            directoryCardinals(display, window, "_NET_WM_ICON", XA_CARDINAL, largestIconProperty), 64);
        apps.push_back(std::move(app));
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return apps;
}

std::optional<std::string> X11ApplicationDirectory::identityOfDesktopFile(std::string_view contents,
                                                                          const std::string& id) {
    const auto entry = XdgApplicationCatalogue::parse(contents, id);
    if (!entry) {
        return std::nullopt;
    }
    if (entry->startupWMClass) {
        return ApplicationIdentity::wellKnown(*entry->startupWMClass);
    }
    if (entry->id.find('.') != std::string::npos || !entry->executable) {
        return ApplicationIdentity::wellKnown(entry->id);
    }
    return ApplicationIdentity::wellKnown(*entry->executable);
}

std::optional<std::string> X11ApplicationDirectory::identityOfApplicationFile(
    const std::filesystem::path& file) {
    std::error_code error;
    if (file.extension() != ".desktop" || !std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) > largestDesktopFile || error) {
        return std::nullopt;
    }
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream contents;
    contents << in.rdbuf();
    return identityOfDesktopFile(contents.str(), file.stem().string());
}

}  // namespace glimmet
