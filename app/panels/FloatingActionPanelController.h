#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/models/ActionCapsuleViewModel.h"
#include "app/panels/CapsulePanelWindow.h"
#include "app/panels/CapsulePlacement.h"
#include "app/panels/PanelDismissal.h"
#include "app/platform/Scheduler.h"
#include "app/platform/ScreenList.h"

namespace glimmet {

// Owns the capsule's window for the whole run: shows a plan beside an anchor without taking the
// focus, swaps the plan in place, shows per-button feedback and hides at once or with a short
// fade. Every show and dismissal raises a generation; deferred steps of an older one do nothing.
class FloatingActionPanelController {
  public:
    using ActionHandler = std::function<void(const ActionDescriptor&, ActionModifierState)>;
    using DismissHandler = std::function<void()>;
    // Builds the window around the model; the callbacks are the capsule content's reports.
    using PanelFactory =
        std::function<std::unique_ptr<CapsulePanelWindow>(ActionCapsuleViewModel&, CapsuleViewCallbacks)>;

    static constexpr double fadeSeconds = 0.11;
    static constexpr double minimumWidth = 120;
    static constexpr double minimumHeight = 60;

    FloatingActionPanelController(Scheduler& scheduler, const ScreenList& screens,
                                  const PanelFactory& makePanel);
    ~FloatingActionPanelController();
    FloatingActionPanelController(const FloatingActionPanelController&) = delete;
    FloatingActionPanelController& operator=(const FloatingActionPanelController&) = delete;

    // Lays out and draws a sample capsule in the person's language, so that what the first real
    // one needs (its fonts among them) is ready and nothing else is loaded.
    void prewarm(bool isChineseUI);
    // The next prewarm() draws again: what drawing needs was handed back to the system.
    void drawAheadAgain() { hasPrewarmed_ = false; }
    void show(const ActionBarPlan& plan, const SelectionRect& anchorRect, CapsuleSkin skin, CapsuleSize size,
              CapsulePosition position, CapsuleDisplayMode displayMode, std::optional<int> sourceWindowLayer,
              ActionHandler onAction, DismissHandler onDismiss);
    void updatePlan(const ActionBarPlan& plan);
    // The selection's own rectangle came after the capsule showed at a nearer guess: the capsule
    // stays where it is unless it covers that rectangle, and moves beside it only then.
    void refineAnchor(const SelectionRect& anchorRect);
    void setActionState(const std::string& actionID, CapsuleActionFeedbackState state);
    void dismiss(bool animated);

    // Visible and not fading out.
    bool isVisible() const;
    // A point in the anchor's coordinates falls on the showing capsule.
    bool contains(double x, double y) const;
    SelectionRect panelFrame() const { return panel_->frame(); }
    void whenNextFrameDrawn(std::function<void()> handler) { panel_->whenNextFrameDrawn(std::move(handler)); }
    void whenNextMapped(std::function<void()> handler) { panel_->whenNextMapped(std::move(handler)); }

    // Told true after every show and false at the start of every dismissal.
    std::function<void(bool)> onVisibilityChanged;
    // During a show, once the capsule is measured and placed and before its window comes to the
    // front (for timing the stages of a showing).
    std::function<void()> onLaidOut;

    CapsulePlacement computeFrame(PanelContentSize size, const SelectionRect& anchorRect,
                                  CapsulePosition preferredPosition) const;

    ActionCapsuleViewModel& viewModel() { return *viewModel_; }
    CapsulePanelWindow& panel() { return *panel_; }
    std::uint64_t presentationGeneration() const { return dismissal_.generation(); }
    bool isDismissing() const { return dismissal_.isDismissing(); }
    bool hasPrewarmed() const { return hasPrewarmed_; }

  private:
    PanelContentSize measure();
    void relayout();
    void reportVisibility(bool visible);

    Scheduler& scheduler_;
    const ScreenList& screens_;
    const std::unique_ptr<ActionCapsuleViewModel> viewModel_;
    std::unique_ptr<CapsulePanelWindow> panel_;
    ActionHandler onActionHandler_;
    DismissHandler onDismissHandler_;
    std::optional<SelectionRect> lastAnchorRect_;
    CapsulePosition lastPreferredPosition_ = CapsulePosition::above;
    bool hasPrewarmed_ = false;
    PanelDismissal dismissal_;
    // Deferred steps hold this weakly in place of the controller.
    const std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
