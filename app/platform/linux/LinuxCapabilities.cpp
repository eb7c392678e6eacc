/*
 * Answers which features work here from a snapshot of three environment variables.
 * Session::current() takes the snapshot, and the other functions look only at the Session given to
 * them, so callers can pass one they made up.
 */
#include "app/platform/linux/LinuxCapabilities.h"

#include <cstdlib>

namespace glimmet::LinuxCapabilities {
namespace {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// A variable that is set but empty counts as absent.
bool isSet(const std::optional<std::string>& value) {
    return value && !value->empty();
}

}  // namespace

Session Session::current() {
    return Session{.sessionType = environmentValue("XDG_SESSION_TYPE"),
                   .waylandDisplay = environmentValue("WAYLAND_DISPLAY"),
                   .display = environmentValue("DISPLAY")};
}

bool isWaylandSession(const Session& session) {
    // Either sign is enough; an unset session type simply compares unequal.
    return session.sessionType == "wayland" || isSet(session.waylandDisplay);
}

bool supports(Capability capability, const Session& session) {
    switch (capability) {
        case Capability::onDeviceTranslation:
        case Capability::reminders:
        case Capability::appleScript:
        case Capability::shortcuts:
            return false;
        case Capability::globalInput:
            // Without an X server there is nothing to watch input through, Wayland or not.
            return isSet(session.display);
    }
    // Reached only by a value that has no case above.
    return false;
}

}  // namespace glimmet::LinuxCapabilities
