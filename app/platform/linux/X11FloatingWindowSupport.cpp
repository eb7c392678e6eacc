#include "app/platform/linux/X11FloatingWindowSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <vector>

namespace glimmet {

X11FloatingWindowSupport::X11FloatingWindowSupport() : display_(XOpenDisplay(nullptr)) {}

X11FloatingWindowSupport::~X11FloatingWindowSupport() {
    if (display_ != nullptr) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

void X11FloatingWindowSupport::prepareFloatingWindow(std::uint64_t nativeWindowId) {
    auto* const display = static_cast<Display*>(display_);
    if (display == nullptr || nativeWindowId == 0) {
        return;
    }
    const ::Window window = static_cast<::Window>(nativeWindowId);
    const long allDesktops = 0xFFFFFFFF;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    const std::array<Atom, 3> wanted{XInternAtom(display, "_NET_WM_STATE_STICKY", False),
                                     XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                                     XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    // Merged with what is there: the toolkit keeps its own states (above) in the same property,
    // and merges ours when it maps the window.
    const Atom stateAtom = XInternAtom(display, "_NET_WM_STATE", False);
    std::vector<Atom> states;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, stateAtom, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
        if (type == XA_ATOM && format == 32) {
            const auto* const atoms = reinterpret_cast<const Atom*>(data);
            states.assign(atoms, atoms + count);
        }
        XFree(data);
    }
    for (const Atom atom : wanted) {
        if (std::ranges::find(states, atom) == states.end()) {
            states.push_back(atom);
        }
    }
    XChangeProperty(display, window, stateAtom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    // Done before the toolkit, on its own connection, reads the property to map the window.
    XSync(display, False);
}

namespace {

// The server's time now: a property append of no bytes on the window comes back with it.
Time x11ServerTime(Display* display, ::Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XSelectInput(display, window, attributes.your_event_mask | PropertyChangeMask);
    const Atom stamp = XInternAtom(display, "_GLIMMET_TIMESTAMP", False);
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event{};
    XWindowEvent(display, window, PropertyChangeMask, &event);
    XSelectInput(display, window, attributes.your_event_mask);
    return event.xproperty.time;
}

}  // namespace

void X11FloatingWindowSupport::activateWindow(std::uint64_t nativeWindowId, std::uint32_t userTime) {
    auto* const display = static_cast<Display*>(display_);
    if (display == nullptr || nativeWindowId == 0) {
        return;
    }
    const ::Window window = static_cast<::Window>(nativeWindowId);
    const Time time = userTime != 0 ? userTime : x11ServerTime(display, window);
    const Atom userTimeAtom = XInternAtom(display, "_NET_WM_USER_TIME", False);
    const long userTimeValue = static_cast<long>(time);
    XChangeProperty(display, window, userTimeAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&userTimeValue), 1);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // an application's own request
    event.xclient.data.l[1] = static_cast<long>(time);
    event.xclient.data.l[2] = 0;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

void X11FloatingWindowSupport::resizeAfterMap(std::uint64_t nativeWindowId, int width, int height) {
    auto* const display = static_cast<Display*>(display_);
    if (display == nullptr || nativeWindowId == 0 || width <= 1 || height < 1) {
        return;
    }
    const ::Window window = static_cast<::Window>(nativeWindowId);
    XResizeWindow(display, window, static_cast<unsigned>(width - 1), static_cast<unsigned>(height));
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display);
}

}  // namespace glimmet
