// The selection coordinator after its fallbacks: a mask is silenced, and a capture without a
// selection offers Paste alone or ends in silence.
#include <string>
#include <utility>

#include "app/capture/CaptureClock.h"
#include "app/capture/HiddenTextMask.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/capture/SelectionCoordinator.h"
#include "core/support/NumberFormat.h"

namespace glimmet {

using Category = MemoryLogRing::LogCategory;

void SelectionCoordinator::afterFallbacks(const std::shared_ptr<Run>& run) {
    if (isStale(*run)) {
        return;
    }
    if (HiddenTextMask::isMaskOnly(run->text)) {
        // The mask a hidden field shows for its text, from whichever road: the selection lies in
        // a password field that the bus did not describe.
        return silence(run, std::pair(Category::accessibility,
                                      "Capture silenced in secure field (" +
                                          run->appName.value_or(orUnknown(run->bundleID)) + ")"));
    }
    // Whether the clipboard held text matters where a paste may be offered: an editable place or
    // an empty field. Its read began with the capture.
    // With a selection the capsule does not wait for it: a late answer adds Paste to the capsule.
    auto& preflight = run->preflight;
    if (!preflight.initialHasClipboardText && run->clipboard.read) {
        preflight.initialHasClipboardText = run->clipboard.read->holdsText;
    }
    if (!preflight.initialHasClipboardText && isBlankText(run->text)) {
        return withClipboardText(run, Which::clipboard, [this, run] {
            run->preflight.initialHasClipboardText = run->clipboard.read->holdsText;
            decideEmptySelection(run);
        });
    }
    decideEmptySelection(run);
}

void SelectionCoordinator::decideEmptySelection(const std::shared_ptr<Run>& run) {
    if (isStale(*run)) {
        return;
    }
    const auto& preflight = run->preflight;
    const auto& result = run->stage1.result;
    if (isBlankText(run->text)) {
        const bool pasteOnly = hasClipboardText(*run) && preflight.allowsEmptyEditablePaste &&
                               result.isHitTargetEditable && result.isEditable &&
                               preflight.config.showPasteInEmptyEditable;
        if (!pasteOnly) {
            // A gesture without a capsule says so, or a round with none would leave no trace.
            return silence(
                run, std::pair(Category::engine,
                               "Capture found no selection (" +
                                   orUnknown(run->appName ? run->appName : run->bundleID) + ", " +
                                   number::formatFixed(millisSince(preflight.startNs, nowNs()), 1) + " ms)"));
        }
        run->text.clear();
        run->channel = SelectionCaptureChannel::emptyEditable;
    }
    delivery_.analyzeAndDeliver(run);
}

}  // namespace glimmet
