/*
 * Turns the window manager's client list into running applications, and desktop files into
 * identities. For the first, each window passes a series of filters, then its clues go to the
 * identity rules and its icon property to the icon picker; a window that fails a step is dropped
 * without ending the scan. For the second, a file is checked on disk, read and parsed, and one of
 * its fields is chosen as the name to look up. Both end in the same identity rules.
 */
#include "app/platform/linux/X11ApplicationDirectory.h"

#include <algorithm>

#include "app/platform/ApplicationIdentity.h"
#include "app/platform/linux/XdgApplicationCatalogue.h"
#include "core/support/TextFile.h"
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

// Xlib's default handler ends the process on a protocol error, and a listed window can be
// destroyed before it is queried.
int directoryIgnoreErrors(::Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

X11ApplicationDirectory::X11ApplicationDirectory() = default;

X11ApplicationDirectory::~X11ApplicationDirectory() = default;

std::optional<ApplicationIcon> X11ApplicationDirectory::pickIcon(const std::vector<unsigned long>& values,
                                                                 int size) {
    std::optional<ApplicationIcon> best;
    std::size_t at = 0;
    while (at + 2 <= values.size()) {
        const unsigned long width = values[at];
        const unsigned long height = values[at + 1];
        // The limits keep the product below from overflowing, and the loop condition keeps the
        // subtraction from wrapping. A malformed or cut-off image ends the walk, since the next
        // header can't be located, but the best image so far is kept.
        if (width == 0 || height == 0 || width > 1024 || height > 1024 ||
            values.size() - at - 2 < width * height) {
            break;
        }
        // Lower is better, by width alone; a missing pixel costs four times a spare one. For size
        // 64, a width of 128 scores 64, 48 also scores 64 and 32 scores 128; on a tie the earlier
        // image stays.
        const auto score = [size](int w) { return w >= size ? w - size : 4 * (size - w); };
        if (!best || score(static_cast<int>(width)) < score(best->width)) {
            ApplicationIcon icon{
                .width = static_cast<int>(width), .height = static_cast<int>(height), .argb = {}};
            icon.argb.reserve(width * height);
            for (std::size_t i = 0; i < width * height; ++i) {
                // Xlib hands over 32-bit property items as longs, so only the low 32 bits are
                // pixel data.
                icon.argb.push_back(static_cast<std::uint32_t>(values[at + 2 + i] & 0xffffffffUL));
            }
            best = std::move(icon);
        }
        at += 2 + width * height;
    }
    return best;
}

std::vector<ApplicationDirectory::RunningApp> X11ApplicationDirectory::runningApplications() {
    if (!connection_.isOpen()) {
        return {};
    }
    ::Display* display = connection_.handle();
    const Window root = DefaultRootWindow(display);
    const auto clients = connection_.cardinals(root, "_NET_CLIENT_LIST", XA_WINDOW);
    const Atom normal = connection_.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const Atom skipTaskbar = connection_.atom("_NET_WM_STATE_SKIP_TASKBAR");
    // The handler is shared by the whole process, so it must be put back before returning.
    const auto previous = XSetErrorHandler(directoryIgnoreErrors);
    std::vector<RunningApp> apps;
    const auto ownPID = static_cast<unsigned long>(getpid());
    for (const auto window : clients) {
        const auto types = connection_.cardinals(window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        Window transientFor = 0;
        const bool transient = XGetTransientForHint(display, window, &transientFor) != 0 && transientFor != 0;
        // Without a type, a window is normal unless it belongs to another (a dialog).
        if (types.empty() ? transient : types.front() != normal) {
            continue;
        }
        const auto states = connection_.cardinals(window, "_NET_WM_STATE", XA_ATOM);
        if (std::ranges::find(states, skipTaskbar) != states.end()) {
            continue;
        }
        const auto pids = connection_.cardinals(window, "_NET_WM_PID", XA_CARDINAL);
        // A window that states no process id can't be recognised as our own and stays in.
        if (!pids.empty() && pids.front() == ownPID) {
            continue;
        }
        const ApplicationIdentity::WindowClues clues =
            connection_.windowClues(window, pids.empty() ? 0 : static_cast<std::int64_t>(pids.front()));
        const std::optional<std::string> className = clues.wmClass;
        auto identity = ApplicationIdentity::identify(clues);
        if (!identity) {
            continue;
        }
        RunningApp app{.identity = std::move(*identity), .name = className, .icon = std::nullopt};
        app.icon =
            pickIcon(connection_.cardinals(window, "_NET_WM_ICON", XA_CARDINAL, largestIconProperty), 64);
        // One entry per window: an application with two windows appears twice.
        apps.push_back(std::move(app));
    }
    // Errors arrive asynchronously; the round trip brings in those still due while they are
    // ignored.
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
    // For example, "org.example.Editor" is used as it is, while "editor" gives way to its
    // executable if there is one.
    if (entry->id.find('.') != std::string::npos || !entry->executable) {
        return ApplicationIdentity::wellKnown(entry->id);
    }
    return ApplicationIdentity::wellKnown(*entry->executable);
}

std::optional<std::string> X11ApplicationDirectory::identityOfApplicationFile(
    const std::filesystem::path& file) {
    std::error_code error;
    // The error-code overloads don't throw: a failed size query yields the largest value, which is
    // also rejected.
    if (file.extension() != ".desktop" || !std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) > largestDesktopFile || error) {
        return std::nullopt;
    }
    const auto contents = TextFile::read(file);
    if (!contents) {
        return std::nullopt;
    }
    return identityOfDesktopFile(*contents, file.stem().string());
}

}  // namespace glimmet
