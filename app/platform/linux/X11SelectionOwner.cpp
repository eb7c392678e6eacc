#include "app/platform/linux/X11SelectionOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace glimmet {

namespace {

int selectionOwnerIgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

struct X11SelectionOwner::Connection {
    ::Display* display = nullptr;
    ~Connection() {
        if (display) {
            XCloseDisplay(display);
        }
    }
};

X11SelectionOwner::X11SelectionOwner() : connection_(std::make_unique<Connection>()) {
    connection_->display = XOpenDisplay(nullptr);
}

X11SelectionOwner::~X11SelectionOwner() = default;

std::optional<std::int32_t> X11SelectionOwner::primaryOwnerPID() {
    ::Display* dpy = connection_->display;
    if (!dpy) {
        return std::nullopt;
    }
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    Window window = XGetSelectionOwner(dpy, XA_PRIMARY);
    const auto previous = XSetErrorHandler(selectionOwnerIgnoreErrors);
    std::optional<std::int32_t> pid;
    for (int depth = 0; window != 0 && depth < 8 && !pid; ++depth) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            if (type == XA_CARDINAL && format == 32 && count == 1) {
                const auto value = *reinterpret_cast<unsigned long*>(data);
                if (value > 0) {
                    pid = static_cast<std::int32_t>(value);
                }
            }
            XFree(data);
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (pid || XQueryTree(dpy, window, &root, &parent, &children, &childCount) == 0) {
            break;
        }
        if (children) {
            XFree(children);
        }
        window = parent == root ? 0 : parent;
    }
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return pid;
}

}  // namespace glimmet
