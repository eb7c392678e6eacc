/*
 * Reads the window manager's client windows over X11 and turns them into window descriptions and
 * applications. windowList takes the stacking order, has the facts of those windows read together,
 * drops what is not shown and passes the rest through describe, which finds the process and works
 * out the application's identity. application makes a RunningApplication from such a client.
 * Nothing is kept here between calls: the connection and the facts reader are the caller's.
 */
#include "app/platform/linux/EwmhClients.h"

#include <algorithm>
#include <utility>

#include "app/platform/ApplicationIdentity.h"
#include "core/support/TextFile.h"

// Xlib after everything else: its macros (Bool, Status, None) clash with Qt's headers.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

namespace glimmet {

namespace {

// A window can be destroyed while it is being asked about, and Xlib's default handler ends the
// whole program on the resulting error. This one drops it.
int ewmhClientsIgnoreErrors(::Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

std::string EwmhClients::processName(std::int32_t pid) {
    auto name = TextFile::read("/proc/" + std::to_string(pid) + "/comm").value_or("");
    // The kernel ends comm with a newline, which would otherwise become part of the name.
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) {
        name.pop_back();
    }
    return name;
}

EwmhClient EwmhClients::describe(const X11Connection& display, unsigned long window,
                                 const X11WindowFacts::Facts& facts) {
    EwmhClient client;
    client.window = window;
    client.pid = facts.pids.empty() ? 0 : static_cast<std::int32_t>(facts.pids.front());
    if (client.pid <= 0) {
        // Java's toolkit and older X programs name no process; the server still knows its client.
        client.pid = display.creatorPID(window);
    }
    ApplicationIdentity::WindowClues clues;
    clues.gtkApplicationID = facts.gtkApplicationID;
    clues.kdeDesktopFile = facts.kdeDesktopFile;
    clues.flatpakID = X11Connection::flatpakID(client.pid);
    clues.wmClass = facts.wmClass;
    clues.wmInstance = facts.wmInstance;
    if (auto name = processName(client.pid); !name.empty()) {
        clues.processName = std::move(name);
    }
    client.className = clues.wmClass.value_or("");
    client.identity = ApplicationIdentity::identify(clues);
    return client;
}

RunningApplication EwmhClients::application(const EwmhClient& client) {
    RunningApplication app;
    app.pid = client.pid;
    app.bundleID = client.identity;
    // The window class is preferred as the name; /proc is read only when there is none, and with
    // neither localizedName keeps its default.
    if (!client.className.empty()) {
        app.localizedName = client.className;
    } else if (auto name = processName(client.pid); !name.empty()) {
        app.localizedName = name;
    }
    return app;
}

std::optional<std::vector<WindowDescription>> EwmhClients::windowList(const X11Connection& display,
                                                                      X11WindowFacts& facts,
                                                                      double devicePixelRatio) {
    if (!display.isOpen()) {
        return std::nullopt;
    }
    ::Display* dpy = display.handle();
    const Window root = DefaultRootWindow(dpy);
    const auto stacking = display.cardinals(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    // A missing list gives nullopt, so the caller can tell it from a list whose windows are all
    // hidden, which gives an empty vector.
    if (stacking.empty()) {
        return std::nullopt;
    }
    const Atom typeDock = display.atom("_NET_WM_WINDOW_TYPE_DOCK");
    const Atom typeDesktop = display.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const Atom stateAbove = display.atom("_NET_WM_STATE_ABOVE");
    const Atom stateHidden = display.atom("_NET_WM_STATE_HIDDEN");
    // The property lists windows from bottom to top, so it is reversed. allFacts is indexed in
    // step with this vector.
    const std::vector<unsigned long> frontFirst(stacking.rbegin(), stacking.rend());
    const auto allFacts = facts.read(frontFirst, true);
    const auto previous = XSetErrorHandler(ewmhClientsIgnoreErrors);
    std::vector<WindowDescription> windows;
    for (std::size_t i = 0; i < frontFirst.size(); ++i) {
        const Window window = frontFirst[i];
        if (!allFacts[i] || !allFacts[i]->viewable) {
            continue;
        }
        const auto& windowFacts = *allFacts[i];
        const auto& states = windowFacts.states;
        if (std::find(states.begin(), states.end(), stateHidden) != states.end()) {
            continue;
        }
        const auto client = describe(display, window, windowFacts);
        WindowDescription description;
        description.ownerPID = client.pid;
        description.ownerName = client.className;
        description.identity = client.identity;
        description.number = static_cast<std::int64_t>(window);
        const auto& types = windowFacts.types;
        if (std::find(types.begin(), types.end(), typeDock) != types.end()) {
            description.ownerName = "Dock";
        } else if (std::find(types.begin(), types.end(), typeDesktop) != types.end()) {
            description.ownerName = "Window Server";
        }
        description.layer = std::find(states.begin(), states.end(), stateAbove) != states.end() ? 3 : 0;
        if (!windowFacts.opacity.empty()) {
            // Opacity is a 32-bit fraction of 4294967295: 2147483648 gives about 0.5. Without the
            // property alpha keeps its default.
            description.alpha = static_cast<double>(windowFacts.opacity.front()) / 4294967295.0;
        }
        const auto& extents = windowFacts.frameExtents;
        const double left = extents.size() == 4 ? static_cast<double>(extents[0]) : 0;
        const double right = extents.size() == 4 ? static_cast<double>(extents[1]) : 0;
        const double top = extents.size() == 4 ? static_cast<double>(extents[2]) : 0;
        const double bottom = extents.size() == 4 ? static_cast<double>(extents[3]) : 0;
        // The frame is added around the client area before scaling. With rootX 100, width 800,
        // left and right 10 and a ratio of 2, x is 45 and the width 410.
        description.bounds = AtSpiRect{(windowFacts.rootX - left) / devicePixelRatio,
                                       (windowFacts.rootY - top) / devicePixelRatio,
                                       (windowFacts.width + left + right) / devicePixelRatio,
                                       (windowFacts.height + top + bottom) / devicePixelRatio};
        windows.push_back(std::move(description));
    }
    // Errors arrive later than the requests that cause them, so XSync waits for the server first;
    // restoring the previous handler earlier could hand it a late error.
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return windows;
}

}  // namespace glimmet
