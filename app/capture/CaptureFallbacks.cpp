#include "app/capture/CaptureFallbacks.h"

#include <utility>

#include "app/capture/CaptureClock.h"
#include "app/capture/KeyTargetReader.h"
#include "core/support/Utf8.h"

namespace glimmet {

using Level = MemoryLogRing::LogLevel;
using Category = MemoryLogRing::LogCategory;

CaptureFallbacks::CaptureFallbacks(Services services, Steps steps)
    : services_(std::move(services)), steps_(std::move(steps)) {}

void CaptureFallbacks::log(Level level, Category category, std::string message) {
    services_.logRing.append(level, category, std::move(message));
}

std::uint64_t CaptureFallbacks::nowNs() const {
    return uptimeNs(services_.scheduler);
}

void CaptureFallbacks::judgeKeys(Run& run) {
    const auto verdict =
        KeyTargetReader::judge(run.bundleID, run.stage1.facts,
                               services_.environment.hasTerminalEntry(run.bundleID), run.stage1.result);
    run.kind = verdict.kind;
    run.takesKeys = verdict.takesKeys;
}

bool CaptureFallbacks::takeClipboardText(Run& run, const ClipboardSelectionText& read) {
    if (read.concealed || !read.text || isBlankText(*read.text)) {
        return false;
    }
    run.text = *read.text;
    run.channel =
        run.preflight.isManual ? SelectionCaptureChannel::manual : SelectionCaptureChannel::copyFallback;
    run.fromClipboard = true;
    return true;
}

void CaptureFallbacks::dropOverLimit(const std::shared_ptr<Run>& run, ClipboardReadLimit limit) {
    const auto& limits = ClipboardReader::limits;
    log(Level::warning, Category::clipboard,
        limit == ClipboardReadLimit::time
            ? "Selection read stopped at the time limit (" + std::to_string(limits.time.count()) + " ms)"
            : "Selection read stopped at the size limit (" + std::to_string(limits.bytes) + " bytes)");
    steps_.silence(run);
}

void CaptureFallbacks::fallBackToPrimary(const std::shared_ptr<Run>& run) {
    // PRIMARY first: X11's copy-on-select. After a mouse gesture it counts when its owner changed
    // since mouse-down; otherwise when the target owns it and the accessibility bus cannot reach
    // the target (an answer of "no selection" from a reachable application stands).
    const auto& preflight = run->preflight;
    bool primaryQualifies = run->primaryClaimed;
    if (!primaryQualifies && preflight.mouseDownChangeCounts) {
        primaryQualifies = services_.primary.changeCount() != preflight.mouseDownChangeCounts->primary;
    }
    // The gesture's program may have taken PRIMARY before the mouse-down was seen here, so an
    // owner that is not on the bus counts after a gesture too.
    if (!primaryQualifies && !run->stage1.targetReachable && preflight.mouseDownChangeCounts && run->pid) {
        primaryQualifies = services_.environment.primaryOwnerPID() == run->pid;
    }
    // A hotkey or a request: the program in front holds PRIMARY for the selection it shows, unless
    // its focused text told the bus it shows none, or a click in it since cleared the selection.
    if (!primaryQualifies && !preflight.mouseDownChangeCounts && run->pid &&
        !run->stage1.result.focusShowsNoSelection) {
        primaryQualifies =
            services_.environment.primaryOwnerPID() == run->pid && !primaryClearedByClick(*run);
    }
    if (!primaryQualifies) {
        return fallBackToClipboard(run);
    }
    steps_.withPrimary(run, [this, run] {
        if (steps_.isStale(*run)) {
            return;
        }
        const auto& read = *run->primary.read;
        if (read.exceeded) {
            return dropOverLimit(run, *read.exceeded);
        }
        if (takeClipboardText(*run, read)) {
            run->clipboardRoad = "primary selection";
            run->pbMs = millisSince(run->pbStartNs, nowNs());
            return steps_.afterFallbacks(run);
        }
        fallBackToClipboard(run);
    });
}

bool CaptureFallbacks::primaryClearedByClick(const Run& run) {
    const auto& click = services_.eventMonitor.lastPlainClick();
    if (!click) {
        return false;
    }
    // A program that keeps a cleared selection in PRIMARY (Emacs, Vim) claims it again as it
    // handles the click; a claim later than that is a selection made since (by the keyboard).
    const bool claimedSince = click->primaryChangeCount != services_.primary.changeCount();
    const auto changedAt = steps_.primaryChangedAt();
    const bool claimedWithTheClick =
        changedAt && *changedAt >= click->at && *changedAt - click->at < clickClaimWindow;
    if (claimedSince && !claimedWithTheClick) {
        return false;
    }
    const auto clicked = services_.environment.pointerWindowIdentity(click->point);
    return clicked && run.bundleID && utf8::asciiLowercased(*clicked) == utf8::asciiLowercased(*run.bundleID);
}

void CaptureFallbacks::fallBackToClipboard(const std::shared_ptr<Run>& run) {
    // Copy-on-select into CLIPBOARD: the program wrote there since the mouse went down.
    const auto& counts = run->preflight.mouseDownChangeCounts;
    if (!counts || services_.clipboard.changeCount() == counts->pasteboard) {
        return fallBackToCopy(run);
    }
    steps_.withClipboard(run, [this, run] {
        if (steps_.isStale(*run)) {
            return;
        }
        const auto& read = *run->clipboard.read;
        if (read.exceeded) {
            return dropOverLimit(run, *read.exceeded);
        }
        if (!read.autoGenerated && takeClipboardText(*run, read)) {
            run->clipboardRoad = "clipboard";
            run->clipboardKeepsText = true;
            run->pbMs = millisSince(run->pbStartNs, nowNs());
            return steps_.afterFallbacks(run);
        }
        fallBackToCopy(run);
    });
}

void CaptureFallbacks::fallBackToCopy(const std::shared_ptr<Run>& run) {
    const auto& preflight = run->preflight;
    // Every road but the copy key is spent; where the key may do harm, the capture ends with none.
    const auto withoutCopy = [this, run](std::optional<std::string> why) {
        if (why) {
            log(Level::debug, Category::accessibility, "No synthetic copy: " + *why);
        }
        run->pbMs = millisSince(run->pbStartNs, nowNs());
        return steps_.afterFallbacks(run);
    };
    const std::string app = run->appName.value_or(orUnknown(run->bundleID));
    if (preflight.isTerminal || run->kind != ProgramKind::ordinary || run->profile.supportsCopyOnSelect) {
        // Control+C interrupts a terminal, is a prefix key in Emacs and goes on to the machine a
        // viewer shows: PRIMARY was the only source.
        return withoutCopy(std::nullopt);
    }
    if (run->clipboardSilent) {
        // The clipboard's owner does not answer: its content could not be put back after a copy.
        return withoutCopy(std::nullopt);
    }
    const auto& result = run->stage1.result;
    if (run->stage1.targetReachable && !result.isFocusDescribed) {
        // The program is on the bus but its read failed or ran out before the focused element's
        // role was known: the key could land in a password field.
        return withoutCopy("the focused element of " + app + " was not described");
    }
    if (!run->takesKeys) {
        // Only a text the bus describes, in a toolkit that binds the key to copy, takes it as one.
        return withoutCopy("nothing tells that Ctrl+C copies in " + app);
    }
    if (result.focusShowsNoSelection) {
        // Its text told the bus it shows no selection: a copy would take nothing, or a whole line.
        return withoutCopy(app + " shows no selection");
    }
    const bool claimsEverySelection = run->stage1.facts && run->stage1.facts->toolkits.claimsEverySelection();
    if (preflight.mouseDownChangeCounts && !run->primaryClaimed && claimsEverySelection) {
        // Its text widgets claim PRIMARY for every selection of visible text: without a claim the
        // gesture selected hidden text (a password field off the bus) or nothing, and a copy can
        // only do harm.
        return withoutCopy(app + " made no selection of visible text");
    }
    if (run->heldFor) {
        // No key goes to another program while its gesture may still go on.
        return steps_.whenFired(run, [this, run] {
            if (!steps_.isStale(*run)) {
                fallBackToCopy(run);
            }
        });
    }
    if (!services_.clipboardManagers) {
        return copyWithKeys(run);
    }
    // The text the program copies would stay in a manager's history after the clipboard is put
    // back: the capture goes on without it, and the person is told why once.
    services_.clipboardManagers->ask([this, alive = std::weak_ptr<int>(alive_), run, app,
                                      withoutCopy](const std::optional<std::string>& manager) {
        if (alive.expired() || steps_.isStale(*run)) {
            return;
        }
        if (!manager) {
            return copyWithKeys(run);
        }
        if (services_.clipboardManagers->takeNotice()) {
            steps_.notice(clipboardManagerNotice);
        }
        withoutCopy("a clipboard manager (" + *manager + ") would keep what " + app + " copies");
    });
}

void CaptureFallbacks::copyWithKeys(const std::shared_ptr<Run>& run) {
    const auto& preflight = run->preflight;
    const auto clipboardChannel =
        preflight.isManual ? SelectionCaptureChannel::manual : SelectionCaptureChannel::copyFallback;
    const bool protect = preflight.config.clipboardProtectionEnabled;
    std::weak_ptr<int> alive = alive_;
    auto onRestored = [this, alive, protect](bool restored) {
        if (alive.expired() || !protect) {
            return;
        }
        steps_.restoreRecorded(restored);
        if (!restored) {
            log(Level::warning, Category::clipboard,
                "Clipboard snapshot restoration failed after fallback capture");
        }
    };
    // The program read, by the bus's process and the one in front at the trigger: the copy key
    // goes nowhere else, however long the snapshot takes.
    KeyDestination destination;
    for (const auto& pid : {run->pid, preflight.targetPID}) {
        if (pid) {
            destination.pids.push_back(*pid);
        }
    }
    if (run->bundleID) {
        destination.identities.push_back(*run->bundleID);
    }
    services_.snapshotter.readSelectedTextViaCopyDeferredRestore(
        // Not cancelled with the run: a copy that is under way must finish so its restore can put
        // the user's clipboard back.
        protect, simulatedCopyTimeoutMs, SyntheticKeyProfile{false}, std::move(destination),
        std::move(onRestored), CancellationToken{},
        [this, alive, run, clipboardChannel](ClipboardSnapshotter::CopyReadResult copied) {
            if (alive.expired() || steps_.isStale(*run)) {
                if (copied.restoreTask) {
                    copied.restoreTask();
                }
                return;
            }
            if (copied.text) {
                auto text = utf8::repaired(*copied.text);
                if (!isBlankText(text)) {
                    run->text = std::move(text);
                    run->channel = clipboardChannel;
                    run->fromClipboard = true;
                    run->clipboardKeepsText = !copied.restoreTask;
                }
            }
            run->pbMs = millisSince(run->pbStartNs, nowNs());
            // The user's clipboard comes back at once, before anything else may look at it.
            if (copied.restoreTask) {
                copied.restoreTask();
                services_.snapshotter.runPendingRestore();
            }
            steps_.afterFallbacks(run);
        });
}

}  // namespace glimmet
