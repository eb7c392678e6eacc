#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/capture/AXSelectionReader.h"
#include "app/capture/CaptureEnvironment.h"
#include "app/capture/EventMonitor.h"
#include "app/capture/HotkeyManager.h"
#include "app/capture/PasteboardSnapshotter.h"
#include "app/capture/ScreenHeightCache.h"
#include "app/capture/TriggerEvent.h"
#include "app/platform/DictionaryLookup.h"
#include "app/platform/Pasteboard.h"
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
// callbacks. Main thread only; the selection read, long analyses and the enrichment probes run on
// the two serial queues and come back through the scheduler.
class SelectionCoordinator {
  public:
    struct Services {
        EventMonitor& eventMonitor;
        HotkeyManager& hotkeyManager;
        WorkspacePort& workspace;
        Pasteboard& clipboard;
        Pasteboard& primary;
        PasteboardSnapshotter& snapshotter;
        CaptureEnvironment& environment;
        SpellChecker& spellChecker;
        DictionaryLookup& dictionary;
        Scheduler& scheduler;
        SerialQueue& captureQueue;
        SerialQueue& enrichmentQueue;
        ScreenHeightCache& screenHeight;
        std::string homeDirectory;
    };

    SelectionCoordinator(Services services, std::function<AppConfig()> configProvider,
                         MemoryLogRing& logRing);
    ~SelectionCoordinator();
    SelectionCoordinator(const SelectionCoordinator&) = delete;
    SelectionCoordinator& operator=(const SelectionCoordinator&) = delete;

    std::function<void(const SelectionContext&)> onSelectionCaptured;
    std::function<void(const std::optional<SelectionContext>&, const std::optional<RunningApplication>&)>
        onPaletteSelectionCaptured;
    std::function<void(const SelectionContext&)> onContextEnriched;
    // The palette hotkey with the time of its press, when the owner toggles the palette itself;
    // unset, the hotkey starts a palette capture.
    std::function<void(std::uint32_t pressTime)> onPaletteHotkey;
    std::function<void(DismissReason)> onDismissRequested;
    std::function<void(bool)> onClipboardRestoreRecorded;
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

    bool isStarted() const { return isStarted_; }
    // The last registration of the configured hotkey was refused and it is not bound.
    bool hotkeyRefused() const { return hotkeyRefused_; }
    bool paletteHotkeyRefused() const { return paletteHotkeyRefused_; }
    std::uint64_t captureGeneration() const { return captureGeneration_; }
    bool hasActiveCapture() const { return activeCapture_.has_value(); }

    // Characters (grapheme clusters) above which the analysis leaves the main thread.
    static constexpr std::size_t mainThreadAnalysisLimit = 2048;
    static constexpr int simulatedCopyTimeoutMs = 150;

    // The rectangle to anchor at when the selection has none, bottom-left origin.
    static SelectionRect dragAnchor(ScreenPoint start, ScreenPoint end, double screenHeight);
    static SelectionRect clickAnchor(ScreenPoint point, double screenHeight);
    // Whether clipboard content must never be taken as a selection: a password manager's copy.
    static bool isConcealed(Pasteboard& pasteboard);

    struct Manual {};
    struct Palette {
        std::optional<RunningApplication> previousApp;
    };
    using CaptureSource = std::variant<TriggerEvent, Manual, Palette>;

    struct Preflight;
    struct Stage1;

  private:
    struct Run;

    void beginCapture(CaptureSource source);
    void cancelActiveCapture();
    std::optional<Preflight> makePreflight(const CaptureSource& source, std::uint64_t generation,
                                           std::uint64_t startNs);
    void runStage1(const std::shared_ptr<Run>& run);
    void completeCapture(const std::shared_ptr<Run>& run);
    void afterShortcut(const std::shared_ptr<Run>& run);
    void afterFallbacks(const std::shared_ptr<Run>& run);
    void deliver(const std::shared_ptr<Run>& run);
    void silence(const std::shared_ptr<Run>& run,
                 std::optional<std::pair<MemoryLogRing::LogCategory, std::string>> line);
    void finish(const std::shared_ptr<Run>& run);
    bool isStale(const Run& run) const;
    // Puts back the clipboard a simulated copy replaced, once.
    static void restoreClipboard(Run& run);
    // Paste is offered only for text that came from CLIPBOARD and stays there, or for a clipboard
    // that held text before the capture.
    static bool hasClipboardText(const Run& run);
    void startEnrichment(const SelectionContext& context, const AppCompatMatrix::AppCompatProfile& profile,
                         const AppConfig& config, bool fromClipboard);
    void handleActivation(const std::optional<RunningApplication>& app);
    bool isOwnApplication(const std::optional<std::string>& bundleID) const;
    bool initialHasClipboardText();
    std::uint64_t nowNs() const;
    void log(MemoryLogRing::LogLevel level, MemoryLogRing::LogCategory category, std::string message);

    Services services_;
    std::function<AppConfig()> configProvider_;
    MemoryLogRing& logRing_;

    bool isStarted_ = false;
    bool hotkeyRefused_ = false;
    bool paletteHotkeyRefused_ = false;
    bool observingWorkspace_ = false;
    std::uint64_t captureGeneration_ = 0;
    std::optional<CancellationToken> activeCapture_;
    std::optional<CancellationToken> activeEnrichment_;
    bool activeCaptureIsMouse_ = false;
    std::optional<std::int32_t> activePresentedPID_;
    std::optional<std::pair<std::int32_t, std::uint64_t>> latestActivatedApp_;
    std::optional<RunningApplication> pendingPalettePreviousApp_;
    std::optional<std::pair<std::int64_t, bool>> clipboardTextCache_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
