#include "app/capture/CaptureChecks.h"

#include <string_view>
#include <utility>

#include "app/capture/CaptureClock.h"
#include "app/capture/HiddenTextMask.h"
#include "core/actions/AppRulePolicy.h"

namespace glimmet {

using Category = MemoryLogRing::LogCategory;
using AppCompatMatrix::CaptureStrategy;

CaptureChecks::CaptureChecks(Scheduler& scheduler, Steps steps)
    : scheduler_(scheduler), steps_(std::move(steps)) {}

void CaptureChecks::completeCapture(const std::shared_ptr<Run>& run) {
    if (steps_.isStale(*run)) {
        return;
    }
    const auto& preflight = run->preflight;
    const auto& result = run->stage1.result;
    if (preflight.isPalette) {
        run->previousApp = std::exchange(run->palettePreviousApp, std::nullopt);
    }
    run->pid = result.pid ? result.pid : preflight.targetPID;
    run->bundleID = result.bundleID ? result.bundleID : preflight.bundleID;
    run->appName = result.appName ? result.appName : preflight.appName;
    const auto bundleText = orUnknown(run->bundleID);

    if (result.isProtectedOrExcluded) {
        std::string line;
        if (AppRulePolicy::isProtectedApp(run->bundleID)) {
            line = preflight.isManual ? "Manual trigger silenced in protected app"
                                      : "Auto trigger silenced in protected app";
        } else {
            line = "Auto trigger excluded by app rules";
        }
        return steps_.silence(run, std::pair(Category::rules, line + " (" + bundleText + ")"));
    }
    if (const auto latest = steps_.latestActivation(); latest && latest->second >= preflight.startNs &&
                                                       run->pid && latest->first != *run->pid &&
                                                       !samePID(latest->first, preflight.targetPID)) {
        return steps_.silence(run, std::nullopt);
    }
    run->profile =
        run->bundleID == preflight.bundleID ? preflight.profile : AppCompatMatrix::profile(run->bundleID);
    steps_.judgeKeys(*run);
    if (run->kind == ProgramKind::terminal) {
        run->profile = AppCompatMatrix::terminalProfile(run->profile);
    }
    if (run->profile.strategy == CaptureStrategy::disabled) {
        return steps_.silence(run, std::pair(Category::rules, "Capture disabled by compatibility profile (" +
                                                                  bundleText + ")"));
    }
    if (run->profile.browserFamily && samePID(run->pid, preflight.targetPID)) {
        run->domain = run->stage1.browserDomain;
    }
    const auto& rules = preflight.config.rules;
    if (!preflight.isManual) {
        if (!AppRulePolicy::shouldAllowAutoTrigger(run->bundleID, run->domain, rules)) {
            return steps_.silence(
                run, std::pair(Category::rules,
                               "Auto trigger excluded by rule (" + run->domain.value_or(bundleText) + ")"));
        }
    } else if (AppRulePolicy::isProtectedApp(run->bundleID)) {
        return steps_.silence(
            run, std::pair(Category::rules, "Manual trigger silenced in protected app (" + bundleText + ")"));
    }
    if (result.isSecureField) {
        return steps_.silence(
            run, std::pair(Category::accessibility,
                           "Capture silenced in secure field (" + run->appName.value_or(bundleText) + ")"));
    }
    if (result.isExcludedChrome) {
        return steps_.silence(run, std::nullopt);
    }
    run->text = result.text.value_or("");
    run->channel =
        preflight.isManual ? SelectionCaptureChannel::manual : SelectionCaptureChannel::accessibility;
    if (!isBlankText(run->text)) {
        // GTK 4 shows an entry whose text is hidden as plain text on the bus; only its PRIMARY,
        // which it fills with mask characters, tells it from a plain field. GTK 3's bus tells one
        // itself (its role, and mask characters for its words).
        if (result.isEditable && (run->primaryClaimed || run->primaryHeldByTarget) &&
            !result.masksHiddenFields) {
            return steps_.withPrimary(run, [this, run] {
                if (steps_.isStale(*run)) {
                    return;
                }
                // A field that did not answer for its PRIMARY cannot be told from a hidden one.
                if (const auto exceeded = run->primary.read->exceeded) {
                    return steps_.dropOverLimit(run, *exceeded);
                }
                if (HiddenTextMask::masksText(*run->primary.read, run->text)) {
                    return steps_.silence(
                        run, std::pair(Category::accessibility,
                                       "Capture silenced in secure field (" +
                                           run->appName.value_or(orUnknown(run->bundleID)) + ")"));
                }
                steps_.afterFallbacks(run);
            });
        }
        return steps_.afterFallbacks(run);
    }
    if (preflight.isManual) {
        // Nothing where the focus is: the selection another program still holds may be the one.
        return steps_.takePrimaryElsewhere(run, [this, run] { completeWithoutBusText(run); });
    }
    completeWithoutBusText(run);
}

void CaptureChecks::completeWithoutBusText(const std::shared_ptr<Run>& run) {
    const auto& preflight = run->preflight;
    const auto& result = run->stage1.result;
    const bool sameTarget = samePID(run->pid, preflight.targetPID);
    const bool directCopy = (sameTarget || result.isTargetKeyboardFocused)
                                ? AppCompatMatrix::prefersDirectClipboardCopy(run->bundleID)
                                : true;
    const bool confirmedEmpty =
        result.isConfirmedEmptyEditable && result.isHitTargetEditable && preflight.allowsEmptyEditablePaste;
    if (run->profile.strategy == CaptureStrategy::accessibilityOnly || directCopy ||
        (confirmedEmpty && !run->profile.alwaysAttemptCopyFallback)) {
        return steps_.afterFallbacks(run);
    }
    if (run->profile.browserFamily || (run->stage1.facts && run->stage1.facts->toolkits.chromiumEngine)) {
        // A browser, and any program on Chromium's engine, puts the plain text of a password field
        // into PRIMARY and its copy as well: where its page said nothing over the accessibility
        // bus, no clipboard can tell a password from a word.
        return steps_.afterFallbacks(run);
    }
    run->pbStartNs = uptimeNs(scheduler_);
    steps_.fallBack(run);
}

}  // namespace glimmet
