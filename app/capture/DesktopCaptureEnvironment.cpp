/*
 * Answers the capture's questions by passing each to the collaborator that can know it: the
 * selection reader, the domain reader, the accessibility bus, the application catalogue or a
 * window-side function. It keeps no results of its own, so every call asks afresh. Bus lookups by
 * pid are given 80 ms each. A window-side function that was not supplied yields an empty or
 * default answer instead of being called.
 */
#include "app/capture/DesktopCaptureEnvironment.h"

#include <chrono>

#include "core/support/Utf8.h"

namespace glimmet {

DesktopCaptureEnvironment::DesktopCaptureEnvironment(AtSpiSelectionReader& reader,
                                                     BrowserDomainReader& domains,
                                                     AccessibilityPort& accessibility,
                                                     ApplicationCatalogue& catalogue, WindowSide windows)
    : reader_(reader),
      domains_(domains),
      accessibility_(accessibility),
      catalogue_(catalogue),
      windows_(std::move(windows)) {}

AtSpiReadResult DesktopCaptureEnvironment::readSelection(const AtSpiReadRequest& request) {
    return reader_.readSelection(request);
}

std::optional<std::string> DesktopCaptureEnvironment::browserDomain(
    const std::optional<std::string>& bundleID, std::int32_t pid, AppCompatMatrix::BrowserFamily family) {
    return domains_.currentDomainFast(bundleID, pid, family);
}

// Only a definite `absent` gives false; every other outcome of the lookup counts as reachable.
bool DesktopCaptureEnvironment::canReachApplication(std::int32_t pid) {
    // A registry that ran out or failed tells nothing: the program may be on the bus with a focus
    // the read could not describe.
    return accessibility_.findApplication(pid, std::chrono::milliseconds(80)).presence !=
           AtSpiApplicationLookup::Presence::absent;
}

// nullopt also covers a program whose element was not found, which keeps "unknown" apart from
// "disabled".
std::optional<bool> DesktopCaptureEnvironment::isCutMenuItemEnabled(std::int32_t pid) {
    const auto app = accessibility_.applicationElement(pid, std::chrono::milliseconds(80));
    if (!app) {
        return std::nullopt;
    }
    return reader_.isCutMenuItemEnabled(*app);
}

std::optional<std::int32_t> DesktopCaptureEnvironment::primaryOwnerPID() {
    // Calling an empty std::function throws std::bad_function_call, hence the test here and in the
    // other window-side answers.
    return windows_.primaryOwnerPID ? windows_.primaryOwnerPID() : std::nullopt;
}

// The catalogue is asked with the id in ASCII lower case, so "Org.Example.Term" is looked up as
// "org.example.term". A missing or empty id, an unknown entry and an entry without the category
// all give false.
bool DesktopCaptureEnvironment::hasTerminalEntry(const std::optional<std::string>& bundleID) {
    if (!bundleID || bundleID->empty()) {
        return false;
    }
    const auto entry = catalogue_.entry(utf8::asciiLowercased(*bundleID));
    return entry && entry->hasCategory("TerminalEmulator");
}

std::optional<std::string> DesktopCaptureEnvironment::pointerWindowIdentity(std::optional<ScreenPoint> at) {
    return windows_.pointerWindowIdentity ? windows_.pointerWindowIdentity(at) : std::nullopt;
}

std::optional<ProcessFacts> DesktopCaptureEnvironment::processFacts(std::int32_t pid) {
    return windows_.processFacts ? windows_.processFacts(pid) : std::nullopt;
}

void DesktopCaptureEnvironment::prepareApplication(std::int32_t pid) {
    if (reader_.manualAccessibilityPIDs().contains(pid)) {
        return;  // done once per process
    }
    // Without an element nothing is switched on here, and a later call for the same pid looks
    // again.
    if (const auto app = accessibility_.applicationElement(pid, std::chrono::milliseconds(80))) {
        reader_.enableManualAccessibilityIfNeeded(*app, pid);
    }
}

OwnWindows DesktopCaptureEnvironment::ownWindows() {
    return windows_.ownWindows ? windows_.ownWindows() : OwnWindows{};
}

ScreenPoint DesktopCaptureEnvironment::mouseLocation() {
    // Unlike the optional answers, this default carries no sign that the function was missing.
    return windows_.mouseLocation ? windows_.mouseLocation() : ScreenPoint{};
}

}  // namespace glimmet
