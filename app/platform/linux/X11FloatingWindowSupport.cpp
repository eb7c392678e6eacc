#include "app/platform/linux/X11FloatingWindowSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>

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
    const std::array<Atom, 3> states{XInternAtom(display, "_NET_WM_STATE_STICKY", False),
                                     XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                                     XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    // Appended: the toolkit keeps its own states (above) in the same property.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeAppend, reinterpret_cast<const unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
    XFlush(display);
}

}  // namespace glimmet
