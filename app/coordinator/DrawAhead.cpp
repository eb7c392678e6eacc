#include "app/coordinator/DrawAhead.h"

#include <utility>

namespace glimmet {

DrawAhead::DrawAhead(Scheduler& scheduler, Hooks hooks) : scheduler_(scheduler), hooks_(std::move(hooks)) {}

void DrawAhead::start(bool awaitKeys, bool awaitFonts) {
    startWarmupsDue_ = true;
    startWarmupsAwaitKeys_ = awaitKeys;
    startWarmupsAwaitPress_ = true;
    capsuleAheadDue_ = false;
    fontsResolved_ = !awaitFonts;
    // Dropped with the unit: the call never finds it gone.
    capsuleAheadCall_ = scheduler_.schedule(capsuleAheadDelay, [this] {
        capsuleAheadDue_ = true;
        drawCapsuleAheadWhenReady();
    });
}

void DrawAhead::stop() {
    capsuleAheadCall_.reset();
    capsuleAheadDue_ = false;
    palettePrewarmCall_.reset();
}

void DrawAhead::keysRead() {
    if (hooks_.started()) {
        startWarmupsAwaitKeys_ = false;
        warmupStartConnectionsWhenDue();
    }
}

void DrawAhead::fontsResolved() {
    fontsResolved_ = true;
    drawCapsuleAheadWhenReady();
}

void DrawAhead::drawCapsuleAhead() {
    // A press drew it already; a program that shows no capsule holds none of it.
    if (!hooks_.started() || drawn_ || !hooks_.engineActive() || !hooks_.hasCapsule()) {
        return;
    }
    hooks_.drawCapsule();
    hooks_.warmPlanPath();
    if (hooks_.prepareCapture) {
        hooks_.prepareCapture();
    }
}

void DrawAhead::drawCapsuleAheadWhenReady() {
    // Drawn with fonts still to be resolved, it would match them here, on the main thread.
    if (capsuleAheadDue_ && fontsResolved_ && hooks_.engineActive()) {
        capsuleAheadDue_ = false;
        drawCapsuleAhead();
    }
}

void DrawAhead::pressBegan() {
    if (!hooks_.started() || drawn_) {
        return;
    }
    drawn_ = true;
    capsuleAheadDue_ = false;
    hooks_.holdFloatingWindows();
    if (hooks_.hasCapsule()) {
        hooks_.drawCapsule();
    }
    hooks_.warmPlanPath();
    // The palette, the network library and the start's connection warm-ups after the gesture has
    // shown its capsule: opening a library maps memory, which would hold up the first capsule's own
    // page faults. A palette opened before that is built by its opening.
    palettePrewarmCall_ = scheduler_.schedule(palettePrewarmDelay, [this] {
        if (!hooks_.started()) {
            return;
        }
        if (hooks_.prepareNetwork) {
            hooks_.prepareNetwork();
        }
        startWarmupsAwaitPress_ = false;
        warmupStartConnectionsWhenDue();
        hooks_.drawPalette();
    });
}

void DrawAhead::scriptChanged() {
    // A drawing still to come reads the new language itself, and replacing it would drop the rest
    // of what it prepares.
    const bool drawingPending = palettePrewarmCall_ && palettePrewarmCall_->isPending();
    if (hooks_.started() && drawn_ && !drawingPending && hooks_.hasPalette()) {
        palettePrewarmCall_ = scheduler_.schedule(Scheduler::Duration::zero(), [this] {
            if (hooks_.started()) {
                hooks_.drawPalette();
            }
        });
    }
}

void DrawAhead::letGo() {
    drawn_ = false;
    palettePrewarmCall_.reset();
}

void DrawAhead::warmupStartConnectionsWhenDue() {
    if (!hooks_.started() || !startWarmupsDue_ || startWarmupsAwaitKeys_ || startWarmupsAwaitPress_) {
        return;
    }
    startWarmupsDue_ = false;
    // A request under way opens the connection itself.
    if (hooks_.executing()) {
        return;
    }
    hooks_.warmupConnections();
}

}  // namespace glimmet
