#pragma once

#include <poll.h>

#include <chrono>

// Last: Xlib's macros (Bool, Status, None) break headers that follow them.
#include <X11/Xlib.h>

namespace glimmet {

// Waits for an event of `type` on `window` that `accept` takes, until the deadline; events of
// other types stay queued for their reader.
template <typename Accept>
bool waitForWindowEvent(Display* display, ::Window window, int type,
                        std::chrono::steady_clock::time_point deadline, XEvent& event, Accept accept) {
    while (true) {
        while (XCheckTypedWindowEvent(display, window, type, &event)) {
            if (accept(event)) {
                return true;
            }
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        if (poll(&descriptor, 1, static_cast<int>(left.count())) > 0) {
            XEventsQueued(display, QueuedAfterReading);
        }
    }
}

}  // namespace glimmet
