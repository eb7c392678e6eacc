// The whole capture chain on the real X11 and AT-SPI back ends: shared by the capture desktop tests
// and the capture latency program. Needs a QGuiApplication, an X server and a session bus
// (run-under-xvfb).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/capture/BrowserDomainReader.h"
#include "app/capture/ClipboardSnapshotter.h"
#include "app/capture/DesktopCaptureEnvironment.h"
#include "app/capture/EventMonitor.h"
#include "app/capture/HotkeyManager.h"
#include "app/capture/SelectionCoordinator.h"
#include "app/capture/SyntheticKeyPoster.h"
#include "app/platform/fake/FakeKeyboardPoster.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "app/platform/linux/DictdLookup.h"
#include "app/platform/linux/EnchantSpellChecker.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/ProcMapsToolkits.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/X11Clipboard.h"
#include "app/platform/linux/X11PointerWindow.h"
#include "app/platform/linux/X11SelectionOwner.h"
#include "app/platform/linux/XGrabHotkeys.h"
#include "app/platform/linux/XInputEventTap.h"
#include "app/platform/linux/XdgApplicationCatalogue.h"
#include "tests/desktop/DesktopDriving.h"

namespace glimmet::rig {

using Clock = std::chrono::steady_clock;

// The X input listener, noting when the pointer's left button went up.
class MouseUpClock final : public InputEventTap {
  public:
    explicit MouseUpClock(std::shared_ptr<SyntheticKeyLedger> ledger) : tap_(std::move(ledger)) {}

    bool startMain(Handler handler) override {
        return tap_.startMain([this, handler = std::move(handler)](const InputEvent& event) {
            if (event.kind == InputEvent::Kind::leftMouseUp) {
                lastMouseUp = Clock::now();
            }
            handler(event);
        });
    }
    bool startScroll(Handler handler) override { return tap_.startScroll(std::move(handler)); }
    void setScrollEnabled(bool enabled) override { tap_.setScrollEnabled(enabled); }
    void setKeysEnabled(bool enabled) override { tap_.setKeysEnabled(enabled); }
    void stop() override { tap_.stop(); }

    std::optional<Clock::time_point> lastMouseUp;

  private:
    XInputEventTap tap_;
};

// A selection coordinator on the real back ends. Synthetic keys go to a recording fake, so a test
// can tell that no program received one.
class CaptureRig {
  public:
    explicit CaptureRig(AppConfig config = {}) : config_(std::move(config)) {
        coordinator.onSelectionCaptured = [this](const SelectionContext& context) {
            captured.push_back(context);
            capturedAt.push_back(Clock::now());
            shown = context;
        };
        // As the capsule does: the selection shown takes what was learnt of it since, in place.
        coordinator.onContextEnriched = [this](const SelectionContext& context) {
            if (!captured.empty() && captured.back().id == context.id) {
                shown = context;
            }
        };
        coordinator.onSelectionWithdrawn = [this](const Uuid& id) { withdrawn.push_back(id); };
    }

    QtScheduler scheduler;
    std::shared_ptr<SyntheticKeyLedger> ledger = std::make_shared<SyntheticKeyLedger>();
    X11Clipboard clipboard{X11Clipboard::Selection::clipboard};
    X11Clipboard primary{X11Clipboard::Selection::primary};
    MouseUpClock tap{ledger};
    ScreenHeightCache screen{[] { return std::optional<double>(1024); }};
    EventMonitor monitor{tap, scheduler, clipboard, primary, screen};
    XGrabHotkeys grabs;
    HotkeyManager hotkeys{grabs, scheduler};
    EwmhWorkspace workspace;
    AtspiAccessibility accessibility;
    FakeKeyboardPoster keyboard;
    SyntheticKeyPoster keys{keyboard};
    ThreadSerialQueue pasteboardQueue{"pasteboard"};
    ClipboardReader pasteboardReader{pasteboardQueue, scheduler};
    ClipboardSnapshotter snapshotter{clipboard, keys, scheduler, pasteboardReader};
    ThreadSerialQueue domainQueue{"domain"};
    AtSpiSelectionReader reader{accessibility, workspace, screen, scheduler};
    BrowserDomainReader domains{accessibility, scheduler, domainQueue, workspace.selfPID()};
    XdgApplicationCatalogue catalogue;
    X11SelectionOwner selectionOwner;
    // Set, the capture asks the pointer's window and each process's toolkits, as the program does.
    bool knowsPrograms = false;
    X11PointerWindow pointerWindow;
    ProcMapsToolkits toolkits;
    DesktopCaptureEnvironment environment{
        reader,
        domains,
        accessibility,
        catalogue,
        {[this] { return selectionOwner.primaryOwnerPID(); }, [] { return OwnWindows{}; },
         [] { return ScreenPoint{}; },
         [this](std::optional<ScreenPoint> at) {
             return knowsPrograms ? pointerWindow.identity(at) : std::optional<std::string>();
         },
         [this](std::int32_t pid) {
             return knowsPrograms ? toolkits.facts(pid) : std::optional<ProcessFacts>();
         }}};
    EnchantSpellChecker spelling;
    DictdLookup dictionary;
    ThreadSerialQueue captureQueue{"capture"};
    ThreadSerialQueue enrichmentQueue{"enrichment"};
    MemoryLogRing logRing{400};

  private:
    AppConfig config_;

  public:
    SelectionCoordinator coordinator{
        {monitor, hotkeys, workspace, clipboard, primary, snapshotter, pasteboardReader, environment,
         spelling, dictionary, scheduler, captureQueue, enrichmentQueue, screen, "/"},
        [this] { return config_; },
        logRing};
    std::vector<SelectionContext> captured;
    // What the capsule shows: the last selection delivered, updated in place as it learns more.
    std::optional<SelectionContext> shown;
    std::vector<Uuid> withdrawn;
    std::vector<Clock::time_point> capturedAt;

    // Milliseconds from the last mouse-up the listener saw to the last delivered context.
    std::optional<double> lastMouseUpToDelivery() const {
        if (!tap.lastMouseUp || capturedAt.empty()) {
            return std::nullopt;
        }
        return std::chrono::duration<double, std::milli>(capturedAt.back() - *tap.lastMouseUp).count();
    }

    // Every log line, for a failure's message.
    std::string logText() const {
        std::string text;
        for (const auto& entry : logRing.entries()) {
            text += entry.message + "\n";
        }
        return text;
    }

    // The last "Capture timings" line of the log.
    std::string lastTimingLine() const {
        std::string line;
        for (const auto& entry : logRing.entries()) {
            if (entry.message.starts_with("Capture timings")) {
                line = entry.message;
            }
        }
        return line;
    }
};

}  // namespace glimmet::rig
