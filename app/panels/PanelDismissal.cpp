/*
 * Hides a panel at once or after a fade, then resets the content and runs the callback owed. The
 * caller raises the generation, asks callbackFor() for the callback and passes it to run(), in
 * that order, because run() replaces or clears the pending one. A fade finishes later in
 * finishFade(), unless a newer generation has overtaken it.
 */
#include "app/panels/PanelDismissal.h"

#include <chrono>

namespace glimmet {

PanelDismissal::PanelDismissal(Scheduler& scheduler, double fadeSeconds,
                               std::function<CapsulePanelWindow&()> panel, Steps steps)
    : scheduler_(scheduler), fadeSeconds_(fadeSeconds), panel_(std::move(panel)), steps_(std::move(steps)) {}

bool PanelDismissal::beginPresentation() {
    const bool wasFading = isDismissing_;
    isDismissing_ = false;
    panel_().setIgnoresMouseEvents(false);
    pendingCallback_ = nullptr;  // the new presentation replaces the dismissal
    fadeCompletion_.reset();
    return wasFading;
}

std::function<void()> PanelDismissal::callbackFor(bool animated, std::function<void()> presentationCallback) {
    if (presentationCallback) {
        return presentationCallback;
    }
    if (!animated && pendingCallback_) {
        // Handing the owed callback over by move keeps it from running a second time.
        return std::move(pendingCallback_);
    }
    return nullptr;
}

void PanelDismissal::run(bool animated, std::function<void()> callback) {
    CapsulePanelWindow& panel = panel_();
    if (panel.isVisible()) {
        if (steps_.beforeHiding) {
            steps_.beforeHiding();
        }
        if (animated) {
            isDismissing_ = true;
            panel.setIgnoresMouseEvents(true);
            // Kept until finishFade() runs it, an immediate dismissal claims it or a new
            // presentation drops it.
            pendingCallback_ = std::move(callback);
            if (steps_.onFadeStart) {
                steps_.onFadeStart();
            }
            panel.startFadeOut(fadeSeconds_);
            const auto fade =
                std::chrono::duration_cast<Scheduler::Duration>(std::chrono::duration<double>(fadeSeconds_));
            // The weak pointer is tested before anything touches this object, which may be gone by
            // then. The generation is copied now, so that finishFade() can compare it with the one
            // current at that time.
            fadeCompletion_ = scheduler_.schedule(
                fade, [this, alive = std::weak_ptr<int>(alive_), generation = generation_] {
                    if (!alive.expired()) {
                        finishFade(generation);
                    }
                });
            return;
        }
        isDismissing_ = false;
        panel.setIgnoresMouseEvents(false);
        pendingCallback_ = nullptr;
        fadeCompletion_.reset();
        // Hidden first, so that a half-faded panel does not flash at full strength when its alpha
        // returns to 1.
        panel.orderOut();
        panel.cancelFade();
        panel.setAlpha(1);
    } else {
        // With no panel on screen there is nothing to fade, but the reset and the callback below
        // still run.
        isDismissing_ = false;
        pendingCallback_ = nullptr;
        fadeCompletion_.reset();
    }
    if (steps_.resetToIdle) {
        steps_.resetToIdle();
    }
    if (callback) {
        callback();
    }
}

void PanelDismissal::finishFade(std::uint64_t generation) {
    // A fade started at generation 4 does nothing once a presentation or dismissal has made it 5.
    if (generation != generation_) {
        return;
    }
    isDismissing_ = false;
    CapsulePanelWindow& panel = panel_();
    panel.setIgnoresMouseEvents(false);
    panel.orderOut();
    panel.setAlpha(1);
    if (steps_.resetToIdle) {
        steps_.resetToIdle();
    }
    // Moved to a local and cleared before the call, so a callback that starts another dismissal
    // can store its own without losing it.
    const std::function<void()> callback = std::move(pendingCallback_);
    pendingCallback_ = nullptr;
    if (callback) {
        callback();
    }
}

}  // namespace glimmet
