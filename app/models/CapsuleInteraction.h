#pragma once

#include <functional>
#include <memory>

#include "app/models/ActionCapsuleViewModel.h"
#include "app/platform/Scheduler.h"
#include "core/actions/ActionModifierState.h"

namespace glimmet {

// The capsule's rules for taps and hovers, turned into model operations. The views forward raw
// input here; the callbacks are read at the moment they are needed, so they can be replaced at
// any time (also between a tap and its deferred layout report).
class CapsuleInteraction {
  public:
    using ActionCallback = std::function<void(const ActionDescriptor&, ActionModifierState)>;
    using LayoutCallback = std::function<void()>;

    static constexpr double confirmationSeconds = 3.5;

    CapsuleInteraction(ActionCapsuleViewModel& model, Scheduler& scheduler);

    void setOnAction(ActionCallback callback) { onAction_ = std::move(callback); }
    void setOnLayoutChange(LayoutCallback callback) { onLayoutChange_ = std::move(callback); }

    // `modifiers` are the keys held at the tap.
    void tapAction(const ActionDescriptor& action, ActionModifierState modifiers);
    void actionHoverChanged(const ActionDescriptor& action, bool hovering);
    void tapOverflow();
    void overflowHoverChanged(bool isBack, bool hovering);

  private:
    void reportLayoutChange();
    void reportLayoutChangeNextTurn();

    ActionCapsuleViewModel& model_;
    Scheduler& scheduler_;
    ActionCallback onAction_;
    LayoutCallback onLayoutChange_;
    std::unique_ptr<ScheduledCall> pendingLayoutReport_;
    const std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
