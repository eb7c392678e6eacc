#pragma once

// The capture's read of the accessibility bus: the read on the capture queue, and when its answer
// stands (a browser's bus may lag the selection its claim of PRIMARY tells, a busy program's may
// answer late: read again for a while). Owns what the reads told of programs between captures
// (their toolkits, which bus tells hidden fields, shows selections, describes its focus, the last
// selection shown); what a read gives goes into the run. `SelectionCoordinator` starts it at stage 1
// and wires where an answer that stands goes; the claim watch asks it to read again or go on.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/capture/CaptureEnvironment.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/platform/ProcessFacts.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "core/config/MemoryLogRing.h"

namespace glimmet {

class CaptureBusRead {
  public:
    using Run = SelectionCaptureRun;
    using RunStep = std::function<void(const std::shared_ptr<Run>&)>;
    struct Services {
        CaptureEnvironment& environment;
        Scheduler& scheduler;
        SerialQueue& captureQueue;
        MemoryLogRing& logRing;
        std::string homeDirectory;
    };
    // What the bus read asks of the capture around it.
    struct Steps {
        std::function<bool(const Run&)> isStale;
        // Runs the step once the run's read of PRIMARY is in, starting it where none runs.
        std::function<void(const std::shared_ptr<Run>&, std::function<void()>)> withPrimary;
        // A read came in: what it tells of a program off the bus is kept.
        std::function<void(const SelectionCaptureStage1&)> noteOffBus;
        // The run no longer waits for its program's claim of PRIMARY.
        std::function<void(Run&)> endClaimWatch;
        // Runs the step after a pause, in place of the claim watch's step pending.
        std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
        // The run ends without a selection, with a line for the log.
        std::function<void(const std::shared_ptr<Run>&, std::string line)> silence;
        // The answer stands: the checks of it and what follows.
        RunStep complete;
    };

    // How long after a gesture whose program took PRIMARY a browser may take to show that
    // selection on the accessibility bus, and the pause between two reads meanwhile. Firefox just
    // started took up to 870 ms on a loaded machine.
    static constexpr std::chrono::milliseconds busCatchUpWait{2000};
    static constexpr std::chrono::milliseconds busRereadPause{40};
    // A GTK or Qt program busy with the very gesture may answer the bus after the read gave up;
    // the bus then leaves it alone for a quarter of a second, so it is read again after that,
    // until this long after the gesture, before PRIMARY stands in without its editability.
    static constexpr std::chrono::milliseconds lateBusRereadPause{260};
    static constexpr std::chrono::milliseconds lateBusWait{1100};

    CaptureBusRead(Services services, Steps steps);
    CaptureBusRead(const CaptureBusRead&) = delete;
    CaptureBusRead& operator=(const CaptureBusRead&) = delete;

    // Reads the selection over the accessibility bus on the capture queue, then proceeds.
    void read(const std::shared_ptr<Run>& run);
    // Goes on with the run once its answer stands, or reads again.
    void proceed(const std::shared_ptr<Run>& run);
    // The program's last read with words came from a toolkit that tells a hidden field on the bus.
    bool masksHiddenFields(std::int32_t pid) const { return masksHiddenFields_.contains(pid); }
    // The bus told the process's toolkits.
    bool knowsToolkits(std::int32_t pid) const { return toolkits_.contains(pid); }
    // The bus's last read of the process, running as `identity`, told a toolkit that keeps a hidden
    // field's text out of PRIMARY.
    bool keepsHiddenTextOutOfPrimary(std::int32_t pid, const std::optional<std::string>& identity) const;
    // The fingerprint of the selection the bus showed last, where that was the process's.
    std::optional<std::size_t> shownSelection(std::int32_t pid) const {
        return lastSelection_ && lastSelection_->first == pid ? std::optional(lastSelection_->second)
                                                              : std::nullopt;
    }

  private:
    // Keeps which programs' reads came from a toolkit that tells a hidden field on the bus.
    void noteMasking(const AtSpiReadResult& result);
    // Keeps what the bus's read told of its program's toolkits.
    void noteToolkits(const Run& run);
    // The gesture's program took PRIMARY, so it has a selection, yet the bus gave none: a
    // browser whose bus lags its selection, read again for a while.
    bool lagsBehindClaim(const Run& run) const;
    // Reads the bus again after a pause, the run going on from its answer.
    void readAgain(const std::shared_ptr<Run>& run, std::chrono::milliseconds pause = busRereadPause);
    // The gesture's program claims every selection it makes and is on the bus, yet the read ran
    // out before it described its focus, or came before the selection in a program whose bus
    // shows them: its answer is late, and is read again for a while.
    bool answersLate(const Run& run) const;
    // The gesture's PRIMARY holds other text than the bus gave (white space aside).
    static bool primaryHoldsOtherText(const Run& run);
    // It holds what the bus gave and more: the bus read part of a selection still growing.
    static bool primarySaysMore(const Run& run);
    std::uint64_t nowNs() const;

    Services services_;
    Steps steps_;
    // The last selection the bus showed for a program: its process and a fingerprint of the text
    // (never the text), to tell a browser's stale answer.
    std::optional<std::pair<std::int32_t, std::size_t>> lastSelection_;
    // Programs whose last read with words came from such a toolkit: their PRIMARY is not read
    // beside the bus at the trigger. Only a hint: each read's own result decides what is checked.
    std::set<std::int32_t> masksHiddenFields_;
    // The toolkits of the programs the bus read, by process and the identity it ran under.
    std::map<std::int32_t, std::pair<std::optional<std::string>, ProcessToolkits>> toolkits_;
    // Of those, the ones whose bus showed a selection's words, and described its focus.
    std::set<std::int32_t> showsSelections_;
    std::set<std::int32_t> describesFocus_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
