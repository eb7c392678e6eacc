#include "app/coordinator/QuietRelease.h"

#include <algorithm>
#include <utility>

namespace glimmet {

QuietRelease::QuietRelease(Scheduler& scheduler, Hooks hooks)
    : scheduler_(scheduler), hooks_(std::move(hooks)) {}

QuietRelease::~QuietRelease() = default;

void QuietRelease::start() {
    heldSinceStart_ = false;
    updateCheckRelease_ = UpdateCheckRelease::none;
}

void QuietRelease::scheduleStartupRelease() {
    scheduleStartupPagesRelease(startupQuietWhile, true);
}

void QuietRelease::stop() {
    floatingWindowsRelease_.reset();
    startupPagesRelease_.reset();
    closedWindowPagesRelease_.reset();
    updateCheckRelease_ = UpdateCheckRelease::none;
    networkRelease_.reset();
}

void QuietRelease::holdFloatingWindows() {
    heldSinceStart_ = true;
    floatingWindowsHeld_ = true;
    scheduleFloatingWindowsRelease();
}

void QuietRelease::noteFloatingWindows(bool visible) {
    floatingWindowsHeld_ = floatingWindowsHeld_ || visible;
    if (floatingWindowsHeld_) {
        heldSinceStart_ = true;
        scheduleFloatingWindowsRelease();
    }
}

void QuietRelease::mainWindowShown() {
    networkRelease_.reset();
}

// The calls below hand their captures to a member function at once: a call may replace its own
// handle, and with it the callback that runs.
void QuietRelease::scheduleStartupPagesRelease(std::chrono::seconds delay, bool first) {
    startupPagesRelease_ = scheduler_.schedule(delay, [this, first] { startupPagesReleaseDue(first); });
}

void QuietRelease::startupPagesReleaseDue(bool first) {
    // After a press or a floating window their own release hands the pages back.
    if (!hooks_.started() || heldSinceStart_) {
        return;
    }
    if (!releaseCleanPagesIfQuiet(true)) {
        scheduleStartupPagesRelease(floatingWindowsQuietWhile, first);
        return;
    }
    if (hooks_.releaseMemory) {
        hooks_.releaseMemory();
    }
    if (!first) {
        updateCheckRelease_ = UpdateCheckRelease::none;
        return;
    }
    scheduleStartupPagesRelease(startupEndQuietWhile - startupQuietWhile, false);
    // The check reads its own code and Qt's back; a check that is not due never begins.
    if (hooks_.autoCheckUpdates()) {
        updateCheckRelease_ =
            hooks_.updateBusy() ? UpdateCheckRelease::awaitingAnswer : UpdateCheckRelease::awaitingCheck;
    }
}

void QuietRelease::updateCheckStateChanged() {
    const bool busy = hooks_.updateBusy();
    if (updateCheckRelease_ == UpdateCheckRelease::awaitingCheck && busy) {
        updateCheckRelease_ = UpdateCheckRelease::awaitingAnswer;
    } else if (updateCheckRelease_ == UpdateCheckRelease::awaitingAnswer && !busy) {
        updateCheckRelease_ = UpdateCheckRelease::none;
        const Scheduler::TimePoint latest = scheduler_.now() + updateCheckQuietWhile;
        startupPagesRelease_ =
            scheduler_.schedule(updateCheckWriteLook, [this, latest] { releaseAfterCheckDue(latest); });
    }
}

void QuietRelease::releaseAfterCheckDue(Scheduler::TimePoint latest) {
    // The write reads its code back: released before it, that code would stay for the rest.
    const Scheduler::TimePoint now = scheduler_.now();
    if (hooks_.settingsWritePending && hooks_.settingsWritePending() && now < latest) {
        startupPagesRelease_ =
            scheduler_.schedule(std::min<Scheduler::Duration>(updateCheckWriteLook, latest - now),
                                [this, latest] { releaseAfterCheckDue(latest); });
        return;
    }
    startupPagesReleaseDue(false);
}

bool QuietRelease::releaseCleanPagesIfQuiet(bool withProgramCode) {
    // Pages dropped now would be read straight back by what shows or runs.
    if (!hooks_.started() || !hooks_.releaseCleanPages || hooks_.floatingWindowsBusy() ||
        hooks_.mainWindowVisible() || hooks_.popoverVisible() || hooks_.updateBusy()) {
        return false;
    }
    if (withProgramCode && hooks_.releaseAllCleanPages) {
        hooks_.releaseAllCleanPages();
    } else {
        hooks_.releaseCleanPages();
    }
    if (hooks_.pagesReleased) {
        hooks_.pagesReleased();
    }
    return true;
}

void QuietRelease::scheduleFloatingWindowsRelease() {
    if (!hooks_.started()) {
        return;
    }
    floatingWindowsRelease_ =
        scheduler_.schedule(floatingWindowsQuietWhile, [this] { releaseQuietFloatingWindows(); });
}

void QuietRelease::releaseQuietFloatingWindows() {
    // A stream may run on with nothing shown, and a dialog the bubble opened holds the bubble.
    if (hooks_.floatingWindowsBusy()) {
        scheduleFloatingWindowsRelease();
        return;
    }
    floatingWindowsHeld_ = false;
    if (hooks_.letFloatingWindowsGo) {
        hooks_.letFloatingWindowsGo();
    }
    if (hooks_.releaseMemory) {
        hooks_.releaseMemory();
    }
    releasePagesAfter(usedPagesQuietWhile - floatingWindowsQuietWhile, &QuietRelease::floatingWindowsRelease_,
                      false);
}

void QuietRelease::releasePagesOnceQuiet(std::unique_ptr<ScheduledCall> QuietRelease::*retry,
                                         bool withProgramCode) {
    // The main window's close hands them back itself.
    if (!hooks_.started() || hooks_.mainWindowVisible() || releaseCleanPagesIfQuiet(withProgramCode)) {
        return;
    }
    // The tray's menu, an action or an update check or fetch held them: they go once it is over.
    releasePagesAfter(floatingWindowsQuietWhile, retry, withProgramCode);
}

void QuietRelease::releasePagesAfter(Scheduler::Duration wait,
                                     std::unique_ptr<ScheduledCall> QuietRelease::*call,
                                     bool withProgramCode) {
    this->*call = scheduler_.schedule(wait, [this, call, withProgramCode] {
        // A press since holds them to its own quiet while, which keeps the code its gestures run.
        if (!floatingWindowsHeld_) {
            releasePagesOnceQuiet(call, withProgramCode);
        }
    });
}

void QuietRelease::releaseClosedWindowPages() {
    closedWindowPagesRelease_.reset();
    releasePagesOnceQuiet(&QuietRelease::closedWindowPagesRelease_, true);
}

void QuietRelease::noteActionRan() {
    lastActionAt_ = scheduler_.now();
}

void QuietRelease::releaseNetworkAfterMainWindow() {
    if (!hooks_.started() || !hooks_.endNetworkHelper) {
        return;
    }
    const Scheduler::TimePoint now = scheduler_.now();
    const Scheduler::Duration wait =
        lastActionAt_ ? std::max<Scheduler::Duration>(*lastActionAt_ + actionConnectionsKeptWarm - now,
                                                      Scheduler::Duration::zero())
                      : Scheduler::Duration::zero();
    networkRelease_ = scheduler_.schedule(wait, [this] { networkReleaseDue(); });
}

void QuietRelease::networkReleaseDue() {
    if (!hooks_.started() || hooks_.mainWindowVisible()) {
        return;
    }
    if (hooks_.executing()) {
        noteActionRan();
    }
    // An action ran since: its connections are kept their while first.
    if (lastActionAt_ && *lastActionAt_ + actionConnectionsKeptWarm > scheduler_.now()) {
        releaseNetworkAfterMainWindow();
        return;
    }
    // A press opened the network ahead of the request it may begin; the update check runs on
    // the helper.
    if (floatingWindowsHeld_ || hooks_.updateBusy()) {
        return;
    }
    hooks_.endNetworkHelper();
}

}  // namespace glimmet
