#pragma once

// The capture's PRIMARY at the gesture: owns the watch for the gesture's program to claim PRIMARY
// (`PrimaryClaimWatch`, its one pending step) and which run it watches for; what a run learns (its
// claim, whether its program held PRIMARY) goes into that run. `SelectionCoordinator` starts it
// beside each bus read and wires its steps; the bus read ends the watch and borrows its pending
// step to read the bus again; the fallbacks ask when PRIMARY last changed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/capture/CaptureEnvironment.h"
#include "app/capture/PrimaryClaimWatch.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/platform/Clipboard.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

class CaptureClaimWatch {
  public:
    using Run = SelectionCaptureRun;
    using RunStep = std::function<void(const std::shared_ptr<Run>&)>;
    // What the watch asks of the capture around it.
    struct Steps {
        std::function<bool(const Run&)> isStale;
        // Runs the step once the run's read of PRIMARY is in, starting it where none runs.
        std::function<void(const std::shared_ptr<Run>&, std::function<void()>)> withPrimary;
        // Starts a read of PRIMARY for the run.
        RunStep readPrimary;
        RunStep showAhead;
        RunStep readBus;
        RunStep proceed;
        // The program's bus tells a hidden field itself.
        std::function<bool(std::int32_t)> masksHiddenFields;
    };

    CaptureClaimWatch(Clipboard& primary, CaptureEnvironment& environment, Scheduler& scheduler,
                      std::chrono::milliseconds wait, Steps steps);
    CaptureClaimWatch(const CaptureClaimWatch&) = delete;
    CaptureClaimWatch& operator=(const CaptureClaimWatch&) = delete;

    // PRIMARY, beside the accessibility read: read now where the gesture's program took it or holds
    // it, else its claim is watched for.
    void readBeside(const std::shared_ptr<Run>& run);
    // The run no longer waits for a claim.
    void end(Run& run);
    // Drops the step pending.
    void stop() { watch_.stop(); }
    // Runs `step` after `pause`, in place of any step pending.
    void after(std::chrono::milliseconds pause, std::function<void()> step) {
        watch_.after(pause, std::move(step));
    }
    // When PRIMARY last told a change.
    std::optional<Scheduler::TimePoint> changedAt() const { return watch_.changedAt(); }

  private:
    void watch(const std::shared_ptr<Run>& run);
    void scheduleCheck(const std::shared_ptr<Run>& run);
    // PRIMARY changed: the watched capture looks whether its program took it.
    void primaryChanged();
    // `timeUp`: the watch's own timer fired; a change told early leaves that timer running.
    void check(const std::shared_ptr<Run>& run, bool timeUp);
    // The gesture's program took PRIMARY: what was read before is not its selection.
    void readClaimed(const std::shared_ptr<Run>& run);

    Clipboard& primary_;
    CaptureEnvironment& environment_;
    Steps steps_;
    // The capture in flight looking for its gesture's PRIMARY, or waiting to read the bus again.
    std::weak_ptr<Run> watchedRun_;
    // Last: it stops telling PRIMARY's changes before the rest goes.
    PrimaryClaimWatch watch_;
};

}  // namespace glimmet
