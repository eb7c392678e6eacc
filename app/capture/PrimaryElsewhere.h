#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/capture/CaptureEnvironment.h"
#include "app/capture/EventMonitor.h"
#include "app/platform/Clipboard.h"
#include "app/platform/Scheduler.h"
#include "app/platform/WorkspacePort.h"

namespace glimmet {

// The selection another program holds in PRIMARY, for a hotkey or the palette whose program in
// front shows none. A click into a second program takes the focus while the first keeps its word
// selected, and PRIMARY with it: by X's convention still the selection the person made last,
// unless a plain click in the owner since PRIMARY last changed cleared it (a terminal or a Qt text
// keeps PRIMARY then, Emacs and Vim claim it again as they handle the click). Main thread only.
class PrimaryElsewhere {
  public:
    PrimaryElsewhere(CaptureEnvironment& environment, WorkspacePort& workspace, Clipboard& primary);

    // A left press and release outside the panels: the program under it keeps it as its latest.
    void noteRelease(const EventMonitor::PlainClick& release, bool plain);
    // The program holding PRIMARY, where it is another than the one read (`readPID`) and this one,
    // guards no secrets and no click in it cleared its selection. `primaryChangedAt`: when PRIMARY
    // last told a change, if known.
    std::optional<RunningApplication> owner(std::optional<std::int32_t> readPID,
                                            std::optional<Scheduler::TimePoint> primaryChangedAt);

    // How soon after a click that cleared its selection a program may claim PRIMARY again for it.
    static constexpr std::chrono::milliseconds clickClaimWindow{500};

  private:
    struct Release {
        EventMonitor::PlainClick click;
        bool plain = false;
    };
    bool clearedByClick(const std::string& identity,
                        std::optional<Scheduler::TimePoint> primaryChangedAt) const;

    CaptureEnvironment& environment_;
    WorkspacePort& workspace_;
    Clipboard& primary_;
    // The latest release in each program, by its lower-cased identity.
    std::map<std::string, Release> releases_;
};

}  // namespace glimmet
