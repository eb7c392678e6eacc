/*
 * Declares the desktop's implementation of the capture environment, which joins four long-lived
 * services with a bundle of window-side functions. The services are held by reference and the
 * functions by value, so construction only wires things together and each question is forwarded
 * when it is asked.
 */
#pragma once

#include <functional>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/capture/BrowserDomainReader.h"
#include "app/capture/CaptureEnvironment.h"
#include "app/platform/AccessibilityPort.h"
#include "app/platform/ApplicationCatalogue.h"
#include "app/platform/ProcessFacts.h"

namespace glimmet {

// The capture's questions answered by the selection reader, the domain reader, the accessibility
// bus and the application catalogue; what only the windowing side knows comes in as functions.
class DesktopCaptureEnvironment final : public CaptureEnvironment {
  public:
    // Any member may be left empty: the environment tests each function before calling it and
    // falls back to nullopt or a default-constructed value.
    struct WindowSide {
        std::function<std::optional<std::int32_t>()> primaryOwnerPID;
        std::function<OwnWindows()> ownWindows;
        std::function<ScreenPoint()> mouseLocation;
        // The `= {}` here and on `processFacts` lets an aggregate initialiser stop after the first
        // three members.
        std::function<std::optional<std::string>(std::optional<ScreenPoint>)> pointerWindowIdentity = {};
        // Capture queue.
        std::function<std::optional<ProcessFacts>(std::int32_t)> processFacts = {};
    };

    DesktopCaptureEnvironment(AtSpiSelectionReader& reader, BrowserDomainReader& domains,
                              AccessibilityPort& accessibility, ApplicationCatalogue& catalogue,
                              WindowSide windows);

    AtSpiReadResult readSelection(const AtSpiReadRequest& request) override;
    std::optional<std::string> browserDomain(const std::optional<std::string>& bundleID, std::int32_t pid,
                                             AppCompatMatrix::BrowserFamily family) override;
    bool canReachApplication(std::int32_t pid) override;
    std::optional<bool> isCutMenuItemEnabled(std::int32_t pid) override;
    std::optional<std::int32_t> primaryOwnerPID() override;
    bool hasTerminalEntry(const std::optional<std::string>& bundleID) override;
    std::optional<std::string> pointerWindowIdentity(std::optional<ScreenPoint> at) override;
    std::optional<ProcessFacts> processFacts(std::int32_t pid) override;
    void prepareApplication(std::int32_t pid) override;
    OwnWindows ownWindows() override;
    ScreenPoint mouseLocation() override;

  private:
    // Not owned: the reader, the domain reader, the bus and the catalogue must all outlive this
    // object.
    AtSpiSelectionReader& reader_;
    BrowserDomainReader& domains_;
    AccessibilityPort& accessibility_;
    ApplicationCatalogue& catalogue_;
    // Owned copies of the functions; whatever they capture by reference must live as long as this
    // object.
    WindowSide windows_;
};

}  // namespace glimmet
