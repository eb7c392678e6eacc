#include "app/capture/CaptureAhead.h"

#include <string>
#include <utility>

#include "app/capture/CaptureClock.h"
#include "app/capture/CaptureDelivery.h"
#include "app/capture/HiddenTextMask.h"
#include "core/actions/AppRulePolicy.h"
#include "core/support/NumberFormat.h"

namespace glimmet {

using Level = MemoryLogRing::LogLevel;
using Category = MemoryLogRing::LogCategory;
using AppCompatMatrix::CaptureStrategy;

CaptureAhead::CaptureAhead(Services services, Steps steps)
    : services_(std::move(services)), steps_(std::move(steps)) {}

bool CaptureAhead::mayShowAhead(const Run& run) const {
    const auto& preflight = run.preflight;
    const auto& counts = preflight.mouseDownChangeCounts;
    // A drag, begun and ended in the windows of the program in front.
    if (preflight.isManual || !preflight.secondaryMousePointAX || !counts || !preflight.targetPID ||
        !preflight.bundleID || preflight.protectedIdentity ||
        preflight.pointedIdentity != preflight.bundleID ||
        preflight.dragStartIdentity != preflight.bundleID) {
        return false;
    }
    // Its toolkit, as the bus's last read of this very process told it. A first gesture in a
    // program waits for the bus.
    if (!steps_.keepsHiddenTextOut(*preflight.targetPID, preflight.bundleID)) {
        return false;
    }
    // Where the bus's silence would show nothing, nothing is shown ahead of it.
    const auto& profile = preflight.profile;
    if (profile.strategy == CaptureStrategy::disabled ||
        profile.strategy == CaptureStrategy::accessibilityOnly || profile.browserFamily ||
        AppCompatMatrix::prefersDirectClipboardCopy(preflight.bundleID) ||
        !AppRulePolicy::shouldAllowAutoTrigger(preflight.bundleID, std::nullopt, preflight.config.rules)) {
        return false;
    }
    // It holds PRIMARY, taken for this gesture.
    return services_.primary.changeCount() != counts->primary &&
           services_.environment.primaryOwnerPID() == preflight.targetPID;
}

void CaptureAhead::showAhead(const std::shared_ptr<Run>& run) {
    // The bus answered first: its own road is as near.
    if (!run->showsAhead || steps_.isStale(*run) || run->stage1Done || run->shownAhead) {
        return;
    }
    const auto& read = *run->primary.read;
    // A mask is a hidden field's (the bus's road silences it); a text too long to analyse here waits.
    if (read.exceeded || read.concealed || !read.text || isBlankText(*read.text) ||
        HiddenTextMask::isMaskOnly(*read.text) ||
        read.text->size() > CaptureDelivery::mainThreadAnalysisLimit) {
        return;
    }
    const auto& preflight = run->preflight;
    SelectionContext context;
    context.id = Uuid::random();
    context.text = *read.text;
    context.hasClipboardText = preflight.initialHasClipboardText.value_or(false);
    context.sourcePID = preflight.targetPID;
    context.sourceBundleID = preflight.bundleID;
    context.sourceAppName = preflight.appName;
    context.selectionRect = preflight.fallbackAnchorRect;
    context.mouseLocation = preflight.fallbackAnchorRect;
    context.captureChannel = SelectionCaptureChannel::copyFallback;
    const auto analyzeStart = uptimeNs(services_.scheduler);
    context.analysis = analyzeSelection(context.text, services_.homeDirectory);
    const double analyzeMs = millisSince(analyzeStart, uptimeNs(services_.scheduler));
    steps_.whenFired(run, [this, run, context = std::move(context), analyzeMs]() mutable {
        if (steps_.isStale(*run) || run->stage1Done) {
            return;
        }
        const auto deliveredNs = uptimeNs(services_.scheduler);
        const double totalMs = millisSince(run->firedNs, deliveredNs);
        context.captureLatencyMs = totalMs;
        context.timestamp = services_.scheduler.wallNow();
        run->shownAhead = context;
        steps_.present(context.sourcePID, context);
        const auto& preflight = run->preflight;
        const auto app = preflight.appName.value_or(preflight.bundleID.value_or("Unknown"));
        services_.logRing.append(Level::info, Category::engine,
                                 "Captured " + std::to_string(context.analysis.characterCount) +
                                     " chars from " + app + " via primary selection ahead of the bus in " +
                                     number::formatFixed(totalMs, 1) + "ms");
        services_.logRing.append(
            Level::debug, Category::engine,
            "Capture timings (" + app + ", primary selection ahead of the bus): axMs=0.00 pbMs=" +
                number::formatFixed(millisSince(preflight.startNs, deliveredNs) - analyzeMs, 2) +
                " analyzeMs=" + number::formatFixed(analyzeMs, 2) +
                " totalMs=" + number::formatFixed(totalMs, 2));
        steps_.logGestureTimings(*run, deliveredNs);
    });
}

bool CaptureAhead::joinShownAhead(const std::shared_ptr<Run>& run, SelectionContext& context) {
    const auto& shown = *run->shownAhead;
    if (context.text != shown.text) {
        // The bus's words win: they are shown in place of PRIMARY's.
        return false;
    }
    context.id = shown.id;
    context.captureLatencyMs = shown.captureLatencyMs;
    context.timestamp = shown.timestamp;
    run->delivered = context;
    steps_.enriched(run->pid, context);
    return true;
}

void CaptureAhead::withdrawShownAhead(Run& run) {
    if (const auto shown = std::exchange(run.shownAhead, std::nullopt)) {
        steps_.withdrawn(shown->id);
    }
}

}  // namespace glimmet
