#include "app/platform/linux/X11PointerWindow.h"

// Xlib after everything else: its macros (Bool, Status, None) clash with Qt's headers.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

namespace glimmet {

namespace {

int pointerWindowIgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

std::optional<std::string> X11PointerWindow::identity() {
    ::Display* dpy = connection_.handle();
    if (dpy == nullptr) {
        return std::nullopt;
    }
    // The window may go away meanwhile: its errors are no fault of ours.
    const auto previous = XSetErrorHandler(pointerWindowIgnoreErrors);
    Window root = 0;
    Window top = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &top, &rootX, &rootY, &x, &y, &mask);
    // A managed window sits in the window manager's frame: its client is the first window down the
    // pointer's path that carries WM_STATE.
    const unsigned long wmState = connection_.atom("WM_STATE");
    Window client = top;
    Window current = top;
    for (int depth = 0; current != 0 && depth < 4; ++depth) {
        if (!connection_.cardinals(current, "WM_STATE", wmState, 1).empty()) {
            client = current;
            break;
        }
        Window child = 0;
        int childX = 0;
        int childY = 0;
        if (XTranslateCoordinates(dpy, DefaultRootWindow(dpy), current, rootX, rootY, &childX, &childY,
                                  &child) == 0) {
            break;
        }
        current = child;
    }
    std::optional<std::string> found;
    if (client != 0) {
        const auto pids = connection_.cardinals(client, "_NET_WM_PID", XA_CARDINAL, 1);
        const std::int64_t pid = !pids.empty() && pids.front() > 0 ? static_cast<std::int64_t>(pids.front())
                                                                   : connection_.creatorPID(client);
        found = ApplicationIdentity::identify(connection_.windowClues(client, pid));
    }
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return found;
}

}  // namespace glimmet
