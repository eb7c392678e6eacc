#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/platform/AccessibilityPort.h"
#include "app/platform/InputEventTap.h"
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
    // Main thread: a terminal emulator, where Control+C interrupts instead of copying.
    virtual bool isTerminal(const std::optional<std::string>& bundleID) = 0;
    // Main thread: a program where Control+C is no copy (a terminal, Emacs, a remote desktop):
    // it never gets a synthetic one.
    virtual bool readsCopyKeyOtherwise(const std::optional<std::string>& bundleID) = 0;
    // Main thread: the application of the topmost window under the pointer, screen lockers and
    // other windows the window manager does not list included; none when it states none. `at`:
    // where the gesture ended (top-left origin); without one, where the pointer is now.
    virtual std::optional<std::string> pointerWindowIdentity(std::optional<ScreenPoint> at) = 0;
    // Capture queue: the program is built on a toolkit whose text widgets put every selection made
    // with the mouse into PRIMARY (GTK, Qt), so a gesture it made no claim for selected nothing a
    // copy could give; false where that is not known.
    virtual bool claimsEverySelection(std::int32_t pid) = 0;
    // Capture queue: readies a program met for the first time for reading (a browser hands its
    // pages to the accessibility bus only once a client has read its document).
    virtual void prepareApplication(std::int32_t pid) = 0;
    virtual OwnWindows ownWindows() = 0;
    // Main thread, bottom-left origin.
    virtual ScreenPoint mouseLocation() = 0;
};

}  // namespace glimmet
