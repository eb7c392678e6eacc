#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/WorkspacePort.h"
#include "app/platform/linux/X11Connection.h"
#include "app/platform/linux/X11WindowFacts.h"

namespace glimmet {

// A client window of an EWMH window manager: its process and the application it states.
struct EwmhClient {
    unsigned long window = 0;
    std::int32_t pid = 0;
    std::optional<std::string> identity;
    std::string className;
};

// What the workspace reads of the window manager's clients, on connections the caller owns (one
// thread at a time on each).
struct EwmhClients {
    static EwmhClient describe(const X11Connection& display, unsigned long window,
                               const X11WindowFacts::Facts& facts);
    static RunningApplication application(const EwmhClient& client);
    // /proc's name of the process; empty when it is gone.
    static std::string processName(std::int32_t pid);
    // The shown windows of the client stacking list, front first, with their frames, in logical
    // pixels (`devicePixelRatio` device pixels each); none without a stacking list.
    static std::optional<std::vector<WindowDescription>> windowList(const X11Connection& display,
                                                                    X11WindowFacts& facts,
                                                                    double devicePixelRatio);
};

}  // namespace glimmet
