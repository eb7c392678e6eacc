#pragma once

// The capture after its fallbacks: a hidden field's mask is silenced, and a run without a selection
// offers Paste alone in an empty editable place or ends in silence. Owns nothing that lives past a
// run. The checks, the fallbacks and `PrimaryElsewhere` reach `afterFallbacks` through
// `SelectionCoordinator`, which wires where a run goes from here.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/capture/SelectionCaptureRun.h"
#include "app/platform/Scheduler.h"
#include "core/config/MemoryLogRing.h"

namespace glimmet {

class CapturePasteOnly {
  public:
    using Run = SelectionCaptureRun;
    // What the step after the fallbacks asks of the capture around it.
    struct Steps {
        std::function<bool(const Run&)> isStale;
        // Runs the step once the run's read of CLIPBOARD is in, starting it where none runs.
        std::function<void(const std::shared_ptr<Run>&, std::function<void()>)> withClipboard;
        // Ends the run without a capsule, with the line to log, if any.
        std::function<void(const std::shared_ptr<Run>&,
                           std::optional<std::pair<MemoryLogRing::LogCategory, std::string>>)>
            silence;
        // The run's text (or none, for Paste alone) goes to the delivery.
        std::function<void(const std::shared_ptr<Run>&)> deliver;
    };

    CapturePasteOnly(Scheduler& scheduler, Steps steps);
    CapturePasteOnly(const CapturePasteOnly&) = delete;
    CapturePasteOnly& operator=(const CapturePasteOnly&) = delete;

    void afterFallbacks(const std::shared_ptr<Run>& run);

  private:
    void decideEmptySelection(const std::shared_ptr<Run>& run);

    Scheduler& scheduler_;
    Steps steps_;
};

}  // namespace glimmet
