#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/AccessibilityPort.h"

namespace glimmet {

struct RunningApplication {
    std::int32_t pid = 0;
    // The identifier the rule and compatibility tables use (see ApplicationIdentity).
    std::optional<std::string> bundleID;
    std::optional<std::string> localizedName;
    bool operator==(const RunningApplication&) const = default;
};

// One on-screen window, as the window list reports it.
struct WindowDescription {
    std::int32_t ownerPID = 0;
    std::string ownerName;
    std::int64_t number = 0;
    // 0 for normal windows, higher for windows kept above; dock and desktop windows are named
    // "Dock" and "Window Server" so hit tests pass over them.
    std::optional<int> layer;
    std::optional<double> alpha;
    // Top-left origin, logical pixels, frame included.
    std::optional<AtSpiRect> bounds;
    // The application identity the window states (see ApplicationIdentity), when it states one.
    std::optional<std::string> identity = std::nullopt;
    bool operator==(const WindowDescription&) const = default;
};

// The running applications and their windows.
class WorkspacePort {
  public:
    virtual ~WorkspacePort() = default;

    virtual std::int32_t selfPID() const = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    virtual std::optional<RunningApplication> runningApplication(std::int32_t pid) = 0;
    // False only when the process certainly does not exist.
    virtual bool processExists(std::int32_t pid) = 0;
    // On-screen windows front to back; absent when the list cannot be read.
    virtual std::optional<std::vector<WindowDescription>> windowList() = 0;
    // Asks for the application's front window to be activated and waits up to `timeout` until it
    // is; false when it has no window or did not come forward in time. The wait blocks the caller:
    // the main thread passes 0 (only ask; true when it is already in front) and checks the front
    // on the Scheduler.
    virtual bool activate(std::int32_t pid, std::chrono::milliseconds timeout) = 0;
    // The same for one window of the list (its `number`), for programs that own many windows.
    virtual bool activateWindow(std::int64_t number, std::chrono::milliseconds timeout) = 0;
    // The number of the window that has the focus; none when no window has it.
    virtual std::optional<std::int64_t> frontmostWindow() = 0;
    // `handler` runs on the main thread each time another application becomes frontmost (none:
    // no application is); an empty handler stops the observation.
    virtual void observeActivation(std::function<void(std::optional<RunningApplication>)> handler) = 0;
};

}  // namespace glimmet
