/*
 * Checks that an X server answers by opening a connection to the default display and closing it at
 * once.
 */
#include "app/platform/linux/XDisplay.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace glimmet::XDisplay {

std::optional<std::string> unavailableReason() {
    const char* name = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset.
    if (name == nullptr || *name == '\0') {
        return "no X display: DISPLAY is not set";
    }
    Display* connection = XOpenDisplay(nullptr);
    if (connection == nullptr) {
        return "cannot open the X display " + std::string(name);
    }
    XCloseDisplay(connection);
    return std::nullopt;
}

}  // namespace glimmet::XDisplay
