#include "app/capture/PrimaryElsewhere.h"

#include "core/actions/AppRulePolicy.h"
#include "core/support/Utf8.h"

namespace glimmet {

PrimaryElsewhere::PrimaryElsewhere(CaptureEnvironment& environment, WorkspacePort& workspace,
                                   Clipboard& primary)
    : environment_(environment), workspace_(workspace), primary_(primary) {}

void PrimaryElsewhere::noteRelease(const EventMonitor::PlainClick& release, bool plain) {
    // Asked now: the window under the click may be covered by another by the time of a capture.
    const auto identity = environment_.pointerWindowIdentity(release.point);
    if (!identity) {
        return;
    }
    if (releases_.size() >= 64) {
        releases_.clear();
    }
    releases_[utf8::asciiLowercased(*identity)] = Release{release, plain};
}

std::optional<RunningApplication> PrimaryElsewhere::owner(
    std::optional<std::int32_t> readPID, std::optional<Scheduler::TimePoint> primaryChangedAt) {
    const auto pid = environment_.primaryOwnerPID();
    if (!pid || *pid == readPID || *pid == workspace_.selfPID()) {
        return std::nullopt;
    }
    auto app = workspace_.runningApplication(*pid);
    if (!app || !app->bundleID || AppRulePolicy::isProtectedApp(app->bundleID) ||
        clearedByClick(utf8::asciiLowercased(*app->bundleID), primaryChangedAt)) {
        return std::nullopt;
    }
    return app;
}

bool PrimaryElsewhere::clearedByClick(const std::string& identity,
                                      std::optional<Scheduler::TimePoint> primaryChangedAt) const {
    const auto found = releases_.find(identity);
    if (found == releases_.end() || !found->second.plain) {
        return false;
    }
    const auto& click = found->second.click;
    if (click.primaryChangeCount == primary_.changeCount()) {
        return true;
    }
    // Claimed since: again as the click was handled, or for a selection made after it.
    return primaryChangedAt && *primaryChangedAt >= click.at &&
           *primaryChangedAt - click.at < clickClaimWindow;
}

}  // namespace glimmet
