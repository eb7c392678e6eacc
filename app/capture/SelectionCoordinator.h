#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/capture/CaptureEnvironment.h"
#include "app/capture/ClipboardManagerRule.h"
#include "app/capture/ClipboardReader.h"
#include "app/capture/ClipboardSelectionText.h"
#include "app/capture/ClipboardSnapshotter.h"
#include "app/capture/EventMonitor.h"
#include "app/capture/HotkeyManager.h"
#include "app/capture/OffBusPrograms.h"
#include "app/capture/PrimaryClaimWatch.h"
#include "app/capture/PrimaryElsewhere.h"
#include "app/capture/ScreenHeightCache.h"
#include "app/capture/SelectionEnrichment.h"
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

// What one capture carries (SelectionCaptureRun.h, for the coordinator's own sources).
struct SelectionCapturePreflight;
struct SelectionCaptureStage1;
struct SelectionCaptureRun;

// The owner of selection capture: turns gestures, hotkeys and explicit requests into capture
// runs (one at a time, the newest wins), follows the frontmost application and reports through
// callbacks. Main thread only; the accessibility read, long analyses and the enrichment probes run
// on the two serial queues, the clipboards (PRIMARY beside the accessibility read) through the
// pasteboard reader, and all come back through the scheduler.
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

    bool isStarted() const { return isStarted_; }
    // The last registration of the configured hotkey was refused and it is not bound.
    bool hotkeyRefused() const { return hotkeyRefused_; }
    bool paletteHotkeyRefused() const { return paletteHotkeyRefused_; }
    std::uint64_t captureGeneration() const { return captureGeneration_; }
    bool hasActiveCapture() const { return activeCapture_.has_value(); }

    // Characters (grapheme clusters) above which the analysis leaves the main thread.
    static constexpr std::size_t mainThreadAnalysisLimit = 2048;
    static constexpr int simulatedCopyTimeoutMs = 150;
    // Told once a session, when a capture goes without the synthetic copy for a clipboard manager.
    static constexpr std::string_view clipboardManagerNotice =
        "剪贴板管理器正在运行，Glimmet 不通过剪贴板复制所选文本";
    // How long after a mouse gesture its program may take to claim PRIMARY (it does so when it
    // handles the button's release, which may come after this program saw it).
    // Measured from real programs on a loaded machine: most claim it within 70 ms of the release,
    // Emacs takes up to 770 ms on its first selection, and over a second at a load of 10 and more.
    // Waiting longer costs nothing visible: a gesture that selected nothing ends in silence anyway,
    // and the next gesture takes over at once.
    static constexpr std::chrono::milliseconds primaryClaimWait{2000};
    // How long after a gesture whose program took PRIMARY a browser may take to show that
    // selection on the accessibility bus, and the pause between two reads meanwhile. Firefox just
    // started took up to 870 ms on a loaded machine.
    static constexpr std::chrono::milliseconds busCatchUpWait{2000};
    static constexpr std::chrono::milliseconds busRereadPause{40};
    // A GTK or Qt program busy with the very gesture may answer the bus after the read gave up;
    // the bus then leaves it alone for a quarter of a second, so it is read again after that,
    // until this long after the gesture, before PRIMARY stands in without its editability.
    static constexpr std::chrono::milliseconds lateBusRereadPause{260};
    static constexpr std::chrono::milliseconds lateBusWait{1100};
    // How soon after a click that cleared its selection a program may claim PRIMARY again for it.
    static constexpr std::chrono::milliseconds clickClaimWindow = PrimaryElsewhere::clickClaimWindow;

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
    // Outside the gesture mode: the panels still close with a click, a key or a scroll elsewhere,
    // and a click that clears a selection is still seen; paused watches only while a panel shows.
    void updateDismissalWatch();
    using Run = SelectionCaptureRun;
    enum class Which { primary, clipboard };

    // The gesture's lifecycle, from its trigger to its end, and the program in front
    // (SelectionCoordinator.cpp).

    // `held`: begun while its trigger waits out its delay; it shows nothing, and types nothing into
    // another program, until the trigger fires.
    void beginCapture(CaptureSource source, bool held = false);
    // The trigger of the capture begun ahead fired: it goes on. False when there is none for it.
    bool releaseHeldCapture(const TriggerEvent& event);
    // Runs `step` now, or once the run's trigger fires.
    void whenFired(const std::shared_ptr<Run>& run, std::function<void()> step);
    void cancelActiveCapture();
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
    // Puts back the clipboard a simulated copy replaced, once.
    static void restoreClipboard(Run& run);
    void handleActivation(const std::optional<RunningApplication>& app);
    // A program met for the first time is readied for reading, once, on the capture queue.
    void prepareApplication(const RunningApplication& app);
    bool isOwnApplication(const std::optional<std::string>& bundleID) const;
    std::uint64_t nowNs() const;
    void log(MemoryLogRing::LogLevel level, MemoryLogRing::LogCategory category, std::string message);

    // The bus read (SelectionCoordinatorBusRead.cpp).

    void runStage1(const std::shared_ptr<Run>& run);
    // Reads the selection over the accessibility bus on the capture queue, then proceeds.
    void readAccessibility(const std::shared_ptr<Run>& run);
    // Keeps which programs' reads came from a toolkit that tells a hidden field on the bus.
    void noteMasking(const AtSpiReadResult& result);
    void proceedWhenReady(const std::shared_ptr<Run>& run);
    // The gesture's program took PRIMARY, so it has a selection, yet the bus gave none: a
    // browser whose bus lags its selection, read again for a while.
    bool busLagsBehindClaim(const Run& run) const;
    // Reads the bus again after a pause, the run going on from its answer.
    void readBusAgain(const std::shared_ptr<Run>& run,
                      std::chrono::milliseconds pause = SelectionCoordinator::busRereadPause);
    // The gesture's program claims every selection it makes and is on the bus, yet the read ran
    // out before it described its focus, or came before the selection in a program whose bus
    // shows them: its answer is late, and is read again for a while.
    bool busAnswersLate(const Run& run) const;
    // Keeps what the bus's read told of its program's toolkits.
    void noteToolkits(const Run& run);
    // The gesture's PRIMARY holds other text than the bus gave (white space aside).
    static bool primaryHoldsOtherText(const Run& run);
    // It holds what the bus gave and more: the bus read part of a selection still growing.
    static bool primarySaysMore(const Run& run);

    // PRIMARY shown ahead of the bus's answer, which joins it (SelectionCoordinatorAhead.cpp).

    // A drag whose program holds PRIMARY for it at the trigger, in a program whose toolkit is known
    // to keep a hidden field's text out of PRIMARY: PRIMARY is shown without waiting for the bus.
    bool mayShowAhead(const Run& run);
    // PRIMARY's read is in: shown at once where it may be.
    void showAhead(const std::shared_ptr<Run>& run);
    // The run's selection, as its bus answer made it: joined to the one shown ahead (true), or, where
    // the words differ, to be shown in its place (false).
    bool joinShownAhead(const std::shared_ptr<Run>& run, SelectionContext& context);
    void withdrawShownAhead(Run& run);

    // The programs off the bus (SelectionCoordinatorOffBus.cpp).

    // What the bus read would give for a program it said it does not know, from that program's last
    // read; none where the bus is to be asked.
    std::optional<Stage1> readOffBus(const Preflight& preflight) const;
    // Keeps or forgets the program read as one off the bus.
    void noteBusPresence(const Run& run);
    // Asks the bus on the capture queue whether it knows the program now, after a capture that did
    // not ask it.
    void checkBusPresenceAside(std::int32_t pid, std::string identity);

    // PRIMARY at the gesture and the watch for its claim (SelectionCoordinatorClaimWatch.cpp).

    // PRIMARY, beside the accessibility read: read now where the gesture's program took it or holds
    // it, else its claim is watched for.
    void readPrimaryBeside(const std::shared_ptr<Run>& run);
    void watchPrimaryClaim(const std::shared_ptr<Run>& run);
    void scheduleClaimCheck(const std::shared_ptr<Run>& run);
    // PRIMARY changed: the watched capture looks whether its program took it.
    void primaryChanged();
    // `timeUp`: the watch's own timer fired; a change told early leaves that timer running.
    void checkPrimaryClaim(const std::shared_ptr<Run>& run, bool timeUp);
    // The gesture's program took PRIMARY: what was read before is not its selection.
    void readClaimedPrimary(const std::shared_ptr<Run>& run);

    // The reads of the clipboards (SelectionCoordinatorClipboardReads.cpp).

    // Runs `then` once the run's read of `which` is in; starts that read when none runs.
    void withClipboardText(const std::shared_ptr<Run>& run, Which which, std::function<void()> then);
    void startClipboardRead(const std::shared_ptr<Run>& run, Which which);
    // Whether CLIPBOARD holds text, where known for its `count`.
    std::optional<bool> knownClipboardHasText(std::int64_t count) const;

    // The checks of the bus's answer (SelectionCoordinatorChecks.cpp).

    void completeCapture(const std::shared_ptr<Run>& run);
    // The bus gave no text: the program's clipboards, as its kind allows.
    void completeWithoutBusText(const std::shared_ptr<Run>& run);

    // Another program's PRIMARY (SelectionCoordinatorPrimaryElsewhere.cpp).

    // A hotkey's program showed no selection: another program's PRIMARY is taken where it still
    // stands and cannot be a hidden field's text; `otherwise` goes on without it.
    void takePrimaryElsewhere(const std::shared_ptr<Run>& run, std::function<void()> otherwise);

    // The fallbacks and the key rule (SelectionCoordinatorFallbacks.cpp).

    void fallBackToPrimary(const std::shared_ptr<Run>& run);
    void fallBackToClipboard(const std::shared_ptr<Run>& run);
    void fallBackToCopy(const std::shared_ptr<Run>& run);
    // The synthetic copy itself, once no clipboard manager would keep what it copies.
    void copyWithKeys(const std::shared_ptr<Run>& run);
    // Whether the keys mean copy and paste where the read program's focus is (see SyntheticKeyRule),
    // and what the program is.
    void judgeKeys(Run& run);
    // PRIMARY is the program's, yet a plain click in it since it last changed cleared the selection.
    bool primaryClearedByClick(const Run& run);
    // Takes a clipboard's text as the selection; false when it has none or must not be taken.
    bool takeClipboardText(const std::shared_ptr<Run>& run, const ClipboardSelectionText& read);
    void dropOverLimit(const std::shared_ptr<Run>& run, ClipboardReadLimit limit);

    // After the fallbacks: Paste alone, or silence (SelectionCoordinatorPasteOnly.cpp).

    void afterFallbacks(const std::shared_ptr<Run>& run);
    void decideEmptySelection(const std::shared_ptr<Run>& run);
    // Paste is offered only for text that came from CLIPBOARD and stays there, or for a clipboard
    // that held text before the capture.
    static bool hasClipboardText(const Run& run);

    // The delivery and the enrichment (SelectionCoordinatorDelivery.cpp).

    // Analyses the text, on the capture queue where it is long, then delivers it.
    void analyzeAndDeliver(const std::shared_ptr<Run>& run);
    // Starts the enrichment, then hands the selection on once its trigger has fired.
    void deliver(const std::shared_ptr<Run>& run);
    void deliverFired(const std::shared_ptr<Run>& run);
    // From the gesture's input to the delivery, for a measure outside to line up.
    void logGestureTimings(const Run& run, std::uint64_t deliveredNs);
    // An editable selection delivered while CLIPBOARD's read runs gets Paste once it holds text.
    void offerLatePaste(const std::shared_ptr<Run>& run, const SelectionContext& context);
    // Looks for spelling suggestions, a definition and an enabled Cut off the main thread; what it
    // finds joins the selection as delivered, or waits for its delivery.
    void startEnrichment(const std::shared_ptr<Run>& run);
    void takeEnrichment(const std::shared_ptr<Run>& run, SelectionEnrichment::Found found);

    Services services_;
    std::function<AppConfig()> configProvider_;
    MemoryLogRing& logRing_;

    bool isStarted_ = false;
    // The mode applied last, and whether a floating panel shows: in the modes that watch no
    // gestures they say whether the monitor still watches the input that closes the panels.
    TriggerMode appliedMode_ = TriggerMode::auto_;
    bool watchesGestures_ = true;
    bool floatingPanelVisible_ = false;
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
    // The clipboard's change count at which its owner let a read run out.
    std::optional<std::int64_t> silentClipboardCount_;
    // The last selection the bus showed for a program: its process and a fingerprint of the text
    // (never the text), to tell a browser's stale answer.
    std::optional<std::pair<std::int32_t, std::size_t>> lastBusSelection_;
    // Programs whose last read with words came from such a toolkit: their PRIMARY is not read
    // beside the bus at the trigger. Only a hint: each read's own result decides what is checked.
    std::set<std::int32_t> masksHiddenFields_;
    OffBusPrograms offBus_;
    // The toolkits of the programs the bus read, by process and the identity it ran under.
    std::map<std::int32_t, std::pair<std::optional<std::string>, ProcessToolkits>> busToolkits_;
    // Of those, the ones whose bus showed a selection's words, and described its focus.
    std::set<std::int32_t> busShowsSelections_;
    std::set<std::int32_t> busDescribesFocus_;
    // The capture in flight looking for its gesture's PRIMARY, or waiting to read the bus again.
    PrimaryClaimWatch claimWatch_;
    PrimaryElsewhere primaryElsewhere_;
    std::weak_ptr<Run> claimWatchedRun_;
    // The capture begun during its trigger's delay.
    std::weak_ptr<Run> heldRun_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
