#pragma once

// The capture's checks of the bus's answer before any text is taken: protected programs, the
// rules, the compatibility profile and hidden fields; then the text taken, or the fallbacks asked.
// Owns nothing: what it finds (the program read, its profile and domain, the text) goes into the
// run. `SelectionCoordinator` calls it once the bus read's answer stands and wires what follows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/capture/ClipboardSelectionText.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/platform/Scheduler.h"
#include "app/platform/WorkspacePort.h"
#include "core/config/MemoryLogRing.h"

namespace glimmet {

class CaptureChecks {
  public:
    using Run = SelectionCaptureRun;
    using RunStep = std::function<void(const std::shared_ptr<Run>&)>;
    // What the checks ask of the capture around them.
    struct Steps {
        std::function<bool(const Run&)> isStale;
        // Runs the step once the run's read of PRIMARY is in, starting it where none runs.
        std::function<void(const std::shared_ptr<Run>&, std::function<void()>)> withPrimary;
        // The run ends without a selection, with a line for the log where one is due.
        std::function<void(const std::shared_ptr<Run>&,
                           std::optional<std::pair<MemoryLogRing::LogCategory, std::string>>)>
            silence;
        // The key verdict on the program read goes into the run.
        std::function<void(Run&)> judgeKeys;
        // A read of PRIMARY stopped at a limit.
        std::function<void(const std::shared_ptr<Run>&, ClipboardReadLimit)> dropOverLimit;
        // The bus gave no text: PRIMARY, CLIPBOARD, a copy.
        RunStep fallBack;
        // The text is taken, or none is: Paste alone, or silence.
        RunStep afterFallbacks;
        // A hotkey's program showed no selection: another program's PRIMARY, where it may be taken;
        // else the step given.
        std::function<void(const std::shared_ptr<Run>&, std::function<void()>)> takePrimaryElsewhere;
        // The program that came to the front last and when (uptime nanoseconds).
        std::function<std::optional<std::pair<std::int32_t, std::uint64_t>>()> latestActivation;
    };

    CaptureChecks(Scheduler& scheduler, Steps steps);
    CaptureChecks(const CaptureChecks&) = delete;
    CaptureChecks& operator=(const CaptureChecks&) = delete;

    void completeCapture(const std::shared_ptr<Run>& run);

  private:
    // The bus gave no text: the program's clipboards, as its kind allows.
    void completeWithoutBusText(const std::shared_ptr<Run>& run);

    Scheduler& scheduler_;
    Steps steps_;
};

}  // namespace glimmet
