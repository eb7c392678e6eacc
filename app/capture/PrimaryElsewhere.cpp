#include "app/capture/PrimaryElsewhere.h"

#include <utility>

#include "app/capture/CaptureClock.h"
#include "app/capture/CaptureFallbacks.h"
#include "core/actions/AppCompatMatrix.h"
#include "core/actions/AppRulePolicy.h"
#include "core/support/Utf8.h"

namespace glimmet {

PrimaryElsewhere::PrimaryElsewhere(CaptureEnvironment& environment, WorkspacePort& workspace,
                                   Clipboard& primary, Scheduler& scheduler, Steps steps)
    : environment_(environment),
      workspace_(workspace),
      primary_(primary),
      scheduler_(scheduler),
      steps_(std::move(steps)) {}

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

void PrimaryElsewhere::watchReleases(bool watched) {
    if (!watched) {
        watchedFromChangeCount_.reset();
    } else if (!watchedFromChangeCount_) {
        watchedFromChangeCount_ = primary_.changeCount();
    }
}

std::optional<RunningApplication> PrimaryElsewhere::owner(std::optional<std::int32_t> readPID) const {
    const auto pid = environment_.primaryOwnerPID();
    if (!pid || *pid == readPID || *pid == workspace_.selfPID()) {
        return std::nullopt;
    }
    // A click that cleared the selection may have gone unseen: PRIMARY last changed before the
    // watch of releases began.
    if (!watchedFromChangeCount_ || primary_.changeCount() == *watchedFromChangeCount_) {
        return std::nullopt;
    }
    auto app = workspace_.runningApplication(*pid);
    if (!app || !app->bundleID || AppRulePolicy::isProtectedApp(app->bundleID) ||
        clearedByClick(utf8::asciiLowercased(*app->bundleID), steps_.primaryChangedAt())) {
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
           *primaryChangedAt - click.at < CaptureFallbacks::clickClaimWindow;
}

void PrimaryElsewhere::take(const std::shared_ptr<Run>& run, std::function<void()> otherwise) {
    auto owner = this->owner(run->pid);
    if (!owner) {
        return otherwise();
    }
    const auto profile = AppCompatMatrix::profile(owner->bundleID);
    if (profile.strategy == AppCompatMatrix::CaptureStrategy::disabled) {
        return otherwise();
    }
    // Its PRIMARY must not be a hidden field's plain text: its toolkit keeps that out (or it is
    // built on none with a bridge to the bus), or the bus showed these very words as its selection.
    const bool keepsHiddenTextOut =
        !profile.browserFamily && steps_.keepsHiddenTextOut(owner->pid, owner->bundleID);
    const auto shown = steps_.busShownSelection(owner->pid);
    if (!keepsHiddenTextOut && !shown) {
        return otherwise();
    }
    run->pbStartNs = uptimeNs(scheduler_);
    steps_.withPrimary(run, [this, run, owner = std::move(*owner), profile, keepsHiddenTextOut, shown,
                             otherwise = std::move(otherwise)] {
        if (steps_.isStale(*run)) {
            return;
        }
        const auto& read = *run->primary.read;
        if (read.exceeded) {
            return steps_.dropOverLimit(run, *read.exceeded);
        }
        const bool shownOnTheBus = read.text && shown && *shown == selectionFingerprint(*read.text);
        if ((!keepsHiddenTextOut && !shownOnTheBus) || !CaptureFallbacks::takeClipboardText(*run, read)) {
            return otherwise();
        }
        // The owner's selection: nothing of the program in front (its field, its keys, its
        // page).
        AtSpiReadResult ownerRead;
        ownerRead.pid = owner.pid;
        ownerRead.bundleID = owner.bundleID;
        ownerRead.appName = owner.localizedName;
        run->stage1.result = std::move(ownerRead);
        run->pid = owner.pid;
        run->bundleID = owner.bundleID;
        run->appName = owner.localizedName;
        run->profile = profile;
        run->kind = ProgramKind::ordinary;
        run->takesKeys = false;
        run->domain.reset();
        run->clipboardRoad = "primary selection of another program";
        run->pbMs = millisSince(run->pbStartNs, uptimeNs(scheduler_));
        steps_.afterFallbacks(run);
    });
}

}  // namespace glimmet
