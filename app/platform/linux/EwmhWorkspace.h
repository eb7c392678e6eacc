#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/platform/WorkspacePort.h"
#include "app/platform/linux/X11Connection.h"
#include "app/platform/linux/X11WindowFacts.h"
#include "app/platform/linux/X11WindowListWatch.h"

namespace glimmet {

// The workspace port on an EWMH window manager: the active window's process is the frontmost
// application, the client stacking list reversed is the window list (frame extents included,
// dock and desktop windows named "Dock" and "Window Server"), /proc and kill(pid, 0) tell which
// processes run. Keeps display connections of its own; safe to call from any one thread at a time.
// The window list comes from a record kept by notices (X11WindowListWatch) while nothing changed
// since its last read, and from the server otherwise.
class EwmhWorkspace final : public WorkspacePort {
  public:
    // `devicePixelRatio` of the primary screen; geometry is reported in logical pixels.
    explicit EwmhWorkspace(double devicePixelRatio = 1.0);
    ~EwmhWorkspace() override;

    EwmhWorkspace(const EwmhWorkspace&) = delete;
    EwmhWorkspace& operator=(const EwmhWorkspace&) = delete;

    bool isConnected() const;

    std::int32_t selfPID() const override;
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(std::int32_t pid) override;
    bool processExists(std::int32_t pid) override;
    std::optional<std::vector<WindowDescription>> windowList() override;
    bool activate(std::int32_t pid, std::chrono::milliseconds timeout) override;
    bool activateWindow(std::int64_t number, std::chrono::milliseconds timeout) override;
    std::optional<std::int64_t> frontmostWindow() override;
    // Watches the root window's _NET_ACTIVE_WINDOW on a display of its own, read through a socket
    // notifier of the thread that made the workspace (the main thread), which calls this. While it
    // watches, that thread's frontmostApplication() answers from what the last change told, without asking
    // the server, unless a change is waiting to be read.
    void observeActivation(std::function<void(std::optional<RunningApplication>)> handler) override;

    // The window that has the input focus as the window manager says, or 0.
    std::uint64_t activeWindow();
    // The requests sent so far on the connections the callers' reads use (not the watch's own).
    std::uint64_t requestsSent();

  private:
    struct Observer;
    void drainActivationEvents();
    std::optional<RunningApplication> readFrontmostApplication();
    std::unique_ptr<Observer> observer_;
    X11Connection display_;
    // The properties of several windows at once, on a connection of its own.
    X11WindowFacts facts_;
    const double devicePixelRatio_;
    std::mutex lock_;
    // On connections and a thread of its own; none without a display.
    std::unique_ptr<X11WindowListWatch> watch_;
    // The thread that made it, the only one that touches the watch (the main thread).
    const std::thread::id ownerThread_ = std::this_thread::get_id();
};

}  // namespace glimmet
