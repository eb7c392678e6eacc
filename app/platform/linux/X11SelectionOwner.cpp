/*
 * Finds the process behind PRIMARY by climbing from the owner window towards the root until a
 * window states a process ID, and only then asks who created the owner window. No display, no
 * owner and no result all give an empty answer.
 */
#include "app/platform/linux/X11SelectionOwner.h"

// Xlib after everything else: its macros (Bool, Status, None) clash with Qt's headers.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

namespace glimmet {

namespace {

int selectionOwnerIgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

std::optional<std::int32_t> X11SelectionOwner::primaryOwnerPID() {
    ::Display* dpy = connection_.handle();
    if (!dpy) {
        return std::nullopt;
    }
    const Window owner = XGetSelectionOwner(dpy, XA_PRIMARY);
    if (owner == 0) {
        return std::nullopt;
    }
    // The owner may go away meanwhile: its errors are no fault of ours.
    const auto previous = XSetErrorHandler(selectionOwnerIgnoreErrors);
    std::optional<std::int32_t> pid;
    Window window = owner;
    // Asks at most eight windows, the owner included, which bounds the round trips when windows
    // are deeply nested.
    for (int depth = 0; window != 0 && depth < 8 && !pid; ++depth) {
        const std::vector<unsigned long> values =
            connection_.cardinals(window, "_NET_WM_PID", XA_CARDINAL, 1);
        if (values.size() == 1 && values.front() > 0) {
            pid = static_cast<std::int32_t>(values.front());
            break;
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (XQueryTree(dpy, window, &root, &parent, &children, &childCount) == 0) {
            break;
        }
        if (children) {
            XFree(children);
        }
        window = parent == root ? 0 : parent;
    }
    if (!pid) {
        if (const std::int32_t creator = connection_.creatorPID(owner); creator > 0) {
            pid = creator;
        }
    }
    // Errors arrive later than the requests that caused them, so the sync brings them in while the
    // ignoring handler is still set. Xlib has one handler for the whole process: a return between
    // setting and restoring it would leave errors ignored everywhere.
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return pid;
}

bool X11SelectionOwner::clipboardManagerRuns() {
    ::Display* dpy = connection_.handle();
    return dpy && XGetSelectionOwner(dpy, static_cast<Atom>(connection_.atom("CLIPBOARD_MANAGER"))) != 0;
}

}  // namespace glimmet
