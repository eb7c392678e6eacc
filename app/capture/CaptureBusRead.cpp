#include "app/capture/CaptureBusRead.h"

#include <functional>
#include <string>
#include <utility>

#include "app/capture/CaptureClock.h"
#include "core/support/NumberFormat.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {

using Level = MemoryLogRing::LogLevel;
using Category = MemoryLogRing::LogCategory;

namespace {

// What two readings of one selection share, whatever white space and embedded objects each
// serialization adds: its other characters.
std::string visibleCharacters(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        const char32_t c = utf8::decodeNext(text, offset);
        if (!unicode::isWhitespaceOrNewline(c) && c != U'\uFFFC') {
            kept.append(text.substr(start, offset - start));
        }
    }
    return kept;
}

}  // namespace

std::size_t selectionFingerprint(std::string_view text) {
    return std::hash<std::string>{}(visibleCharacters(text));
}

CaptureBusRead::CaptureBusRead(Services services, Steps steps)
    : services_(std::move(services)), steps_(std::move(steps)) {}

std::uint64_t CaptureBusRead::nowNs() const {
    return uptimeNs(services_.scheduler);
}

bool CaptureBusRead::keepsHiddenTextOutOfPrimary(std::int32_t pid,
                                                 const std::optional<std::string>& identity) const {
    const auto known = toolkits_.find(pid);
    return known != toolkits_.end() && known->second.first == identity &&
           known->second.second.keepsHiddenTextOutOfPrimary();
}

void CaptureBusRead::read(const std::shared_ptr<Run>& run) {
    const auto& preflight = run->preflight;
    const auto& rules = preflight.config.rules;
    const bool wantsDomain = rules.enableBrowserDomainRules && !rules.excludedBrowserDomains.empty() &&
                             preflight.profile.browserFamily && preflight.targetPID;
    auto& environment = services_.environment;
    auto& scheduler = services_.scheduler;
    std::weak_ptr<int> alive = alive_;
    const std::string home = services_.homeDirectory;
    // The job outlives the coordinator when the program quits during a read: it touches only the
    // run and the services, which outlive the queue.
    services_.captureQueue.async([self = this, run, wantsDomain, &environment, &scheduler, alive, home] {
        if (run->token.isCancelled()) {
            scheduler.post([] {});
            return;
        }
        const auto& preflight = run->preflight;
        AtSpiReadRequest request;
        request.enableManualAX = preflight.profile.enableManualAccessibility;
        request.mouseScreenPointAX = preflight.mousePointAX;
        request.targetPID = preflight.targetPID;
        request.targetBundleID = preflight.bundleID;
        request.targetAppName = preflight.appName;
        request.primaryScreenHeight = preflight.primaryScreenHeight;
        request.secondaryMousePointAX = preflight.secondaryMousePointAX;
        request.isManualTrigger = preflight.isManual;
        request.rulesConfig = preflight.config.rules;
        request.ignoredSelfWindowNumbers = preflight.ownWindows.ignoredWindowNumbers;
        request.selfVisibleWindowFramesAX = preflight.ownWindows.visibleFramesAX;
        const auto readStart = uptimeNs(scheduler);
        SelectionCaptureStage1 stage1;
        stage1.result = environment.readSelection(request);
        if (stage1.result.text) {
            stage1.result.text = utf8::repaired(*stage1.result.text);
        }
        stage1.axMs = millisSince(readStart, uptimeNs(scheduler));
        const auto& result = stage1.result;
        if (!result.isProtectedOrExcluded && !result.isSecureField && !result.isExcludedChrome &&
            result.text && !isBlankText(*result.text)) {
            const auto analyzeStart = uptimeNs(scheduler);
            stage1.precomputedAnalysis = analyzeSelection(*result.text, home);
            stage1.precomputedAnalyzeMs = millisSince(analyzeStart, uptimeNs(scheduler));
        }
        if (wantsDomain) {
            stage1.browserDomain = environment.browserDomain(preflight.bundleID, *preflight.targetPID,
                                                             *preflight.profile.browserFamily);
        }
        const auto pid = result.pid ? result.pid : preflight.targetPID;
        stage1.targetReachable = !pid || environment.canReachApplication(*pid);
        stage1.facts = pid ? environment.processFacts(*pid) : std::nullopt;
        scheduler.post([self, run, alive, stage1 = std::move(stage1)]() mutable {
            if (alive.expired() || run->token.isCancelled()) {
                return;
            }
            run->stage1 = std::move(stage1);
            run->stage1Done = true;
            self->noteMasking(run->stage1.result);
            self->noteToolkits(*run);
            self->steps_.noteOffBus(run->stage1);
            self->proceed(run);
        });
    });
}

void CaptureBusRead::noteMasking(const AtSpiReadResult& result) {
    // A read without words tells nothing of the program.
    if (!result.pid || !result.text || isBlankText(*result.text)) {
        return;
    }
    if (!result.masksHiddenFields) {
        masksHiddenFields_.erase(*result.pid);
        return;
    }
    if (masksHiddenFields_.size() >= 64) {
        masksHiddenFields_.clear();
    }
    masksHiddenFields_.insert(*result.pid);
}

void CaptureBusRead::noteToolkits(const Run& run) {
    const auto& stage1 = run.stage1;
    if (!stage1.result.pid || !stage1.targetReachable) {
        return;
    }
    if (!stage1.facts) {
        toolkits_.erase(*stage1.result.pid);
        showsSelections_.erase(*stage1.result.pid);
        describesFocus_.erase(*stage1.result.pid);
        return;
    }
    if (toolkits_.size() >= 64) {
        toolkits_.clear();
        showsSelections_.clear();
        describesFocus_.clear();
    }
    toolkits_[*stage1.result.pid] = std::pair(stage1.result.bundleID, stage1.facts->toolkits);
    if (stage1.result.text && !isBlankText(*stage1.result.text)) {
        showsSelections_.insert(*stage1.result.pid);
    }
    if (stage1.result.isFocusDescribed) {
        describesFocus_.insert(*stage1.result.pid);
    }
}

void CaptureBusRead::proceed(const std::shared_ptr<Run>& run) {
    if (run->proceeded || !run->stage1Done || steps_.isStale(*run)) {
        return;
    }
    // Without text from the accessibility read, PRIMARY may still be taken by the gesture.
    const auto& result = run->stage1.result;
    const bool silenced = result.isProtectedOrExcluded || result.isSecureField || result.isExcludedChrome;
    // A program off the bus that held PRIMARY already was read at the trigger.
    const bool readAlready = run->primaryHeldByTarget && !run->stage1.targetReachable;
    // An empty field the click landed in has nothing to claim: its paste-only capsule waits for none.
    const bool emptyField = result.isConfirmedEmptyEditable && result.isHitTargetEditable;
    // An editable text waits for the gesture's claim as well, unless its program holds PRIMARY
    // already and so answers with its selection now: GTK 4 shows a hidden entry's text as plain
    // text on the bus, and only the mask characters its claim puts into PRIMARY tell it, which a
    // busy machine may deliver after the bus answered. A program whose bus tells a hidden field
    // itself (GTK 3) is not waited for.
    const bool waitsForText = !result.text || isBlankText(*result.text);
    const bool waitsForMask = result.isEditable && !run->primaryHeldByTarget && !result.masksHiddenFields;
    // A browser's bus may still hold the selection it showed last time: the gesture's claim of
    // PRIMARY tells whether a new one was made (see below).
    const bool repeatsPrevious = !waitsForText && run->preflight.profile.browserFamily && result.pid &&
                                 lastSelection_ && lastSelection_->first == *result.pid &&
                                 lastSelection_->second == selectionFingerprint(*result.text);
    if (run->watchingClaim && !silenced && !readAlready && !emptyField &&
        (waitsForText || waitsForMask || repeatsPrevious)) {
        return;
    }
    if (!silenced && waitsForText && answersLate(*run)) {
        // A read that ran out is answered again after the bus's pause for the program; one made
        // before the program took its selection, at once.
        return readAgain(run, result.isFocusDescribed ? busRereadPause : lateBusRereadPause);
    }
    if (!silenced && waitsForText && lagsBehindClaim(*run)) {
        // A browser hands its selection to the bus after it took PRIMARY, and on its first
        // selections after a start that takes a while. Its PRIMARY may hold a password field's
        // plain text and cannot stand in for the bus, which is asked again.
        return readAgain(run);
    }
    // A browser that took PRIMARY for a new selection yet shows its previous one on the bus. Its
    // PRIMARY may hold a password field's plain text: compared, never shown.
    const bool mayBeBehind = !silenced && repeatsPrevious && run->primaryClaimed;
    // A browser's bus may take its selection while a drag still ends: PRIMARY, claimed after the
    // press, then holds more than the bus gave. Compared as well, never shown.
    const bool mayBeShort = !silenced && !waitsForText && lagsBehindClaim(*run);
    if ((mayBeBehind || mayBeShort) && !run->primary.read) {
        return steps_.withPrimary(run, [this, run] { proceed(run); });
    }
    const bool behind = mayBeBehind && primaryHoldsOtherText(*run);
    if (mayBeShort && !behind && primarySaysMore(*run)) {
        return readAgain(run);
    }
    const auto app = orUnknown(result.appName ? result.appName : run->preflight.appName);
    const auto readsLine = [&](const char* outcome) {
        return "Accessibility bus read " + std::to_string(run->rereads + 1) + " times; " + app + outcome +
               number::formatFixed(millisSince(run->preflight.startNs, nowNs()), 1) + " ms)";
    };
    if (behind && lagsBehindClaim(*run)) {
        run->gavePrevious = true;
        return readAgain(run);
    }
    run->proceeded = true;
    steps_.endClaimWatch(*run);
    if (behind) {
        // Its previous selection is never shown as the new one.
        return steps_.silence(run, readsLine(" still showed its previous selection ("));
    }
    if (!waitsForText && result.pid) {
        lastSelection_ = std::pair(*result.pid, selectionFingerprint(*result.text));
    }
    if (run->rereads > 0) {
        services_.logRing.append(Level::debug, Category::accessibility,
                                 readsLine(waitsForText        ? " never showed its selection ("
                                           : run->gavePrevious ? " showed its new selection late ("
                                                               : " showed its selection late ("));
    }
    steps_.complete(run);
}

void CaptureBusRead::readAgain(const std::shared_ptr<Run>& run, std::chrono::milliseconds pause) {
    run->stage1Done = false;
    ++run->rereads;
    steps_.after(pause, [this, run] {
        if (!steps_.isStale(*run)) {
            read(run);
        }
    });
}

bool CaptureBusRead::lagsBehindClaim(const Run& run) const {
    const auto& preflight = run.preflight;
    return run.primaryClaimed && preflight.mouseDownChangeCounts && preflight.profile.browserFamily &&
           run.stage1.targetReachable && samePID(run.stage1.result.pid, preflight.targetPID) &&
           millisSince(preflight.startNs, nowNs()) < static_cast<double>(busCatchUpWait.count());
}

bool CaptureBusRead::answersLate(const Run& run) const {
    const auto& stage1 = run.stage1;
    const auto& result = stage1.result;
    // A toolkit that claims PRIMARY for every selection made, and did for this one: the bus has a
    // selection to describe, and a bridge that answers, only late while the program is busy.
    // Its answer is late where the read ran out before it described the focus, in a program whose
    // bus described it before (Emacs's never does), or where it described it before the program
    // took the selection, in a program whose bus showed its selections before.
    const bool madeSelection = run.primaryClaimed || run.primaryHeldByTarget;
    const bool late = result.pid && (result.isFocusDescribed ? showsSelections_.contains(*result.pid)
                                                             : describesFocus_.contains(*result.pid));
    return madeSelection && late && stage1.targetReachable && stage1.facts &&
           stage1.facts->toolkits.claimsEverySelection() && !stage1.facts->toolkits.gecko &&
           !stage1.facts->toolkits.libreOffice &&
           millisSince(run.preflight.startNs, nowNs()) + static_cast<double>(lateBusRereadPause.count()) <
               static_cast<double>(lateBusWait.count());
}

bool CaptureBusRead::primarySaysMore(const Run& run) {
    const auto& primary = run.primary.read;
    if (!run.stage1.result.text || !primary || !primary->text || primary->concealed || primary->exceeded) {
        return false;
    }
    const std::string bus = visibleCharacters(*run.stage1.result.text);
    const std::string whole = visibleCharacters(*primary->text);
    return whole.size() > bus.size() && whole.find(bus) != std::string::npos;
}

bool CaptureBusRead::primaryHoldsOtherText(const Run& run) {
    const auto& primary = run.primary.read;
    return run.stage1.result.text && primary && primary->text && !primary->concealed && !primary->exceeded &&
           !isBlankText(*primary->text) &&
           selectionFingerprint(*primary->text) != selectionFingerprint(*run.stage1.result.text);
}

}  // namespace glimmet
