// The selection coordinator's PRIMARY at the gesture: read beside the bus where its program took it
// or holds it, else its claim watched for.
#include "app/capture/SelectionCaptureRun.h"
#include "app/capture/SelectionCoordinator.h"

namespace glimmet {

void SelectionCoordinator::readPrimaryBeside(const std::shared_ptr<Run>& run) {
    const auto& preflight = run->preflight;
    const auto& counts = preflight.mouseDownChangeCounts;
    // A program whose bus tells a hidden field itself (GTK 3) is not sent a request for its
    // selection while it answers the bus, at the trigger or at its claim: the two wait for each
    // other in its loop. Its PRIMARY is read only where something asks for it.
    run->readsPrimaryBeside = !preflight.targetPID || !masksHiddenFields_.contains(*preflight.targetPID);
    if (counts && services_.primary.changeCount() != counts->primary) {
        run->primaryClaimed = true;
        if (run->showsAhead) {
            // Shown once read; the bus read waits for it where the two must not overlap.
            withClipboardText(run, Which::primary, [this, run, readBusAfter = !run->readsPrimaryBeside] {
                showAhead(run);
                if (readBusAfter && !isStale(*run)) {
                    readAccessibility(run);
                }
            });
        } else if (run->readsPrimaryBeside) {
            withClipboardText(run, Which::primary, [] {});
        }
    } else {
        // A program that holds PRIMARY handles the gesture before it answers a request that came
        // after it: read at once. Another may still take it (see watchPrimaryClaim).
        // A program off the bus is the one the gesture was in, which may not be in front yet.
        const auto target =
            run->stage1Done && run->stage1.result.pid ? run->stage1.result.pid : preflight.targetPID;
        run->primaryHeldByTarget = target && services_.environment.primaryOwnerPID() == target;
        if (run->primaryHeldByTarget && run->readsPrimaryBeside) {
            withClipboardText(run, Which::primary, [] {});
        }
        if (counts) {
            watchPrimaryClaim(run);
        }
    }
}

void SelectionCoordinator::watchPrimaryClaim(const std::shared_ptr<Run>& run) {
    run->watchingClaim = true;
    claimWatchedRun_ = run;
    scheduleClaimCheck(run);
}

void SelectionCoordinator::scheduleClaimCheck(const std::shared_ptr<Run>& run) {
    claimWatch_.scheduleCheck(run->preflight.startNs, [this, run] { checkPrimaryClaim(run, true); });
}

void SelectionCoordinator::primaryChanged() {
    if (const auto run = claimWatchedRun_.lock(); run && run->watchingClaim) {
        checkPrimaryClaim(run, false);
    }
}

void SelectionCoordinator::checkPrimaryClaim(const std::shared_ptr<Run>& run, bool timeUp) {
    if (isStale(*run) || !run->watchingClaim) {
        return;
    }
    if (services_.primary.changeCount() != run->preflight.mouseDownChangeCounts->primary) {
        run->primaryClaimed = true;
        readClaimedPrimary(run);
    } else if (claimWatch_.waiting(run->preflight.startNs)) {
        if (timeUp) {
            scheduleClaimCheck(run);
        }
        return;
    }
    run->watchingClaim = false;
    claimWatch_.stop();
    proceedWhenReady(run);
}

void SelectionCoordinator::readClaimedPrimary(const std::shared_ptr<Run>& run) {
    // What was read before the claim is the previous owner's.
    ClipboardSlot& slot = run->primary;
    if (slot.reading) {
        slot.readAgain = true;
        return;
    }
    slot.read.reset();
    if (run->readsPrimaryBeside) {
        startClipboardRead(run, Which::primary);
    }
}

}  // namespace glimmet
