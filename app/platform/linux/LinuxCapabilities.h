#pragma once

#include <optional>
#include <string>

#include "app/platform/Capability.h"

namespace glimmet::LinuxCapabilities {

// The session variables that decide what the desktop offers.
struct Session {
    std::optional<std::string> sessionType;     // XDG_SESSION_TYPE
    std::optional<std::string> waylandDisplay;  // WAYLAND_DISPLAY
    std::optional<std::string> display;         // DISPLAY

    // Of this process.
    static Session current();
};

// What the session variables alone decide. Script and shortcut actions of another system never run here.
// Global input goes through X11: a Wayland session without XWayland (no DISPLAY) has none. On-device
// translation and reminders depend on installed programs and services, which the platform asks about itself;
// by the session alone they count as missing.
bool supports(Capability capability, const Session& session);

// A Wayland session by its type or its display variable.
bool isWaylandSession(const Session& session);

}  // namespace glimmet::LinuxCapabilities
