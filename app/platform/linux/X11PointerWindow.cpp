#include "app/platform/linux/X11PointerWindow.h"

#include <QSocketNotifier>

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

X11PointerWindow::X11PointerWindow() {
    ::Display* dpy = connection_.handle();
    if (dpy == nullptr) {
        return;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XFlush(dpy);
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readNotices(); });
}

X11PointerWindow::~X11PointerWindow() = default;

void X11PointerWindow::readNotices() {
    ::Display* dpy = connection_.handle();
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        // A move, a resize or a change of the stacking order leaves every window's application as
        // it was.
        if (event.type != ConfigureNotify && event.type != GravityNotify && event.type != CirculateNotify) {
            known_.clear();
            ++changes_;
        }
    }
}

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
    // Which window inside it, too: a window manager's frame holds one client, but a virtual root
    // holds them all.
    Window inner = 0;
    if (top != 0) {
        XQueryPointer(dpy, top, &root, &inner, &rootX, &rootY, &x, &y, &mask);
    }
    // Each reply comes after every notice the server sent before it.
    readNotices();
    const auto key = std::pair(top, inner);
    std::optional<std::string> found;
    if (const auto known = known_.find(key); known != known_.end()) {
        found = known->second;
    } else {
        const auto changesBefore = changes_;
        found = describe(top, rootX, rootY);
        XSync(dpy, False);
        readNotices();
        // What a window that went away meanwhile gave is not kept.
        if (top != 0 && changes_ == changesBefore) {
            known_.emplace(key, found);
        }
    }
    XSetErrorHandler(previous);
    return found;
}

std::optional<std::string> X11PointerWindow::describe(unsigned long top, int rootX, int rootY) {
    ::Display* dpy = connection_.handle();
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
    return found;
}

}  // namespace glimmet
