#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/ActionDrawersModel.h"
#include "app/models/ControlSurface.h"
#include "app/platform/Scheduler.h"
#include "core/actions/ActionBarPlan.h"
#include "core/actions/ActionDescriptor.h"

namespace glimmet {

// The logic of the actions page: its transient state, the values derived from the settings and
// every edit the page makes. The settings are never written directly, only through the surface.
class ActionsPageModel {
  public:
    static constexpr auto feedbackDuration = std::chrono::seconds(2);

    // The texts of the line under the live preview.
    struct PreviewInfo {
        std::string countTag;
        bool countMuted = false;
        std::optional<std::string> splitTag;
        std::optional<std::string> skinTag;
        std::string sizeText;
    };

    ActionsPageModel(ControlSurface& surface, Scheduler& scheduler);
    ~ActionsPageModel();

    // Called after any of the page's own state changed (settings changes come from the surface).
    std::function<void()> onStateChanged;
    // Called when only the feedback line changed; falls back to `onStateChanged`.
    std::function<void()> onFeedbackChanged;

    // Derived from the settings at each call.
    bool isChineseUI() const;
    std::vector<ActionPreference> orderedPreferences() const;
    int enabledActionCount() const;
    bool isDefaultOrder() const;
    ActionBarPlan previewPlan() const;
    PreviewInfo previewInfo() const;
    static bool hasDrawer(ActionKind kind);

    // The option drawers' state and edits.
    ActionDrawersModel& drawers() { return drawers_; }
    const ActionDrawersModel& drawers() const { return drawers_; }

    // Page state.
    std::optional<ActionKind> expandedKind() const { return expandedKind_; }
    std::optional<ActionKind> draggingKind() const { return draggingKind_; }
    std::optional<ActionKind> hoveredDropKind() const { return hoveredDropKind_; }
    const std::optional<std::string>& previewFeedbackText() const { return previewFeedbackText_; }
    bool isFeedbackClearPending() const;
    // A row is drawn selected while its drawer is open or another row's drag hovers it.
    bool isRowHighlighted(ActionKind kind) const;

    // Edits.
    void restoreDefaultOrder();
    void moveAction(ActionKind from, ActionKind to);
    void moveAction(ActionKind kind, int delta);
    void setActionEnabled(ActionKind kind, bool enabled);
    void toggleExpanded(ActionKind kind);
    void setDisplayMode(CapsuleDisplayMode mode);
    void setSkin(CapsuleSkin skin);
    void handlePreviewAction(const ActionDescriptor& action);

    // The drag of a row header. Only a drag begun here moves rows; `endDrag` runs whenever the
    // drag finishes, dropped, cancelled or released elsewhere.
    void beginDrag(ActionKind kind);
    void dragEntered(ActionKind target);
    void dragExited(ActionKind target);
    void performDrop();
    void endDrag();

    // The page left the window: the drag is forgotten and a pending feedback clear never runs.
    void pageRemoved();

    // The order with the first `from` entry moved to the first `to` entry's index; none when
    // either is missing or they are the same kind.
    static std::optional<std::vector<ActionPreference>> movedOrder(const std::vector<ActionPreference>& order,
                                                                   ActionKind from, ActionKind to);
    // The default sequence with each kind's current flag kept.
    static std::vector<ActionPreference> restoredOrder(const std::vector<ActionPreference>& order);

  private:
    void changed();
    void feedbackChanged();
    void setExpandedKind(std::optional<ActionKind> kind);
    const AppConfig& config() const { return surface_.config(); }

    ControlSurface& surface_;
    Scheduler& scheduler_;
    std::optional<ActionKind> expandedKind_;
    std::optional<ActionKind> draggingKind_;
    std::optional<ActionKind> hoveredDropKind_;
    std::optional<std::string> previewFeedbackText_;
    std::unique_ptr<ScheduledCall> previewFeedbackTask_;
    ActionDrawersModel drawers_;
};

}  // namespace glimmet
