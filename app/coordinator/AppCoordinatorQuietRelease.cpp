// What the start and the first press draw ahead and what a quiet while hands back: the floating
// windows let go 20 s after the last one hid, the pages that can be read again from their files
// dropped 2 minutes after it once nothing shows or runs, the start-up's own releases, and once the main
// window closed, what it ran and the network helper.
#include <algorithm>

#include "app/coordinator/AppCoordinator.h"

namespace glimmet {

void AppCoordinator::drawCapsuleAhead() {
    // A press drew it already; a program that shows no capsule holds none of it.
    if (!started_ || prewarmed_ || !engineActive_ || !floatingPanel_) {
        return;
    }
    floatingPanel_->prewarm(isChineseUI());
    warmPlanPath();
    if (services_.prepareCapture) {
        services_.prepareCapture();
    }
}

void AppCoordinator::drawCapsuleAheadWhenReady() {
    // Drawn with fonts still to be resolved, it would match them here, on the main thread.
    if (capsuleAheadDue_ && fontsResolved_ && engineActive_) {
        capsuleAheadDue_ = false;
        drawCapsuleAhead();
    }
}

void AppCoordinator::prewarmCapsule() {
    // At the first press: the capsule is drawn here where the start's turn has not drawn it yet or
    // its pages went since (then it only reads them back), and the palette comes after it.
    if (!started_ || prewarmed_) {
        return;
    }
    prewarmed_ = true;
    capsuleAheadDue_ = false;
    heldSinceStart_ = true;
    floatingWindowsHeld_ = true;
    scheduleFloatingWindowsRelease();
    if (floatingPanel_) {
        floatingPanel_->prewarm(isChineseUI());
    }
    warmPlanPath();
    // The palette, the network library and the start's connection warm-ups after the gesture has
    // shown its capsule: opening a library maps memory, which would hold up the first capsule's own
    // page faults. A palette opened before that is built by its opening.
    palettePrewarmCall_ = services_.scheduler->schedule(palettePrewarmDelay, [self = weakSelf()] {
        AppCoordinator* coordinator = self();
        if (!coordinator || !coordinator->started_) {
            return;
        }
        if (coordinator->services_.prepareNetwork) {
            coordinator->services_.prepareNetwork();
        }
        coordinator->startWarmupsAwaitPress_ = false;
        coordinator->warmupStartConnectionsWhenDue();
        if (coordinator->commandPalette_) {
            coordinator->commandPalette_->prewarm(coordinator->config_, coordinator->isChineseUI());
        }
    });
}

void AppCoordinator::scheduleStartupPagesRelease(std::chrono::seconds delay, bool first) {
    startupPagesRelease_ = services_.scheduler->schedule(delay, [self = weakSelf(), first] {
        AppCoordinator* coordinator = self();
        // After a press or a floating window their own release hands the pages back.
        if (!coordinator || !coordinator->started_ || coordinator->heldSinceStart_) {
            return;
        }
        if (!coordinator->releaseCleanPagesIfQuiet(true)) {
            coordinator->scheduleStartupPagesRelease(floatingWindowsQuietWhile, first);
            return;
        }
        if (coordinator->services_.releaseMemory) {
            coordinator->services_.releaseMemory();
        }
        if (!first) {
            coordinator->updateCheckRelease_ = UpdateCheckRelease::none;
            return;
        }
        coordinator->scheduleStartupPagesRelease(startupEndQuietWhile - startupQuietWhile, false);
        // The check reads its own code and Qt's back; a check that is not due never begins.
        if (coordinator->config_.autoCheckUpdates) {
            coordinator->updateCheckRelease_ = coordinator->updateManager_->isBusy()
                                                   ? UpdateCheckRelease::awaitingAnswer
                                                   : UpdateCheckRelease::awaitingCheck;
        }
    });
}

void AppCoordinator::releaseAfterUpdateCheckIfAnswered() {
    const bool busy = updateManager_->isBusy();
    if (updateCheckRelease_ == UpdateCheckRelease::awaitingCheck && busy) {
        updateCheckRelease_ = UpdateCheckRelease::awaitingAnswer;
    } else if (updateCheckRelease_ == UpdateCheckRelease::awaitingAnswer && !busy) {
        updateCheckRelease_ = UpdateCheckRelease::none;
        scheduleStartupPagesRelease(updateCheckQuietWhile, false);
    }
}

bool AppCoordinator::releaseCleanPagesIfQuiet(bool withProgramCode) {
    // Pages dropped now would be read straight back by what shows or runs.
    if (!started_ || !services_.releaseCleanPages || isAnyFloatingPanelVisible() || isExecuting() ||
        (resultBubble_ && resultBubble_->hasOwnedWindowOpen()) || mainWindowVisible_ || popoverVisible_ ||
        updateManager_->isBusy()) {
        return false;
    }
    if (withProgramCode && services_.releaseAllCleanPages) {
        services_.releaseAllCleanPages();
    } else {
        services_.releaseCleanPages();
    }
    // The capsule's drawing reads its pages back at the next press, while the gesture goes on,
    // instead of after its release.
    if (floatingPanel_) {
        floatingPanel_->drawAheadAgain();
    }
    return true;
}

void AppCoordinator::scheduleFloatingWindowsRelease() {
    if (!started_) {
        return;
    }
    floatingWindowsRelease_ = services_.scheduler->schedule(floatingWindowsQuietWhile, [self = weakSelf()] {
        if (AppCoordinator* coordinator = self()) {
            coordinator->releaseQuietFloatingWindows();
        }
    });
}

void AppCoordinator::releaseQuietFloatingWindows() {
    // A stream may run on with nothing shown, and a dialog the bubble opened holds the bubble.
    if (isAnyFloatingPanelVisible() || isExecuting() ||
        (resultBubble_ && resultBubble_->hasOwnedWindowOpen())) {
        scheduleFloatingWindowsRelease();
        return;
    }
    floatingWindowsHeld_ = false;
    // The capsule and the palette stay built: building them again would fall on the next gesture's
    // or hotkey's first frame (the palette's opening after a quiet while took twice its warm time
    // and more). Both are drawn ahead again after the next press.
    prewarmed_ = false;
    palettePrewarmCall_.reset();
    if (resultBubble_) {
        resultBubble_->releaseWhileHidden();
    }
    if (services_.releaseMemory) {
        services_.releaseMemory();
    }
    releasePagesAfter(usedPagesQuietWhile - floatingWindowsQuietWhile,
                      &AppCoordinator::floatingWindowsRelease_, false);
}

void AppCoordinator::releasePagesOnceQuiet(std::unique_ptr<ScheduledCall> AppCoordinator::*retry,
                                           bool withProgramCode) {
    // The main window's close hands them back itself.
    if (!started_ || mainWindowVisible_ || releaseCleanPagesIfQuiet(withProgramCode)) {
        return;
    }
    // The tray's menu, an action or an update check or fetch held them: they go once it is over.
    releasePagesAfter(floatingWindowsQuietWhile, retry, withProgramCode);
}

void AppCoordinator::releasePagesAfter(Scheduler::Duration wait,
                                       std::unique_ptr<ScheduledCall> AppCoordinator::*call,
                                       bool withProgramCode) {
    this->*call = services_.scheduler->schedule(wait, [self = weakSelf(), call, withProgramCode] {
        AppCoordinator* coordinator = self();
        // A press since holds them to its own quiet while, which keeps the code its gestures run.
        if (coordinator && !coordinator->floatingWindowsHeld_) {
            coordinator->releasePagesOnceQuiet(call, withProgramCode);
        }
    });
}

void AppCoordinator::releaseClosedWindowPages() {
    closedWindowPagesRelease_.reset();
    releasePagesOnceQuiet(&AppCoordinator::closedWindowPagesRelease_, true);
}

void AppCoordinator::noteActionRan() {
    lastActionAt_ = services_.scheduler->now();
}

void AppCoordinator::releaseNetworkAfterMainWindow() {
    if (!started_ || !services_.endNetworkHelper) {
        return;
    }
    const Scheduler::TimePoint now = services_.scheduler->now();
    const Scheduler::Duration wait =
        lastActionAt_ ? std::max<Scheduler::Duration>(*lastActionAt_ + actionConnectionsKeptWarm - now,
                                                      Scheduler::Duration::zero())
                      : Scheduler::Duration::zero();
    networkRelease_ = services_.scheduler->schedule(wait, [self = weakSelf()] {
        AppCoordinator* coordinator = self();
        if (!coordinator || !coordinator->started_ || coordinator->mainWindowVisible_) {
            return;
        }
        if (coordinator->isExecuting()) {
            coordinator->noteActionRan();
        }
        // An action ran since: its connections are kept their while first.
        if (coordinator->lastActionAt_ && *coordinator->lastActionAt_ + actionConnectionsKeptWarm >
                                              coordinator->services_.scheduler->now()) {
            coordinator->releaseNetworkAfterMainWindow();
            return;
        }
        // A press opened the network ahead of the request it may begin; the update check runs on
        // the helper.
        if (coordinator->floatingWindowsHeld_ || coordinator->updateManager_->isBusy()) {
            return;
        }
        coordinator->services_.endNetworkHelper();
    });
}

}  // namespace glimmet
