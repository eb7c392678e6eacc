#pragma once

// PRIMARY ahead of the bus: a drag whose program holds PRIMARY for it shows that text at once, where
// the program's toolkit is known to keep a hidden field's text out of PRIMARY; the bus's answer then
// joins the shown selection (its editability, its rectangle), or replaces its words, or withdraws
// it. Owns nothing that lives past a run: what it shows goes into the run. `SelectionCoordinator`
// asks `mayShowAhead` as a capture begins and withdraws what a dropped run showed; the claim watch
// calls `showAhead` once PRIMARY's read is in, the delivery `joinShownAhead`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/CaptureEnvironment.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/platform/Clipboard.h"
#include "app/platform/Scheduler.h"
#include "core/config/MemoryLogRing.h"
#include "core/support/Uuid.h"
#include "core/text/SelectionContext.h"

namespace glimmet {

class CaptureAhead {
  public:
    using Run = SelectionCaptureRun;
    struct Services {
        Clipboard& primary;
        CaptureEnvironment& environment;
        Scheduler& scheduler;
        MemoryLogRing& logRing;
        std::string homeDirectory;
    };
    // What showing PRIMARY ahead asks of the capture around it.
    struct Steps {
        std::function<bool(const Run&)> isStale;
        // Runs the step now, or once the run's trigger fires.
        std::function<void(const std::shared_ptr<Run>&, std::function<void()>)> whenFired;
        // The bus's last read of this very process told a toolkit that keeps a hidden field's text
        // out of PRIMARY.
        std::function<bool(std::int32_t, const std::optional<std::string>&)> keepsHiddenTextOut;
        // A selection shown, or a shown one with what the bus added, as the process's; a shown one
        // taken back.
        std::function<void(std::optional<std::int32_t>, const SelectionContext&)> present;
        std::function<void(std::optional<std::int32_t>, const SelectionContext&)> enriched;
        std::function<void(const Uuid&)> withdrawn;
        // From the gesture's input to the delivery, for a measure outside to line up.
        std::function<void(const Run&, std::uint64_t)> logGestureTimings;
    };

    CaptureAhead(Services services, Steps steps);
    CaptureAhead(const CaptureAhead&) = delete;
    CaptureAhead& operator=(const CaptureAhead&) = delete;

    // A drag whose program holds PRIMARY for it at the trigger, in a program whose toolkit is known
    // to keep a hidden field's text out of PRIMARY: PRIMARY is shown without waiting for the bus.
    bool mayShowAhead(const Run& run) const;
    // PRIMARY's read is in: shown at once where it may be.
    void showAhead(const std::shared_ptr<Run>& run);
    // The run's selection, as its bus answer made it: joined to the one shown ahead (true), or, where
    // the words differ, to be shown in its place (false).
    bool joinShownAhead(const std::shared_ptr<Run>& run, SelectionContext& context);
    void withdrawShownAhead(Run& run);

  private:
    Services services_;
    Steps steps_;
};

}  // namespace glimmet
