#include "app/coordinator/CapsuleRoad.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "app/localization/Localization.h"
#include "app/translation/LanguageDetector.h"
#include "core/actions/ActionRegistry.h"
#include "core/text/TextContextDetector.h"

namespace glimmet {
namespace {

using LogLevel = MemoryLogRing::LogLevel;
using LogCategory = MemoryLogRing::LogCategory;

}  // namespace

CapsuleRoad::CapsuleRoad(Ports ports, Hooks hooks)
    : session_(ports.session),
      panel_(ports.capsule),
      bubble_(ports.bubble),
      languageDetector_(ports.languageDetector),
      hooks_(std::move(hooks)),
      trace_("Capsule", ports.clocks),
      stages_("Capsule", ports.clocks.now),
      alive_(this) {
    if (panel_) {
        panel_->onLaidOut = [self = weakSelf()] {
            if (CapsuleRoad* road = self()) {
                road->stages_.mark("layout");
            }
        };
    }
}

CapsuleRoad::~CapsuleRoad() {
    alive_.release();
}

std::function<CapsuleRoad*()> CapsuleRoad::weakSelf() const {
    return alive_.finder();
}

ActionBarPlan CapsuleRoad::planFor(const SelectionContext& context) const {
    const AppConfig& settings = config();
    // The language the translator will take this selection to, so the translate button names it.
    std::string translateTarget;
    if (languageDetector_ != nullptr && settings.isActionEnabled(ActionKind::translate)) {
        translateTarget = languageDetector_->resolveTargetLanguage(context.text, settings.translate).target;
    }
    return ActionRegistry::buildPlan(context, settings, isChineseLanguage(settings.language),
                                     hooks_.availability(), translateTarget);
}

void CapsuleRoad::warmPlanPath() {
    SelectionContext sample;
    // Latin letters beyond ASCII: the recogniser is asked, as for most Latin text.
    sample.text = "Glimmet lit les mots choisis, même accentués";
    sample.analysis = TextContextDetector::analyzeWithoutFiles(sample.text);
    static_cast<void>(planFor(sample));
}

void CapsuleRoad::selectionCaptured(const SelectionContext& context) {
    // The capture timed itself; the trace goes on from where it ended.
    const double captureMs =
        std::isfinite(context.captureLatencyMs) ? std::max(context.captureLatencyMs, 0.0) : 0.0;
    trace_.start(std::chrono::duration_cast<PresentationTrace::Duration>(
        std::chrono::duration<double, std::milli>(captureMs)));
    trace_.mark("captured");
    stages_.start();
    const ActionBarPlan plan = planFor(context);
    // An empty plan leaves whatever shows and runs untouched.
    if (plan.isEmpty()) {
        trace_.cancel();
        stages_.cancel();
        return;
    }
    trace_.mark("planned");
    stages_.mark("plan");
    hooks_.cancelRun();
    if (bubble_) {
        bubble_->dismiss(false);
    }
    session_.show(context, plan);
    hooks_.countTrigger(context);
    const bool wasShowing = isCapsuleShowing();
    show(plan, context);
    if (wasShowing) {
        // Moved or refilled in place: it may not draw again soon, so the show ends the timing.
        if (auto line = trace_.finish("shown")) {
            hooks_.log(LogLevel::debug, LogCategory::engine, std::move(*line));
        }
        stages_.cancel();
    } else {
        trace_.mark("shown");
        if (panel_) {
            panel_->whenNextMapped([self = weakSelf()] {
                if (CapsuleRoad* road = self()) {
                    road->stages_.mark("map");
                }
            });
        }
        logOpeningWhenDrawn();
    }
    hooks_.logsChanged();
}

void CapsuleRoad::logOpeningWhenDrawn() {
    if (!panel_) {
        return;
    }
    panel_->whenNextFrameDrawn([self = weakSelf()] {
        CapsuleRoad* road = self();
        if (road == nullptr) {
            return;
        }
        // A capsule closed before its first frame has no opening to report.
        if (!road->isCapsuleShowing()) {
            road->trace_.cancel();
        } else if (auto line = road->trace_.finish("painted")) {
            road->hooks_.log(LogLevel::debug, LogCategory::engine, std::move(*line));
            if (auto stages = road->stages_.finish("paint")) {
                road->hooks_.log(LogLevel::debug, LogCategory::engine, std::move(*stages));
            }
        }
    });
}

void CapsuleRoad::show(const ActionBarPlan& plan, const SelectionContext& context) {
    if (!panel_) {
        return;
    }
    const SelectionRect anchor = context.selectionRect   ? *context.selectionRect
                                 : context.mouseLocation ? *context.mouseLocation
                                                         : hooks_.anchorAtPointer();
    const AppConfig& settings = config();
    const auto self = weakSelf();
    panel_->show(
        plan, anchor, settings.capsuleSkin, settings.capsuleSize, settings.capsulePosition,
        settings.capsuleDisplayMode,
        context.sourceWindowLayer ? std::optional<int>(static_cast<int>(*context.sourceWindowLayer))
                                  : std::nullopt,
        [self](const ActionDescriptor& descriptor, ActionModifierState modifiers) {
            if (CapsuleRoad* road = self()) {
                road->hooks_.perform(descriptor, modifiers);
            }
        },
        [self] {
            if (CapsuleRoad* road = self()) {
                road->capsuleDismissed();
            }
        });
}

void CapsuleRoad::capsuleDismissed() {
    session_.forgetPlan();
    // The bubble's copy, replace and re-run still act on the selection.
    if (!isBubbleShowing()) {
        session_.forgetContext();
    }
}

void CapsuleRoad::contextEnriched(const SelectionContext& context) {
    // Matched by identity, not time: an enrichment of an older selection is stale.
    if (!session_.holds(context.id)) {
        return;
    }
    const bool capsuleShowing = isCapsuleShowing();
    if (!capsuleShowing && !isBubbleShowing()) {
        return;
    }
    const auto shownAt = session_.context()->selectionRect;
    session_.setContext(context);
    if (capsuleShowing) {
        replanShown();
        // A selection shown ahead of its program's full answer learns its own rectangle late.
        if (context.selectionRect && context.selectionRect != shownAt) {
            panel_->refineAnchor(*context.selectionRect);
        }
    }
    if (isBubbleShowing() && context.isEditable) {
        bubble_->setCanReplaceOriginal(true);
    }
}

void CapsuleRoad::selectionWithdrawn(const Uuid& id) {
    // Shown ahead of its program's answer, which then refused it (a protected program, a hidden
    // field): whatever shows or runs for it goes.
    if (!session_.holds(id)) {
        return;
    }
    hooks_.dismissFloatingUI(false);
    session_.forgetContext();
}

void CapsuleRoad::capabilitiesChanged() {
    if (session_.context() && session_.plan() && isCapsuleShowing()) {
        replanShown();
    }
}

void CapsuleRoad::replanShown() {
    const ActionBarPlan plan = planFor(*session_.context());
    if (session_.replan(plan)) {
        panel_->updatePlan(plan);
    }
}

}  // namespace glimmet
