/*
 * Turns changes of window visibility and page into refreshes through the hooks, and keeps a
 * one-second uptime tick alive while the overview shows. The setters ignore a repeated value,
 * store the new one before calling any hook, and finish by deciding about the timer again.
 */
#include "app/coordinator/WindowPresence.h"

#include <utility>

namespace glimmet {

WindowPresence::WindowPresence(Scheduler& scheduler, Hooks hooks)
    : scheduler_(scheduler), hooks_(std::move(hooks)) {}

void WindowPresence::setMainWindowVisible(bool visible) {
    if (visible == mainWindowVisible_) {
        return;
    }
    mainWindowVisible_ = visible;
    hooks_.mainWindowVisibilityChanged();
    if (visible) {
        hooks_.mainWindowShown();
        hooks_.publishMetrics();
        refreshSelectedPage();
    }
    updateUptimeTimer();
}

void WindowPresence::setPopoverVisible(bool visible) {
    if (visible == popoverVisible_) {
        return;
    }
    popoverVisible_ = visible;
    if (visible) {
        hooks_.publishMetrics();
        hooks_.publishFrontmostApp();
        hooks_.refreshUptime();
    }
    updateUptimeTimer();
}

void WindowPresence::pageChanged() {
    refreshSelectedPage();
    updateUptimeTimer();
}

void WindowPresence::refreshSelectedPage() {
    switch (hooks_.selectedPage()) {
        case MainPage::logs:
            hooks_.refreshLogs();
            break;
        case MainPage::rules:
            hooks_.publishFrontmostApp();
            break;
        case MainPage::overview:
            // A page can be chosen while the window is hidden; the uptime then waits until the
            // window shows.
            if (mainWindowVisible_) {
                hooks_.refreshUptime();
            }
            break;
        default:
            break;
    }
}

void WindowPresence::updateUptimeTimer() {
    if (!(hooks_.started() && mainWindowVisible_ && hooks_.selectedPage() == MainPage::overview)) {
        uptimeTimer_.reset();
        return;
    }
    // A tick already on its way keeps its time, so repeated calls never run two timers.
    if (uptimeTimer_ && uptimeTimer_->isPending()) {
        return;
    }
    hooks_.refreshUptime();
    // Re-armed after each tick: the scheduler's calls are one-shot. Dropped with the timer.
    uptimeTimer_ = scheduler_.schedule(uptimeInterval, [this] {
        // Cleared first, so the check for a pending tick cannot stop the next one from being
        // armed.
        uptimeTimer_.reset();
        updateUptimeTimer();
    });
}

}  // namespace glimmet
