#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/panels/CapsulePanelWindow.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

// How the floating panels' controllers take their panel away: at once, or with a fade whose end
// comes on the scheduler. Every presentation and dismissal raises the generation; the end of an
// older fade does nothing, and a new presentation drops the callback of the dismissal it
// interrupts.
class PanelDismissal {
  public:
    struct Steps {
        // The panel is on screen and about to go: the content stops what it shows.
        std::function<void()> beforeHiding;
        // A fade begins: the content plays its own way out.
        std::function<void()> onFadeStart;
        // The panel is gone: the content returns to rest, before the callback runs.
        std::function<void()> resetToIdle;
    };

    PanelDismissal(Scheduler& scheduler, double fadeSeconds, std::function<CapsulePanelWindow&()> panel,
                   Steps steps);

    std::uint64_t generation() const { return generation_; }
    std::uint64_t nextGeneration() { return ++generation_; }
    bool isDismissing() const { return isDismissing_; }

    // A presentation begins; true when it interrupts a fade.
    bool beginPresentation();
    // An animated dismissal while one fades changes nothing.
    bool isRedundant(bool animated) const { return animated && isDismissing_; }
    // The callback this dismissal runs: the presentation's own, else (at once) the one an
    // interrupted fade still owes.
    std::function<void()> callbackFor(bool animated, std::function<void()> presentationCallback);
    // Takes the panel away (the generation already raised) and runs `callback` when it is gone.
    void run(bool animated, std::function<void()> callback);

  private:
    void finishFade(std::uint64_t generation);

    Scheduler& scheduler_;
    const double fadeSeconds_;
    const std::function<CapsulePanelWindow&()> panel_;
    const Steps steps_;
    std::uint64_t generation_ = 0;
    bool isDismissing_ = false;
    std::function<void()> pendingCallback_;
    std::unique_ptr<ScheduledCall> fadeCompletion_;
    // Deferred steps hold this weakly in place of the object.
    const std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
