// The selection coordinator's wiring of its steps: what each step unit asks of the others and of
// the capture's life cycle.
#include <string>
#include <utility>

#include "app/capture/SelectionCaptureRun.h"
#include "app/capture/SelectionCoordinator.h"

namespace glimmet {

using Category = MemoryLogRing::LogCategory;

// The step units reach one another only through structs of callbacks like this one. Each lambda
// holds the bare `this` and looks up its member when called, so a struct can be built before the
// units it names, but must not be called once the coordinator is gone.
CaptureAhead::Steps SelectionCoordinator::aheadSteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .whenFired = [this](const std::shared_ptr<Run>& run,
                            std::function<void()> step) { whenFired(run, std::move(step)); },
        .keepsHiddenTextOut =
            [this](std::int32_t pid, const std::optional<std::string>& identity) {
                // Asks the bus reader alone; primaryElsewhereSteps also accepts the word of
                // offBus_.
                return busRead_.keepsHiddenTextOutOfPrimary(pid, identity);
            },
        .present =
            [this](std::optional<std::int32_t> pid, const SelectionContext& context) {
                // Set before the callback runs, so a handler that comes back into the coordinator
                // finds the new program, and set even when no handler is installed.
                activePresentedPID_ = pid;
                if (onSelectionCaptured) {
                    onSelectionCaptured(context);
                }
            },
        .enriched =
            [this](std::optional<std::int32_t> pid, const SelectionContext& context) {
                // Enrichment names the program again here, while the enriched step of
                // deliverySteps leaves activePresentedPID_ as it was.
                activePresentedPID_ = pid;
                if (onContextEnriched) {
                    onContextEnriched(context);
                }
            },
        .withdrawn =
            [this](const Uuid& id) {
                // Only the id is passed on; activePresentedPID_ keeps the program last presented.
                if (onSelectionWithdrawn) {
                    onSelectionWithdrawn(id);
                }
            },
        .logGestureTimings =
            [this](const Run& run, std::uint64_t deliveredNs) {
                delivery_.logGestureTimings(run, deliveredNs);
            },
    };
}

// The bus read leans on claimWatch_ for its pauses and for ending the watch, and hands the run to
// checks_.completeCapture when it is complete. claimWatchSteps holds the opposite direction, where
// the watch starts the read.
CaptureBusRead::Steps SelectionCoordinator::busReadSteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .withPrimary =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                // The continuation takes no argument: a step finds what was read in the run
                // itself, as takePrimaryElsewhere does with run->primary.read.
                withClipboardText(run, Which::primary, std::move(then));
            },
        .noteOffBus = [this](const SelectionCaptureStage1& stage1) { offBus_.note(stage1); },
        .endClaimWatch = [this](Run& run) { claimWatch_.end(run); },
        .after = [this](std::chrono::milliseconds pause,
                        std::function<void()> step) { claimWatch_.after(pause, std::move(step)); },
        .silence =
            [this](const std::shared_ptr<Run>& run, std::string line) {
                // The bus reader gives only the text of the line, so the category is added here.
                // The checks and the paste-only step choose their own category or pass none.
                silence(run, std::pair(Category::accessibility, std::move(line)));
            },
        .complete = [this](const std::shared_ptr<Run>& run) { checks_.completeCapture(run); },
    };
}

// The checks are where a run branches: into silence, into the fallbacks, to another program's
// PRIMARY, or straight on to pasteOnly_.afterFallbacks, which is also where the fallbacks and
// primaryElsewhere_ continue.
CaptureChecks::Steps SelectionCoordinator::checksSteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .withPrimary =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                withClipboardText(run, Which::primary, std::move(then));
            },
        .silence =
            [this](const std::shared_ptr<Run>& run, std::optional<std::pair<Category, std::string>> line) {
                // The line is optional here, so a run can be silenced without one.
                silence(run, std::move(line));
            },
        .judgeKeys = [this](Run& run) { fallbacks_.judgeKeys(run); },
        .dropOverLimit = [this](const std::shared_ptr<Run>& run,
                                ClipboardReadLimit limit) { fallbacks_.dropOverLimit(run, limit); },
        .fallBack = [this](const std::shared_ptr<Run>& run) { fallbacks_.fallBackToPrimary(run); },
        .afterFallbacks = [this](const std::shared_ptr<Run>& run) { pasteOnly_.afterFallbacks(run); },
        .takePrimaryElsewhere =
            [this](const std::shared_ptr<Run>& run, std::function<void()> otherwise) {
                // `otherwise` is the checks' own way on. It is moved into take, so from here only
                // take can run it.
                primaryElsewhere_.take(run, std::move(otherwise));
            },
        .latestActivation = [this] { return latestActivatedApp_; },
    };
}

// Gives primaryElsewhere_ the same exits as the checks have, dropOverLimit and afterFallbacks, so
// a selection taken from another program goes on along the ordinary road.
PrimaryElsewhere::Steps SelectionCoordinator::primaryElsewhereSteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .withPrimary =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                withClipboardText(run, Which::primary, std::move(then));
            },
        .dropOverLimit = [this](const std::shared_ptr<Run>& run,
                                ClipboardReadLimit limit) { fallbacks_.dropOverLimit(run, limit); },
        .afterFallbacks = [this](const std::shared_ptr<Run>& run) { pasteOnly_.afterFallbacks(run); },
        .primaryChangedAt = [this] { return claimWatch_.changedAt(); },
        .keepsHiddenTextOut =
            [this](std::int32_t pid, const std::optional<std::string>& identity) {
                // Either source is enough. offBus_ is asked only when the bus reader says no and
                // the identity is known, so a program without an identity rests on the bus reader
                // alone.
                return busRead_.keepsHiddenTextOutOfPrimary(pid, identity) ||
                       (identity && offBus_.serves(*identity, pid));
            },
        .busShownSelection = [this](std::int32_t pid) { return busRead_.shownSelection(pid); },
    };
}

// The watch can start both reads, of PRIMARY and of the bus, and can show a selection ahead of
// them. readPrimary only starts the read, while withPrimary also names the step that follows it.
CaptureClaimWatch::Steps SelectionCoordinator::claimWatchSteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .withPrimary =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                withClipboardText(run, Which::primary, std::move(then));
            },
        .readPrimary = [this](const std::shared_ptr<Run>& run) { startClipboardRead(run, Which::primary); },
        .showAhead = [this](const std::shared_ptr<Run>& run) { ahead_.showAhead(run); },
        .readBus = [this](const std::shared_ptr<Run>& run) { busRead_.read(run); },
        .proceed = [this](const std::shared_ptr<Run>& run) { busRead_.proceed(run); },
        .masksHiddenFields = [this](std::int32_t pid) { return busRead_.masksHiddenFields(pid); },
    };
}

// Delivery is the last unit a run passes through, and finish closes the run. The generation is a
// function, not a number, so each call sees the current captureGeneration_ and not the one at
// wiring time.
CaptureDelivery::Steps SelectionCoordinator::deliverySteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .whenFired = [this](const std::shared_ptr<Run>& run,
                            std::function<void()> step) { whenFired(run, std::move(step)); },
        .withClipboard =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                // This is the clipboard and not PRIMARY; Which decides between the two.
                withClipboardText(run, Which::clipboard, std::move(then));
            },
        .joinShownAhead = [this](const std::shared_ptr<Run>& run,
                                 SelectionContext& context) { return ahead_.joinShownAhead(run, context); },
        .present =
            [this](const Run& run, const SelectionContext& context) {
                activePresentedPID_ = run.pid;
                // A palette run goes only to the palette's handler, together with the program that
                // was in front before. If that handler is not installed, onSelectionCaptured is
                // not called in its place.
                if (run.preflight.isPalette) {
                    if (onPaletteSelectionCaptured) {
                        onPaletteSelectionCaptured(context, run.previousApp);
                    }
                } else if (onSelectionCaptured) {
                    onSelectionCaptured(context);
                }
            },
        .enriched =
            [this](const SelectionContext& context) {
                // No pid comes with this context, so the program noted by present stays the active
                // one.
                if (onContextEnriched) {
                    onContextEnriched(context);
                }
            },
        .finish = [this](const std::shared_ptr<Run>& run) { finish(run); },
        .generation = [this] { return captureGeneration_; },
    };
}

// Stands between the fallbacks and delivery: a run comes in through afterFallbacks and leaves
// through silence or through analyzeAndDeliver.
CapturePasteOnly::Steps SelectionCoordinator::pasteOnlySteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .withClipboard =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                withClipboardText(run, Which::clipboard, std::move(then));
            },
        .silence =
            [this](const std::shared_ptr<Run>& run, std::optional<std::pair<Category, std::string>> line) {
                silence(run, std::move(line));
            },
        .deliver = [this](const std::shared_ptr<Run>& run) { delivery_.analyzeAndDeliver(run); },
    };
}

// The one set of steps with both withPrimary and withClipboard. A run leaves it through
// afterFallbacks or through silence, which carries no log line here.
CaptureFallbacks::Steps SelectionCoordinator::fallbackSteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .withPrimary =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                withClipboardText(run, Which::primary, std::move(then));
            },
        .withClipboard =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                withClipboardText(run, Which::clipboard, std::move(then));
            },
        .whenFired = [this](const std::shared_ptr<Run>& run,
                            std::function<void()> step) { whenFired(run, std::move(step)); },
        .afterFallbacks = [this](const std::shared_ptr<Run>& run) { pasteOnly_.afterFallbacks(run); },
        .silence = [this](const std::shared_ptr<Run>& run) { silence(run, std::nullopt); },
        .primaryChangedAt = [this] { return claimWatch_.changedAt(); },
        .notice =
            [this](std::string_view key) {
                // The key is a view that owns no characters, so a handler that keeps it must copy
                // it.
                if (onNotice) {
                    onNotice(key);
                }
            },
        .restoreRecorded =
            [this](bool restored) {
                // Both outcomes are reported, a failed restore as false.
                if (onClipboardRestoreRecorded) {
                    onClipboardRestoreRecorded(restored);
                }
            },
    };
}

}  // namespace glimmet
