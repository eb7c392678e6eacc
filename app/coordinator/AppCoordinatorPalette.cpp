// The command palette: its toggle, the capture that opens it and what running one of its entries
// does.
#include <utility>

#include "app/coordinator/AppCoordinator.h"
#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "app/localization/Localization.h"
#include "core/actions/TextStatistics.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/text/PointerLineBox.h"

namespace glimmet {
namespace {

using PaletteLogLevel = MemoryLogRing::LogLevel;
using PaletteLogCategory = MemoryLogRing::LogCategory;

}  // namespace

// Opening the palette takes two halves. The request closes the capsule and the bubble and starts a
// capture; handlePaletteCapture then takes the captured context, makes it the current selection
// and either shows the palette or fills in the one already open. The chosen entry and the
// dismissal come back through callbacks, and the selection is forgotten only once no capsule or
// bubble is left showing.
void AppCoordinator::triggerCommandPalette(std::uint32_t userTime) {
    // A second request closes the open palette and gives the focus back.
    if (isCommandPaletteVisible()) {
        dismissCommandPalette(true);
        return;
    }
    paletteRoad_.request(userTime);
    if (floatingPanel_) {
        floatingPanel_->dismiss(false);
    }
    if (resultBubble_) {
        resultBubble_->dismiss(false);
    }
    if (selectionCapture_) {
        log(PaletteLogLevel::info, PaletteLogCategory::engine, "Command palette requested");
        selectionCapture_->triggerPaletteCapture();
        return;
    }
    if (paletteRoad_.palette()) {
        // Nothing can read the selection: the palette offers what needs none.
        handlePaletteCapture(std::nullopt, std::nullopt);
        return;
    }
    // With neither a capture nor a palette the request ends here, after the capsule and the bubble
    // were already dismissed.
    log(PaletteLogLevel::info, PaletteLogCategory::engine,
        "Command palette requested; selection capture is not available");
}

void AppCoordinator::readyCommandPalette() {
    if (started_) {
        paletteRoad_.drawAheadAtPress(config_, isChineseUI());
    }
}

void AppCoordinator::dismissCommandPalette(bool restorePreviousApp) {
    if (QuickPalettePresenting* palette = paletteRoad_.palette()) {
        palette->dismiss(restorePreviousApp);
    }
}

void AppCoordinator::handlePaletteCapture(const std::optional<SelectionContext>& context,
                                          const std::optional<RunningApplication>& previousApp) {
    cancelCurrentExecution();
    // Their dismissal handlers clear the plan and, as the case may be, the selection.
    if (floatingPanel_) {
        // The request dismissed these too, but either may have appeared while the capture ran.
        floatingPanel_->dismiss(false);
    }
    if (resultBubble_) {
        resultBubble_->dismiss(false);
    }
    // Must follow the dismissals, whose handlers may clear the selection and would wipe this one.
    // An empty capture replaces the old selection as well.
    capsule_.setContext(context);
    paletteRoad_.trace().mark("captured");
    // A capture that brought no context is not counted as a trigger.
    if (context) {
        runtimeMetrics_.recordTrigger(context->captureLatencyMs, context->captureChannel,
                                      services_.scheduler->wallNow());
        if (mainWindowVisible_ || popoverVisible_) {
            publishLiveMetrics();
        }
    }
    if (isCommandPaletteVisible()) {
        // Opened before this capture ended: the selection fills it in, what was typed stays.
        paletteRoad_.trace().cancel();
        // Reached when the palette came up while the capture was running; calling show instead
        // would start a second opening.
        paletteRoad_.palette()->fillInSelection(context);
        syncPanelVisibility();
        noteLogsChanged();
        return;
    }
    if (paletteRoad_.palette()) {
        // The palette keeps callbacks that may run late, so they hold a weak reference and do
        // nothing once the coordinator is gone.
        const auto self = weakSelf();
        paletteRoad_.show(
            context, config_, isChineseUI(), previousApp, actionAvailability(),
            [self](const PaletteItem& item, ActionModifierState modifiers,
                   const std::optional<SelectionContext>& chosen) {
                if (AppCoordinator* coordinator = self()) {
                    coordinator->handlePaletteItem(item, modifiers, chosen);
                }
            },
            [self] {
                if (AppCoordinator* coordinator = self()) {
                    coordinator->handlePaletteDismissed();
                }
            });
        // Asked for after show, because the callback cancels the trace if the palette is not
        // visible when the frame is drawn.
        logTraceWhenDrawn(paletteRoad_.trace(), true);
    } else {
        paletteRoad_.trace().cancel();
        log(PaletteLogLevel::info, PaletteLogCategory::engine, "No command palette to show the capture in");
    }
    syncPanelVisibility();
    noteLogsChanged();
}

// When a chosen entry has brought up a bubble by the time the palette closes, the selection stays
// for that bubble; with nothing else showing it is dropped.
void AppCoordinator::handlePaletteDismissed() {
    const bool capsuleShowing = floatingPanel_ && floatingPanel_->isVisible();
    if (capsuleShowing || isBubbleShowing()) {
        return;
    }
    capsule_.forget();
}

}  // namespace glimmet
