#include "app/capture/CapturePasteOnly.h"

#include "app/capture/CaptureClock.h"
#include "app/capture/HiddenTextMask.h"
#include "core/support/NumberFormat.h"

namespace glimmet {

using Category = MemoryLogRing::LogCategory;

CapturePasteOnly::CapturePasteOnly(Scheduler& scheduler, Steps steps)
    : scheduler_(scheduler), steps_(std::move(steps)) {}

void CapturePasteOnly::afterFallbacks(const std::shared_ptr<Run>& run) {
    if (steps_.isStale(*run)) {
        return;
    }
    if (HiddenTextMask::isMaskOnly(run->text)) {
        // The mask a hidden field shows for its text, from whichever road: the selection lies in
        // a password field that the bus did not describe.
        return steps_.silence(run, std::pair(Category::accessibility,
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
        return steps_.withClipboard(run, [this, run] {
            run->preflight.initialHasClipboardText = run->clipboard.read->holdsText;
            decideEmptySelection(run);
        });
    }
    decideEmptySelection(run);
}

void CapturePasteOnly::decideEmptySelection(const std::shared_ptr<Run>& run) {
    if (steps_.isStale(*run)) {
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
            return steps_.silence(
                run,
                std::pair(Category::engine,
                          "Capture found no selection (" +
                              orUnknown(run->appName ? run->appName : run->bundleID) + ", " +
                              number::formatFixed(millisSince(preflight.startNs, uptimeNs(scheduler_)), 1) +
                              " ms)"));
        }
        run->text.clear();
        run->channel = SelectionCaptureChannel::emptyEditable;
    }
    steps_.deliver(run);
}

}  // namespace glimmet
