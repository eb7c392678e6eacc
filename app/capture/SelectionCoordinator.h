#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/capture/CaptureAhead.h"
#include "app/capture/CaptureBusRead.h"
#include "app/capture/CaptureChecks.h"
#include "app/capture/CaptureClaimWatch.h"
#include "app/capture/CaptureClipboardReads.h"
#include "app/capture/CaptureDelivery.h"
#include "app/capture/CaptureEnvironment.h"
#include "app/capture/CaptureFallbacks.h"
#include "app/capture/CaptureOffBus.h"
#include "app/capture/CapturePasteOnly.h"
#include "app/capture/CaptureTriggers.h"
#include "app/capture/ClipboardManagerRule.h"
#include "app/capture/ClipboardReader.h"
#include "app/capture/ClipboardSelectionText.h"
#include "app/capture/ClipboardSnapshotter.h"
#include "app/capture/EventMonitor.h"
#include "app/capture/HotkeyManager.h"
#include "app/capture/PrimaryElsewhere.h"
#include "app/capture/ScreenHeightCache.h"
#include "app/capture/TriggerEvent.h"
#include "app/platform/Clipboard.h"
#include "app/platform/DictionaryLookup.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/SpellChecker.h"
#include "app/platform/WorkspacePort.h"
#include "core/config/AppConfig.h"
#include "core/config/MemoryLogRing.h"
#include "core/support/CancellationToken.h"
#include "core/text/SelectionContext.h"

namespace glimmet {

// The owner of selection capture: turns gestures, hotkeys and explicit requests into capture
// runs (one at a time, the newest wins), follows the frontmost application and reports through
// callbacks. Main thread only; the accessibility read, long analyses and the enrichment probes run
// on the two serial queues, the clipboards (PRIMARY beside the accessibility read) through the
// pasteboard reader, and all come back through the scheduler. Its triggers (CaptureTriggers), the
// clipboards' reads (CaptureClipboardReads) and its steps are units that own their state
// (CaptureOffBus, CaptureBusRead, CaptureClaimWatch, CaptureChecks, CaptureFallbacks,
// PrimaryElsewhere, CapturePasteOnly, CaptureAhead, CaptureDelivery); it wires them, follows the
// program in front and keeps each run's life cycle.
class SelectionCoordinator {
  public:
    struct Services {
        EventMonitor& eventMonitor;
        HotkeyManager& hotkeyManager;
        WorkspacePort& workspace;
        Clipboard& clipboard;
        Clipboard& primary;
        ClipboardSnapshotter& snapshotter;
        ClipboardReader& pasteboardReader;
        CaptureEnvironment& environment;
        SpellChecker& spellChecker;
        DictionaryLookup& dictionary;
        Scheduler& scheduler;
        SerialQueue& captureQueue;
        SerialQueue& enrichmentQueue;
        ScreenHeightCache& screenHeight;
        std::string homeDirectory;
        // PRIMARY's reads on a queue of their own, so a CLIPBOARD owner that does not answer holds
        // them up no longer than its own read; none: both share `pasteboardReader`.
        ClipboardReader* primaryReader = nullptr;
        // Asked before a synthetic copy; none: no manager is known to run.
        ClipboardManagerRule* clipboardManagers = nullptr;
    };

    SelectionCoordinator(Services services, std::function<AppConfig()> configProvider,
                         MemoryLogRing& logRing);
    ~SelectionCoordinator();
    SelectionCoordinator(const SelectionCoordinator&) = delete;
    SelectionCoordinator& operator=(const SelectionCoordinator&) = delete;

    std::function<void(const SelectionContext&)> onSelectionCaptured;
    std::function<void(const std::optional<SelectionContext>&, const std::optional<RunningApplication>&)>
        onPaletteSelectionCaptured;
    // Also the bus's answer joined to a selection shown from PRIMARY ahead of it (same id).
    std::function<void(const SelectionContext&)> onContextEnriched;
    // A selection shown ahead of the bus's answer that the answer refused.
    std::function<void(const Uuid&)> onSelectionWithdrawn;
    // The palette hotkey with the time of its press, when the owner toggles the palette itself;
    // unset, the hotkey starts a palette capture.
    std::function<void(std::uint32_t pressTime)> onPaletteHotkey;
    std::function<void(DismissReason)> onDismissRequested;
    // Another application took the front while a panel showed; unset, an outside click is asked.
    std::function<void()> onAnotherApplicationInFront;
    std::function<void()> onGestureBegan;
    std::function<void(bool)> onClipboardRestoreRecorded;
    // A notice for the person, by its key in the string tables.
    std::function<void(std::string_view key)> onNotice;
    std::function<void(const std::optional<std::string>&, const std::optional<std::string>&)>
        onFrontmostAppChanged;

    void setPanelVisibleProvider(std::function<bool()> provider);
    void setPointInsidePanelProvider(std::function<bool(ScreenPoint)> provider);

    void start();
    void stop();
    void applyConfig(const AppConfig& config);
    void triggerManualCapture();
    void triggerPaletteCapture();
    void setFloatingPanelVisible(bool visible);

    bool isStarted() const { return triggers_.isStarted(); }
    // The last registration of the configured hotkey was refused and it is not bound.
    bool hotkeyRefused() const { return triggers_.hotkeyRefused(); }
    bool paletteHotkeyRefused() const { return triggers_.paletteHotkeyRefused(); }
    std::uint64_t captureGeneration() const { return captureGeneration_; }
    bool hasActiveCapture() const { return activeCapture_.has_value(); }

    // Characters (grapheme clusters) above which the analysis leaves the main thread.
    static constexpr std::size_t mainThreadAnalysisLimit = CaptureDelivery::mainThreadAnalysisLimit;
    static constexpr int simulatedCopyTimeoutMs = CaptureFallbacks::simulatedCopyTimeoutMs;
    // Told once a session, when a capture goes without the synthetic copy for a clipboard manager.
    static constexpr std::string_view clipboardManagerNotice = CaptureFallbacks::clipboardManagerNotice;
    // How long after a mouse gesture its program may take to claim PRIMARY (it does so when it
    // handles the button's release, which may come after this program saw it).
    // Measured from real programs on a loaded machine: most claim it within 70 ms of the release,
    // Emacs takes up to 770 ms on its first selection, and over a second at a load of 10 and more.
    // Waiting longer costs nothing visible: a gesture that selected nothing ends in silence anyway,
    // and the next gesture takes over at once.
    static constexpr std::chrono::milliseconds primaryClaimWait{2000};
    // The waits of the bus read (see CaptureBusRead).
    static constexpr std::chrono::milliseconds busCatchUpWait = CaptureBusRead::busCatchUpWait;
    static constexpr std::chrono::milliseconds busRereadPause = CaptureBusRead::busRereadPause;
    static constexpr std::chrono::milliseconds lateBusRereadPause = CaptureBusRead::lateBusRereadPause;
    static constexpr std::chrono::milliseconds lateBusWait = CaptureBusRead::lateBusWait;
    // How soon after a click that cleared its selection a program may claim PRIMARY again for it.
    static constexpr std::chrono::milliseconds clickClaimWindow = CaptureFallbacks::clickClaimWindow;

    // The rectangle to anchor at when the selection has none, bottom-left origin.
    static SelectionRect dragAnchor(ScreenPoint start, ScreenPoint end, double screenHeight);
    static SelectionRect clickAnchor(ScreenPoint point, double screenHeight);

    struct Manual {};
    struct Palette {
        std::optional<RunningApplication> previousApp;
    };
    using CaptureSource = std::variant<TriggerEvent, Manual, Palette>;

    using Preflight = SelectionCapturePreflight;
    using Stage1 = SelectionCaptureStage1;

  private:
    using Run = SelectionCaptureRun;
    using Which = CaptureClipboardReads::Which;

    // The gesture's lifecycle, from its trigger to its end, and the program in front.

    // `held`: begun while its trigger waits out its delay; it shows nothing, and types nothing into
    // another program, until the trigger fires.
    void beginCapture(CaptureSource source, bool held = false);
    // The trigger of the capture begun ahead fired: it goes on. False when there is none for it.
    bool releaseHeldCapture(const TriggerEvent& event);
    // Runs `step` now, or once the run's trigger fires.
    void whenFired(const std::shared_ptr<Run>& run, std::function<void()> step);
    void cancelActiveCapture();
    // The bus read with the clipboards read beside it, or a program off the bus served from its last
    // read.
    void runStage1(const std::shared_ptr<Run>& run);
    // The program a capture without a gesture reads: the one in front or, with none in front (a
    // click on the desktop took the focus from every window), the one holding PRIMARY, whose
    // selection still stands.
    std::optional<RunningApplication> manualTarget();
    std::optional<Preflight> makePreflight(const CaptureSource& source, std::uint64_t generation,
                                           std::uint64_t startNs);
    void silence(const std::shared_ptr<Run>& run,
                 std::optional<std::pair<MemoryLogRing::LogCategory, std::string>> line);
    void finish(const std::shared_ptr<Run>& run);
    bool isStale(const Run& run) const;
    void handleActivation(const std::optional<RunningApplication>& app);
    // A program met for the first time is readied for reading, once, on the capture queue.
    void prepareApplication(const RunningApplication& app);
    // What the units ask of the capture around them.
    CaptureTriggers::Steps triggerSteps();
    CaptureAhead::Steps aheadSteps();
    CaptureBusRead::Steps busReadSteps();
    CaptureChecks::Steps checksSteps();
    CaptureClaimWatch::Steps claimWatchSteps();
    CaptureDelivery::Steps deliverySteps();
    CaptureFallbacks::Steps fallbackSteps();
    CapturePasteOnly::Steps pasteOnlySteps();
    PrimaryElsewhere::Steps primaryElsewhereSteps();
    bool isOwnApplication(const std::optional<std::string>& bundleID) const;
    std::uint64_t nowNs() const;
    void log(MemoryLogRing::LogLevel level, MemoryLogRing::LogCategory category, std::string message);

    Services services_;
    std::function<AppConfig()> configProvider_;
    MemoryLogRing& logRing_;

    bool observingWorkspace_ = false;
    std::uint64_t captureGeneration_ = 0;
    std::optional<CancellationToken> activeCapture_;
    bool activeCaptureIsMouse_ = false;
    std::optional<std::int32_t> activePresentedPID_;
    std::optional<std::pair<std::int32_t, std::uint64_t>> latestActivatedApp_;
    CaptureClipboardReads clipboardReads_;
    CaptureOffBus offBus_;
    CaptureBusRead busRead_;
    CaptureClaimWatch claimWatch_;
    CaptureDelivery delivery_;
    CaptureAhead ahead_;
    CaptureFallbacks fallbacks_;
    CapturePasteOnly pasteOnly_;
    CaptureChecks checks_;
    PrimaryElsewhere primaryElsewhere_;
    // Last of the units: it unhooks the event monitor and the hotkeys before the steps they call go.
    CaptureTriggers triggers_;
    // The capture begun during its trigger's delay.
    std::weak_ptr<Run> heldRun_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
