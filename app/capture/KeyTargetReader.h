#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/capture/CaptureEnvironment.h"
#include "app/capture/SyntheticKeyRule.h"
#include "app/platform/ProcessFacts.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/WorkspacePort.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// What the synthetic-key rule says of a program and the element holding its keyboard focus.
struct KeyVerdict {
    ProgramKind kind = ProgramKind::ordinary;
    // The program's own Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste where its keyboard focus is.
    bool takesKeys = false;

    bool operator==(const KeyVerdict&) const = default;
};

// Gathers what SyntheticKeyRule asks of a program (its identity, the names and toolkits of its
// process, its desktop entry, the bus's description of its focus) and asks it: the capture with
// what its own read found, every other road that would type a key into a program with a read of
// its own.
class KeyTargetReader {
  public:
    // `queue` runs the blocking reads (the bus, /proc); answers come back through `scheduler`.
    KeyTargetReader(CaptureEnvironment& environment, SerialQueue& queue, Scheduler& scheduler);

    // The verdict on what a read of the bus found, the process's facts and its desktop entry.
    static KeyVerdict judge(const std::optional<std::string>& identity,
                            const std::optional<ProcessFacts>& facts, bool terminalEntry,
                            const AtSpiReadResult& read);

    // Reads the program on the queue and answers once on the main thread. Without a read (the
    // token was cancelled first) the answer is no.
    void read(const RunningApplication& app, const CancellationToken& cancellation,
              std::function<void(KeyVerdict)> answer);

  private:
    CaptureEnvironment& environment_;
    SerialQueue& queue_;
    Scheduler& scheduler_;
};

}  // namespace glimmet
