#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/models/MainPage.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

// Which of the program's own windows show (the main window with its page, the tray's popover) and
// what is kept fresh for them only while they show: the counters and the front application
// published, the logs page's copy, the uptime ticking on the overview page. Owns the two
// visibilities and the uptime's timer. AppCoordinator tells it of the windows and the page, and
// does the publishing through Hooks.
class WindowPresence final {
  public:
    struct Hooks {
        std::function<bool()> started;
        std::function<MainPage()> selectedPage;
        // The main window came or went (said before anything is refreshed for it).
        std::function<void()> mainWindowVisibilityChanged;
        std::function<void()> mainWindowShown;
        std::function<void()> publishMetrics;
        std::function<void()> publishFrontmostApp;
        std::function<void()> refreshLogs;
        std::function<void()> refreshUptime;
    };

    static constexpr std::chrono::seconds uptimeInterval{1};

    WindowPresence(Scheduler& scheduler, Hooks hooks);

    WindowPresence(const WindowPresence&) = delete;
    WindowPresence& operator=(const WindowPresence&) = delete;

    bool mainWindowVisible() const { return mainWindowVisible_; }
    bool popoverVisible() const { return popoverVisible_; }
    // The main window or the popover shows: the counters are published as they change.
    bool eitherShows() const { return mainWindowVisible_ || popoverVisible_; }
    void setMainWindowVisible(bool visible);
    void setPopoverVisible(bool visible);
    // The main window's page changed (or was chosen again).
    void pageChanged();
    // Ticks once a second while the overview page shows in a started program; stops otherwise.
    void updateUptimeTimer();

  private:
    // What the selected page shows of the program, asked for again.
    void refreshSelectedPage();

    Scheduler& scheduler_;
    const Hooks hooks_;
    bool mainWindowVisible_ = false;
    bool popoverVisible_ = false;
    std::unique_ptr<ScheduledCall> uptimeTimer_;
};

}  // namespace glimmet
