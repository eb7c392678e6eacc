#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/platform/AccessibilityPort.h"
#include "app/platform/InputEventTap.h"
#include "app/platform/ProcessFacts.h"
#include "core/actions/AppCompatMatrix.h"

namespace glimmet {

// This program's own windows, as the capture sees them at the trigger.
struct OwnWindows {
    bool hasKeyWindow = false;
    // Click-through windows, which hit tests look through.
    std::set<std::int64_t> ignoredWindowNumbers;
    // Other visible windows, top-left origin.
    std::vector<AtSpiRect> visibleFramesAX;
};

// What a capture run asks of the desktop beyond the clipboards. The reads marked "capture queue"
// block and never run on the main thread; the rest are quick and run there.
class CaptureEnvironment {
  public:
    virtual ~CaptureEnvironment() = default;

    // Capture queue.
    virtual AtSpiReadResult readSelection(const AtSpiReadRequest& request) = 0;
    // Capture queue; none when the tab's address is unknown.
    virtual std::optional<std::string> browserDomain(const std::optional<std::string>& bundleID,
                                                     std::int32_t pid,
                                                     AppCompatMatrix::BrowserFamily family) = 0;
    // Capture queue: whether the accessibility bus knows this process at all (xterm is not on it).
    // False only when the bus said it does not: a bus that could not tell counts as knowing it.
    virtual bool canReachApplication(std::int32_t pid) = 0;
    // Enrichment queue; none when the menus do not tell.
    virtual std::optional<bool> isCutMenuItemEnabled(std::int32_t pid) = 0;

    // Main thread: the process owning PRIMARY (the copy-on-select selection), if known.
    virtual std::optional<std::int32_t> primaryOwnerPID() = 0;
    // Main thread: the desktop's entry for the application names it a terminal emulator; false as
    // well while the entries are not known.
    virtual bool hasTerminalEntry(const std::optional<std::string>& bundleID) = 0;
    // Main thread: the application of the topmost window under the pointer, screen lockers and
    // other windows the window manager does not list included; none when it states none. `at`:
    // where the gesture ended (top-left origin); without one, where the pointer is now.
    virtual std::optional<std::string> pointerWindowIdentity(std::optional<ScreenPoint> at) = 0;
    // Capture queue: the names the process runs under and the toolkits it maps; none where that is
    // not known (a process of another user or of a sandbox).
    virtual std::optional<ProcessFacts> processFacts(std::int32_t pid) = 0;
    // Capture queue: readies a program met for the first time for reading (a browser hands its
    // pages to the accessibility bus only once a client has read its document).
    virtual void prepareApplication(std::int32_t pid) = 0;
    virtual OwnWindows ownWindows() = 0;
    // Main thread, bottom-left origin.
    virtual ScreenPoint mouseLocation() = 0;
};

}  // namespace glimmet
