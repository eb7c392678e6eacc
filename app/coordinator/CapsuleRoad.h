#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/coordinator/CapsuleSession.h"
#include "app/coordinator/PresentationTrace.h"
#include "app/coordinator/ResultBubblePresenter.h"
#include "app/coordinator/StageBreakdown.h"
#include "app/coordinator/WeakSelf.h"
#include "app/panels/FloatingActionPanelController.h"
#include "core/actions/ActionAvailability.h"
#include "core/config/AppConfig.h"
#include "core/config/MemoryLogRing.h"

namespace glimmet {

class LanguageDetector;

// From a delivered selection to the capsule on screen: plans its actions, shows it (or leaves what
// shows when nothing applies), plans it again when the selection is enriched or a backend comes or
// goes, takes it away when its program withdraws the selection, and logs its opening once drawn.
// Owns the opening's trace and its stages on the main thread; the selection shown is the
// CapsuleSession it is given. AppCoordinator makes it with the windows it owns and calls it from
// the capture; a click on a button and what the rest of the program does go through Hooks.
class CapsuleRoad final {
  public:
    struct Ports {
        CapsuleSession& session;
        // None: nothing is shown.
        FloatingActionPanelController* capsule = nullptr;
        ResultBubblePresenter* bubble = nullptr;
        // Names the translate button's language; none: the plan reads the settings alone.
        const LanguageDetector* languageDetector = nullptr;
        PresentationTrace::Clocks clocks;
    };
    struct Hooks {
        std::function<const AppConfig&()> config;
        std::function<ActionAvailability()> availability;
        std::function<void(MemoryLogRing::LogLevel, MemoryLogRing::LogCategory, std::string)> log;
        // The capture wrote its own lines into the log.
        std::function<void()> logsChanged;
        // A new selection shows: what runs goes, and the trigger is counted.
        std::function<void()> cancelRun;
        std::function<void(const SelectionContext&)> countTrigger;
        std::function<void(const ActionDescriptor&, ActionModifierState)> perform;
        std::function<void(bool animated)> dismissFloatingUI;
        // The line box at the pointer, for a selection without any rectangle.
        std::function<SelectionRect()> anchorAtPointer;
    };

    CapsuleRoad(Ports ports, Hooks hooks);
    ~CapsuleRoad();

    CapsuleRoad(const CapsuleRoad&) = delete;
    CapsuleRoad& operator=(const CapsuleRoad&) = delete;

    void selectionCaptured(const SelectionContext& context);
    void contextEnriched(const SelectionContext& context);
    void selectionWithdrawn(const Uuid& id);
    void capsuleDismissed();
    // A backend came or went: a capsule on screen is planned again.
    void capabilitiesChanged();
    // Runs a sample's analysis and plan, so that the code and tables they read (the language
    // recogniser's among them) are in memory before the gesture's own plan.
    void warmPlanPath();

  private:
    const AppConfig& config() const { return hooks_.config(); }
    bool isBubbleShowing() const { return bubble_ && bubble_->isShowing(); }
    bool isCapsuleShowing() const { return panel_ && panel_->isVisible(); }
    ActionBarPlan planFor(const SelectionContext& context) const;
    void show(const ActionBarPlan& plan, const SelectionContext& context);
    // Builds the plan of the selection on screen again and shows it when it changed.
    void replanShown();
    void logOpeningWhenDrawn();
    std::function<CapsuleRoad*()> weakSelf() const;

    CapsuleSession& session_;
    FloatingActionPanelController* panel_;
    ResultBubblePresenter* bubble_;
    const LanguageDetector* languageDetector_;
    const Hooks hooks_;
    // Each opening, from the capture's start to the first frame, and its stages from the delivered
    // selection.
    PresentationTrace trace_;
    StageBreakdown stages_;
    WeakSelf<CapsuleRoad> alive_;
};

}  // namespace glimmet
