#include "app/capture/CaptureDelivery.h"

#include <chrono>
#include <string>
#include <utility>

#include "app/capture/CaptureClock.h"
#include "core/support/NumberFormat.h"
#include "core/support/Unicode.h"

namespace glimmet {

using Level = MemoryLogRing::LogLevel;
using Category = MemoryLogRing::LogCategory;

namespace {

std::string channelName(SelectionCaptureChannel channel) {
    switch (channel) {
        case SelectionCaptureChannel::accessibility:
            return "accessibility";
        case SelectionCaptureChannel::copyFallback:
            return "clipboard copy";
        case SelectionCaptureChannel::emptyEditable:
            return "emptyEditable";
        case SelectionCaptureChannel::manual:
            return "manual";
    }
    return "accessibility";
}

// From the gesture's input to the capture's start, its trigger and the capture's end, with the
// input's absolute time so that a measure outside can line it up with its own clock (both
// monotonic), and its delivery: the time it was read less the display server's time of it (a
// millisecond clock).
std::string gestureTimingsLine(const EventMonitor::TriggerInput& input, std::uint64_t startedNs,
                               std::uint64_t firedNs, std::uint64_t capturedNs) {
    const auto inputNs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(input.seenAt.time_since_epoch()).count());
    std::string line = "Gesture timings: inputAtUs=" + std::to_string(inputNs / 1000);
    if (input.serverTime != 0) {
        const auto readMs = static_cast<std::uint32_t>(inputNs / 1'000'000);
        const auto lag = static_cast<std::int32_t>(readMs - input.serverTime);
        if (lag >= 0 && lag < 60'000) {
            line += " lagMs=" + std::to_string(lag);
        }
    }
    return line + " startedMs=" + number::formatFixed(millisSince(inputNs, startedNs), 2) +
           " firedMs=" + number::formatFixed(millisSince(inputNs, firedNs), 2) +
           " capturedMs=" + number::formatFixed(millisSince(inputNs, capturedNs), 2);
}

}  // namespace

CaptureDelivery::CaptureDelivery(Services services, Steps steps)
    : services_(std::move(services)), steps_(std::move(steps)) {}

void CaptureDelivery::log(Level level, std::string message) {
    services_.logRing.append(level, Category::engine, std::move(message));
}

std::uint64_t CaptureDelivery::nowNs() const {
    return uptimeNs(services_.scheduler);
}

void CaptureDelivery::cancelEnrichment() {
    if (activeEnrichment_) {
        activeEnrichment_->cancel();
        activeEnrichment_.reset();
    }
}

void CaptureDelivery::analyzeAndDeliver(const std::shared_ptr<Run>& run) {
    run->analysis = TextAnalysis::empty();
    if (run->text.empty()) {
        run->analyzeMs = 0;
    } else if (!run->fromClipboard && run->stage1.precomputedAnalysis) {
        run->analysis = *run->stage1.precomputedAnalysis;
        run->analyzeMs = run->stage1.precomputedAnalyzeMs;
    } else if (run->text.size() > mainThreadAnalysisLimit &&
               unicode::graphemeCountUpTo(run->text, mainThreadAnalysisLimit) > mainThreadAnalysisLimit) {
        // Every character takes a byte at least: a short text needs no count at all.
        std::weak_ptr<int> alive = alive_;
        auto& scheduler = services_.scheduler;
        const std::string home = services_.homeDirectory;
        services_.captureQueue.async([this, run, alive, &scheduler, home] {
            const auto start = uptimeNs(scheduler);
            auto analysis = analyzeSelection(run->text, home);
            const auto ms = millisSince(start, uptimeNs(scheduler));
            scheduler.post([this, run, alive, analysis = std::move(analysis), ms]() mutable {
                // Gone with its coordinator: nothing of it is touched, and nothing is left to put back
                // (a copy's clipboard came back as it was read).
                if (alive.expired()) {
                    return;
                }
                run->analysis = std::move(analysis);
                run->analyzeMs = ms;
                deliver(run);
            });
        });
        return;
    } else {
        const auto start = nowNs();
        run->analysis = analyzeSelection(run->text, services_.homeDirectory);
        run->analyzeMs = millisSince(start, nowNs());
    }
    deliver(run);
}

void CaptureDelivery::deliver(const std::shared_ptr<Run>& run) {
    if (steps_.isStale(*run)) {
        return;
    }
    // The enrichment need not wait for a held trigger: what it finds by then shows with the
    // capsule instead of widening it a moment later.
    if (!run->text.empty()) {
        startEnrichment(run);
    }
    steps_.whenFired(run, [this, run] { deliverFired(run); });
}

void CaptureDelivery::deliverFired(const std::shared_ptr<Run>& run) {
    if (steps_.isStale(*run)) {
        return;
    }
    const auto& preflight = run->preflight;
    const auto& result = run->stage1.result;
    const auto deliveredNs = nowNs();
    // What the user waited for beyond the gesture's own wait.
    const double totalMs = millisSince(run->firedNs, deliveredNs);
    SelectionContext context;
    context.id = Uuid::random();
    context.text = run->text;
    context.isEditable = result.isEditable;
    context.hasClipboardText = hasClipboardText(*run);
    context.takesClipboardKeys = run->takesKeys;
    context.sourcePID = run->pid;
    context.sourceBundleID = run->bundleID;
    context.sourceAppName = run->appName;
    if (result.targetWindowLayer) {
        context.sourceWindowLayer = *result.targetWindowLayer;
    }
    context.browserDomain = run->domain;
    const bool isGesture = !preflight.isManual && !preflight.isKeyboardSelection;
    if (run->profile.prefersMouseAnchorFallback && isGesture) {
        context.selectionRect = preflight.fallbackAnchorRect;
    } else if (run->kind == ProgramKind::terminal || run->fromClipboard) {
        // A terminal's bus gives no rectangle worth trusting (Konsole's is its window's corner), and
        // a text from a clipboard has none of its own: the gesture's place, else the pointer.
        context.selectionRect = preflight.fallbackAnchorRect;
    } else {
        context.selectionRect = result.selectionRect.value_or(preflight.fallbackAnchorRect);
    }
    context.mouseLocation = preflight.fallbackAnchorRect;
    context.captureChannel = run->channel;
    context.captureLatencyMs = totalMs;
    context.analysis = run->analysis;
    context.timestamp = services_.scheduler.wallNow();
    if (auto found = std::exchange(run->enrichment, std::nullopt)) {
        SelectionEnrichment::apply(context, std::move(*found));
    }
    const auto appText = run->appName.value_or(run->bundleID.value_or("Unknown"));
    // A text read outside the bus names its road: PRIMARY is no copy.
    std::string channel = channelName(run->channel);
    if (run->channel == SelectionCaptureChannel::copyFallback) {
        channel = std::string(run->clipboardRoad);
    } else if (run->channel == SelectionCaptureChannel::manual && run->fromClipboard) {
        channel += " (" + std::string(run->clipboardRoad) + ")";
    }
    const auto timings = [&] {
        return "(" + appText + ", " + channel + "): axMs=" + number::formatFixed(run->stage1.axMs, 2) +
               " pbMs=" + number::formatFixed(run->pbMs, 2) +
               " analyzeMs=" + number::formatFixed(run->analyzeMs, 2) +
               " totalMs=" + number::formatFixed(totalMs, 2);
    };
    if (run->shownAhead && steps_.joinShownAhead(run, context)) {
        // Shown from PRIMARY already: the bus's answer joins it in place.
        log(Level::debug, "Bus answer joined the shown selection " + timings());
        offerLatePaste(run, context);
        steps_.finish(run);
        return;
    }
    run->delivered = context;

    steps_.present(*run, context);
    const auto capturedLine = [appText, channel, totalMs](std::size_t characters) {
        return "Captured " + std::to_string(characters) + " chars from " + appText + " via " + channel +
               " in " + number::formatFixed(totalMs, 1) + "ms";
    };
    if (!run->analysis.isTruncatedForScanning) {
        log(Level::info, capturedLine(static_cast<std::size_t>(run->analysis.characterCount)));
    } else {
        // The analysis stopped counting at its limit; the whole count waits until the capsule is up.
        std::weak_ptr<int> alive = alive_;
        auto& scheduler = services_.scheduler;
        services_.captureQueue.async([this, run, alive, &scheduler, capturedLine] {
            const std::size_t characters = unicode::graphemeCount(run->text);
            scheduler.post([this, alive, line = capturedLine(characters)]() mutable {
                if (!alive.expired()) {
                    log(Level::info, std::move(line));
                }
            });
        });
    }
    log(Level::debug, "Capture timings " + timings());
    logGestureTimings(*run, deliveredNs);
    offerLatePaste(run, context);
    steps_.finish(run);
}

void CaptureDelivery::logGestureTimings(const Run& run, std::uint64_t deliveredNs) {
    const auto& preflight = run.preflight;
    if (preflight.triggerInput) {
        log(Level::debug,
            gestureTimingsLine(*preflight.triggerInput, preflight.startNs, run.firedNs, deliveredNs));
    }
}

void CaptureDelivery::offerLatePaste(const std::shared_ptr<Run>& run, const SelectionContext& context) {
    if (!run->preflight.initialHasClipboardText && !context.hasClipboardText && context.isEditable) {
        steps_.withClipboard(run, [this, run] {
            if (steps_.isStale(*run) || !run->clipboard.read->holdsText) {
                return;
            }
            // Joins what the enrichment may have added already.
            run->delivered->hasClipboardText = true;
            steps_.enriched(*run->delivered);
        });
    }
}

void CaptureDelivery::startEnrichment(const std::shared_ptr<Run>& run) {
    const auto questions =
        SelectionEnrichment::questionsFor(run->analysis, run->preflight.config, run->stage1.result.isEditable,
                                          run->profile, run->fromClipboard, run->pid, run->bundleID);
    if (questions.asksNothing()) {
        return;
    }
    if (activeEnrichment_) {
        activeEnrichment_->cancel();
    }
    CancellationToken token;
    activeEnrichment_ = token;
    const auto generation = run->preflight.generation;
    std::weak_ptr<int> alive = alive_;
    auto& scheduler = services_.scheduler;
    const auto selfPID = services_.workspace.selfPID();
    auto& environment = services_.environment;
    auto& dictionary = services_.dictionary;
    // The spell checker loads its dictionaries at its first word: off the main thread, as the
    // probe and the lookup.
    auto& spelling = services_.spellChecker;
    services_.enrichmentQueue.async([=, this, &environment, &dictionary, &spelling, &scheduler] {
        auto answers =
            SelectionEnrichment::find(questions, selfPID, environment, dictionary, spelling, token);
        if (!answers) {
            return;
        }
        scheduler.post([=, this, found = std::move(*answers)]() mutable {
            if (!alive.expired() && !token.isCancelled() && generation == steps_.generation()) {
                takeEnrichment(run, std::move(found));
            }
        });
    });
}

void CaptureDelivery::takeEnrichment(const std::shared_ptr<Run>& run, SelectionEnrichment::Found found) {
    if (!run->delivered) {
        run->enrichment = std::move(found);
        return;
    }
    auto copy = *run->delivered;
    if (!SelectionEnrichment::apply(copy, std::move(found))) {
        return;
    }
    run->delivered = copy;
    steps_.enriched(copy);
}

}  // namespace glimmet
