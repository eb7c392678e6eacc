// The selection coordinator's checks of the bus's answer before any text is taken: protected
// programs, the rules, the compatibility profile and hidden fields.
#include <string_view>
#include <utility>

#include "app/capture/HiddenTextMask.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/capture/SelectionCoordinator.h"
#include "core/actions/AppRulePolicy.h"

namespace glimmet {

using Category = MemoryLogRing::LogCategory;
using AppCompatMatrix::CaptureStrategy;

void SelectionCoordinator::completeCapture(const std::shared_ptr<Run>& run) {
    if (isStale(*run)) {
        return;
    }
    const auto& preflight = run->preflight;
    const auto& result = run->stage1.result;
    if (preflight.isPalette) {
        run->previousApp = std::exchange(pendingPalettePreviousApp_, std::nullopt);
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
        return silence(run, std::pair(Category::rules, line + " (" + bundleText + ")"));
    }
    if (latestActivatedApp_ && latestActivatedApp_->second >= preflight.startNs && run->pid &&
        latestActivatedApp_->first != *run->pid &&
        !samePID(latestActivatedApp_->first, preflight.targetPID)) {
        return silence(run, std::nullopt);
    }
    run->profile =
        run->bundleID == preflight.bundleID ? preflight.profile : AppCompatMatrix::profile(run->bundleID);
    judgeKeys(*run);
    if (run->kind == ProgramKind::terminal) {
        run->profile = AppCompatMatrix::terminalProfile(run->profile);
    }
    if (run->profile.strategy == CaptureStrategy::disabled) {
        return silence(run, std::pair(Category::rules,
                                      "Capture disabled by compatibility profile (" + bundleText + ")"));
    }
    if (run->profile.browserFamily && samePID(run->pid, preflight.targetPID)) {
        run->domain = run->stage1.browserDomain;
    }
    const auto& rules = preflight.config.rules;
    if (!preflight.isManual) {
        if (!AppRulePolicy::shouldAllowAutoTrigger(run->bundleID, run->domain, rules)) {
            return silence(run, std::pair(Category::rules, "Auto trigger excluded by rule (" +
                                                               run->domain.value_or(bundleText) + ")"));
        }
    } else if (AppRulePolicy::isProtectedApp(run->bundleID)) {
        return silence(
            run, std::pair(Category::rules, "Manual trigger silenced in protected app (" + bundleText + ")"));
    }
    if (result.isSecureField) {
        return silence(run, std::pair(Category::accessibility, "Capture silenced in secure field (" +
                                                                   run->appName.value_or(bundleText) + ")"));
    }
    if (result.isExcludedChrome) {
        return silence(run, std::nullopt);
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
            return withClipboardText(run, Which::primary, [this, run] {
                if (isStale(*run)) {
                    return;
                }
                // A field that did not answer for its PRIMARY cannot be told from a hidden one.
                if (const auto exceeded = run->primary.read->exceeded) {
                    return dropOverLimit(run, *exceeded);
                }
                if (HiddenTextMask::masksText(*run->primary.read, run->text)) {
                    return silence(run, std::pair(Category::accessibility,
                                                  "Capture silenced in secure field (" +
                                                      run->appName.value_or(orUnknown(run->bundleID)) + ")"));
                }
                afterFallbacks(run);
            });
        }
        return afterFallbacks(run);
    }
    if (preflight.isManual) {
        // Nothing where the focus is: the selection another program still holds may be the one.
        return takePrimaryElsewhere(run, [this, run] { completeWithoutBusText(run); });
    }
    completeWithoutBusText(run);
}

void SelectionCoordinator::completeWithoutBusText(const std::shared_ptr<Run>& run) {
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
        return afterFallbacks(run);
    }
    if (run->profile.browserFamily || (run->stage1.facts && run->stage1.facts->toolkits.chromiumEngine)) {
        // A browser, and any program on Chromium's engine, puts the plain text of a password field
        // into PRIMARY and its copy as well: where its page said nothing over the accessibility
        // bus, no clipboard can tell a password from a word.
        return afterFallbacks(run);
    }
    run->pbStartNs = nowNs();
    fallBackToPrimary(run);
}

}  // namespace glimmet
