#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/CaptureEnvironment.h"
#include "app/capture/EventMonitor.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/platform/Clipboard.h"
#include "app/platform/Scheduler.h"
#include "app/platform/WorkspacePort.h"

namespace glimmet {

// The selection another program holds in PRIMARY, for a hotkey or the palette whose program in
// front shows none. A click into a second program takes the focus while the first keeps its word
// selected, and PRIMARY with it: by X's convention still the selection the person made last,
// unless a plain click in the owner since PRIMARY last changed cleared it (a terminal or a Qt text
// keeps PRIMARY then, Emacs and Vim claim it again as they handle the click). Such a click goes
// unseen while releases are not watched, so PRIMARY is taken only where it changed since the
// watch last began. Owns the latest release seen in each program and that watch; the capture's
// checks call `take`, the event monitor's releases reach `noteRelease` and its starts and stops
// `watchReleases` through `SelectionCoordinator`. Main thread only.
class PrimaryElsewhere {
  public:
    using Run = SelectionCaptureRun;
    // What taking another program's PRIMARY asks of the capture around it.
    struct Steps {
        std::function<bool(const Run&)> isStale;
        // Runs the step once the run's read of PRIMARY is in, starting it where none runs.
        std::function<void(const std::shared_ptr<Run>&, std::function<void()>)> withPrimary;
        // A read of PRIMARY stopped at a limit.
        std::function<void(const std::shared_ptr<Run>&, ClipboardReadLimit)> dropOverLimit;
        // The text is taken.
        std::function<void(const std::shared_ptr<Run>&)> afterFallbacks;
        // When PRIMARY last told a change, if known.
        std::function<std::optional<Scheduler::TimePoint>()> primaryChangedAt;
        // The process, running as the identity, keeps a hidden field's text out of PRIMARY: its
        // toolkit does, or it draws its own text off the bus.
        std::function<bool(std::int32_t, const std::optional<std::string>&)> keepsHiddenTextOut;
        // The fingerprint of the selection the bus last showed, where that was the process's.
        std::function<std::optional<std::size_t>(std::int32_t)> busShownSelection;
    };

    PrimaryElsewhere(CaptureEnvironment& environment, WorkspacePort& workspace, Clipboard& primary,
                     Scheduler& scheduler, Steps steps);
    PrimaryElsewhere(const PrimaryElsewhere&) = delete;
    PrimaryElsewhere& operator=(const PrimaryElsewhere&) = delete;

    // A left press and release outside the panels: the program under it keeps it as its latest.
    void noteRelease(const EventMonitor::PlainClick& release, bool plain);
    // Whether the event monitor watches left releases now.
    void watchReleases(bool watched);
    // A hotkey's program showed no selection: another program's PRIMARY is taken where it still
    // stands and cannot be a hidden field's text; `otherwise` goes on without it.
    void take(const std::shared_ptr<Run>& run, std::function<void()> otherwise);

  private:
    // The program holding PRIMARY, where it is another than the one read (`readPID`) and this one,
    // guards no secrets and no click in it cleared its selection.
    std::optional<RunningApplication> owner(std::optional<std::int32_t> readPID) const;
    struct Release {
        EventMonitor::PlainClick click;
        bool plain = false;
    };
    bool clearedByClick(const std::string& identity,
                        std::optional<Scheduler::TimePoint> primaryChangedAt) const;

    CaptureEnvironment& environment_;
    WorkspacePort& workspace_;
    Clipboard& primary_;
    Scheduler& scheduler_;
    Steps steps_;
    // The latest release in each program, by its lower-cased identity.
    std::map<std::string, Release> releases_;
    // PRIMARY's change count as the current watch of releases began; none while unwatched.
    std::optional<std::int64_t> watchedFromChangeCount_;
};

}  // namespace glimmet
