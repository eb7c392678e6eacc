// The selection coordinator's hotkey capture of the selection another program holds in PRIMARY,
// where the program in front shows none (see PrimaryElsewhere).
#include <utility>

#include "app/capture/CaptureClock.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/capture/SelectionCoordinator.h"

namespace glimmet {

void SelectionCoordinator::takePrimaryElsewhere(const std::shared_ptr<Run>& run,
                                                std::function<void()> otherwise) {
    auto owner = primaryElsewhere_.owner(run->pid, claimWatch_.changedAt());
    if (!owner) {
        return otherwise();
    }
    const auto profile = AppCompatMatrix::profile(owner->bundleID);
    if (profile.strategy == AppCompatMatrix::CaptureStrategy::disabled) {
        return otherwise();
    }
    // Its PRIMARY must not be a hidden field's plain text: its toolkit keeps that out (or it is
    // built on none with a bridge to the bus), or the bus showed these very words as its selection.
    const auto known = busToolkits_.find(owner->pid);
    const bool keepsHiddenTextOut =
        (!profile.browserFamily && known != busToolkits_.end() && known->second.first == owner->bundleID &&
         known->second.second.keepsHiddenTextOutOfPrimary()) ||
        offBus_.servable(*owner->bundleID, owner->pid).has_value();
    const bool busShowedItsSelection = lastBusSelection_ && lastBusSelection_->first == owner->pid;
    if (!keepsHiddenTextOut && !busShowedItsSelection) {
        return otherwise();
    }
    run->pbStartNs = nowNs();
    withClipboardText(run, Which::primary,
                      [this, run, owner = std::move(*owner), profile, keepsHiddenTextOut,
                       otherwise = std::move(otherwise)] {
                          if (isStale(*run)) {
                              return;
                          }
                          const auto& read = *run->primary.read;
                          if (read.exceeded) {
                              return dropOverLimit(run, *read.exceeded);
                          }
                          const bool shownOnTheBus =
                              read.text && lastBusSelection_ && lastBusSelection_->first == owner.pid &&
                              lastBusSelection_->second == selectionFingerprint(*read.text);
                          if ((!keepsHiddenTextOut && !shownOnTheBus) || !takeClipboardText(run, read)) {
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
                          run->pbMs = millisSince(run->pbStartNs, nowNs());
                          afterFallbacks(run);
                      });
}

}  // namespace glimmet
