// What the start and the first press draw ahead, and what the quiet while's releases (QuietRelease)
// ask of the coordinator and do to its windows.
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
    quietRelease_.holdFloatingWindows();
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
        if (QuickPalettePresenting* palette = coordinator->paletteRoad_.palette()) {
            palette->prewarm(coordinator->config_, coordinator->isChineseUI());
        }
    });
}

QuietRelease::Hooks AppCoordinator::quietReleaseHooks() {
    QuietRelease::Hooks hooks;
    hooks.started = [this] { return started_; };
    hooks.mainWindowVisible = [this] { return mainWindowVisible_; };
    hooks.popoverVisible = [this] { return popoverVisible_; };
    // A stream may run on with nothing shown, and a dialog the bubble opened holds the bubble.
    hooks.floatingWindowsBusy = [this] {
        return isAnyFloatingPanelVisible() || isExecuting() ||
               (resultBubble_ && resultBubble_->hasOwnedWindowOpen());
    };
    hooks.executing = [this] { return isExecuting(); };
    hooks.updateBusy = [this] { return updateManager_->isBusy(); };
    hooks.autoCheckUpdates = [this] { return config_.autoCheckUpdates; };
    hooks.settingsWritePending = [this] { return settings_.pendingSave().has_value(); };
    hooks.letFloatingWindowsGo = [this] {
        // The capsule and the palette stay built: building them again would fall on the next
        // gesture's or hotkey's first frame (the palette's opening after a quiet while took twice its
        // warm time and more). Both are drawn ahead again after the next press.
        prewarmed_ = false;
        palettePrewarmCall_.reset();
        if (resultBubble_) {
            resultBubble_->releaseWhileHidden();
        }
    };
    hooks.pagesReleased = [this] {
        // The capsule's drawing reads its pages back at the next press, while the gesture goes on,
        // instead of after its release.
        if (floatingPanel_) {
            floatingPanel_->drawAheadAgain();
        }
    };
    hooks.releaseMemory = services_.releaseMemory;
    hooks.releaseCleanPages = services_.releaseCleanPages;
    hooks.releaseAllCleanPages = services_.releaseAllCleanPages;
    hooks.endNetworkHelper = services_.endNetworkHelper;
    return hooks;
}

}  // namespace glimmet
