#include "app/capture/CaptureClaimWatch.h"

#include <utility>

namespace glimmet {

CaptureClaimWatch::CaptureClaimWatch(Clipboard& primary, CaptureEnvironment& environment,
                                     Scheduler& scheduler, std::chrono::milliseconds wait, Steps steps)
    : primary_(primary),
      environment_(environment),
      steps_(std::move(steps)),
      watch_(primary, scheduler, wait) {
    watch_.listen([this] { primaryChanged(); });
}

void CaptureClaimWatch::readBeside(const std::shared_ptr<Run>& run) {
    const auto& preflight = run->preflight;
    const auto& counts = preflight.mouseDownChangeCounts;
    // A program whose bus tells a hidden field itself (GTK 3) is not sent a request for its
    // selection while it answers the bus, at the trigger or at its claim: the two wait for each
    // other in its loop. Its PRIMARY is read only where something asks for it.
    run->readsPrimaryBeside = !preflight.targetPID || !steps_.masksHiddenFields(*preflight.targetPID);
    if (counts && primary_.changeCount() != counts->primary) {
        run->primaryClaimed = true;
        if (run->showsAhead) {
            // Shown once read; the bus read waits for it where the two must not overlap.
            steps_.withPrimary(run, [this, run, readBusAfter = !run->readsPrimaryBeside] {
                steps_.showAhead(run);
                if (readBusAfter && !steps_.isStale(*run)) {
                    steps_.readBus(run);
                }
            });
        } else if (run->readsPrimaryBeside) {
            steps_.withPrimary(run, [] {});
        }
    } else {
        // A program that holds PRIMARY handles the gesture before it answers a request that came
        // after it: read at once. Another may still take it (see watch).
        // A program off the bus is the one the gesture was in, which may not be in front yet.
        const auto target =
            run->stage1Done && run->stage1.result.pid ? run->stage1.result.pid : preflight.targetPID;
        run->primaryHeldByTarget = target && environment_.primaryOwnerPID() == target;
        if (run->primaryHeldByTarget && run->readsPrimaryBeside) {
            steps_.withPrimary(run, [] {});
        }
        if (counts) {
            watch(run);
        }
    }
}

void CaptureClaimWatch::end(Run& run) {
    if (run.watchingClaim) {
        run.watchingClaim = false;
        watch_.stop();
    }
}

void CaptureClaimWatch::watch(const std::shared_ptr<Run>& run) {
    run->watchingClaim = true;
    watchedRun_ = run;
    scheduleCheck(run);
}

void CaptureClaimWatch::scheduleCheck(const std::shared_ptr<Run>& run) {
    watch_.scheduleCheck(run->preflight.startNs, [this, run] { check(run, true); });
}

void CaptureClaimWatch::primaryChanged() {
    if (const auto run = watchedRun_.lock(); run && run->watchingClaim) {
        check(run, false);
    }
}

void CaptureClaimWatch::check(const std::shared_ptr<Run>& run, bool timeUp) {
    if (steps_.isStale(*run) || !run->watchingClaim) {
        return;
    }
    if (primary_.changeCount() != run->preflight.mouseDownChangeCounts->primary) {
        run->primaryClaimed = true;
        readClaimed(run);
    } else if (watch_.waiting(run->preflight.startNs)) {
        if (timeUp) {
            scheduleCheck(run);
        }
        return;
    }
    run->watchingClaim = false;
    watch_.stop();
    steps_.proceed(run);
}

void CaptureClaimWatch::readClaimed(const std::shared_ptr<Run>& run) {
    // What was read before the claim is the previous owner's.
    ClipboardSlot& slot = run->primary;
    if (slot.reading) {
        slot.readAgain = true;
        return;
    }
    slot.read.reset();
    if (run->readsPrimaryBeside) {
        steps_.readPrimary(run);
    }
}

}  // namespace glimmet
