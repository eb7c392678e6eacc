#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "app/capture/AccessibilitySelectionWriter.h"
#include "app/capture/AtSpiSelectionReader.h"
#include "app/capture/BrowserDomainReader.h"
#include "app/capture/ClipboardManagerRule.h"
#include "app/capture/ClipboardReader.h"
#include "app/capture/ClipboardSnapshotter.h"
#include "app/capture/DesktopCaptureEnvironment.h"
#include "app/capture/EventMonitor.h"
#include "app/capture/HotkeyManager.h"
#include "app/capture/KeyTargetReader.h"
#include "app/capture/ScreenHeightCache.h"
#include "app/capture/SelectionCapture.h"
#include "app/capture/SyntheticKeyPoster.h"
#include "app/executors/ExecutorTable.h"
#include "app/executors/TransientPaste.h"
#include "app/main/DesktopAIServices.h"
#include "app/main/LinuxPlatform.h"
#include "app/models/CompositorMonitor.h"
#include "app/models/ProgramColorScheme.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/panels/FloatingActionPanelController.h"
#include "app/panels/QuickPalettePresenting.h"
#include "app/platform/linux/OwnWindowKeyPresses.h"
#include "core/config/MemoryLogRing.h"

namespace glimmet {

// The desktop side of the running program, built once on the main thread from the platform's
// backends: what selection capture and the executors share (clipboards, synthetic keys, the
// workspace, the accessibility bus) and the executor table. Outlives the coordinator.
class LinuxDesktop final : public QObject {
    Q_OBJECT

  public:
    // The floating panels follow `appearance` when given; it must outlive the panels. `catalogue`:
    // the program's one catalogue of installed applications, shared with the pages; none: one of
    // its own.
    LinuxDesktop(const LinuxPlatform& platform, const SystemAppearanceMonitor* appearance,
                 std::shared_ptr<ApplicationCatalogue> catalogue = nullptr);
    ~LinuxDesktop() override;

    // The capture for the coordinator; it runs on this object's services.
    // Asks the local dictd whether it runs, on the dictionary's queue; answers on the main thread.
    void askDictionaryServer(std::function<void(DictionaryLookup::ServerState)> answer);
    std::unique_ptr<SelectionCapture> makeSelectionCapture(std::function<AppConfig()> configProvider,
                                                           MemoryLogRing& logRing);
    std::shared_ptr<const ExecutorTable> executors() const { return executors_; }
    std::shared_ptr<Clipboard> clipboard() const { return clipboard_; }
    std::shared_ptr<HapticPerformer> haptic() const { return haptic_; }
    std::shared_ptr<const ScreenList> screens() const { return screens_; }
    // Builds the capsule's window: a non-activating panel above other programs.
    FloatingActionPanelController::PanelFactory capsuleWindowFactory();
    // Opens what the first gesture's capture would open: the clipboards' reading connections,
    // and the threads of the queues it runs on (each starts with its first job).
    void prepareCaptureAhead();
    // The pointer, bottom-left origin.
    ScreenPoint mouseLocation();
    // This program's windows as the capture must know them at a trigger.
    static OwnWindows ownWindows();
    ScreenHeightCache& screenHeight() { return screenHeight_; }
    // The command palette's window and controller, hidden until a palette capture opens it.
    std::unique_ptr<QuickPalettePresenting> makeCommandPalette();

    // The result bubble, the streamed runs and the replacement of the selection, for the
    // coordinator; and the connection warm-ups it asks for.
    std::unique_ptr<ResultBubblePresenter> makeResultBubble();
    std::unique_ptr<StreamedActionRunner> makeStreamedActions();
    std::unique_ptr<SelectionReplacer> makeSelectionReplacer();
    DesktopAIServices& aiServices() { return *ai_; }
    // What the result bubble follows; the program sets its appearance setting.
    ProgramColorScheme& programColorScheme() { return programScheme_; }

  private:
    void watchScreens();

    std::shared_ptr<Clipboard> clipboard_;
    std::unique_ptr<Clipboard> primary_;
    std::shared_ptr<HapticPerformer> haptic_;
    std::shared_ptr<const ScreenList> screens_;
    std::unique_ptr<FloatingWindowSupport> windowSupport_;
    std::unique_ptr<CompositorWatch> compositorWatch_;
    // The floating panels cut themselves to their bodies while no compositor runs.
    CompositorMonitor compositor_;
    std::unique_ptr<KeyboardPoster> keyboard_;
    std::unique_ptr<InputEventTap> tap_;
    std::unique_ptr<GlobalHotkeys> globalHotkeys_;
    std::unique_ptr<WorkspacePort> workspace_;
    std::unique_ptr<AccessibilityPort> accessibility_;
    std::shared_ptr<ApplicationCatalogue> catalogue_;
    std::unique_ptr<SpellChecker> spellChecker_;
    std::unique_ptr<DictionaryLookup> dictionary_;
    std::unique_ptr<URLOpener> urlOpener_;
    std::function<std::optional<std::int32_t>()> primaryOwner_;
    std::function<std::optional<std::string>(std::optional<ScreenPoint>)> pointerWindow_;
    std::function<std::optional<ProcessFacts>(std::int32_t)> processFacts_;
    std::unique_ptr<ClipboardManagerProbe> clipboardManagerProbe_;
    std::shared_ptr<SerialQueue> captureQueue_;
    std::shared_ptr<SerialQueue> enrichmentQueue_;
    std::shared_ptr<SerialQueue> domainQueue_;
    // Reads of other programs' clipboards and selections.
    std::shared_ptr<SerialQueue> pasteboardQueue_;
    // PRIMARY's reads for the capture, beside those of CLIPBOARD.
    std::shared_ptr<SerialQueue> primaryQueue_;
    // Writes over other programs' selections through accessibility.
    std::shared_ptr<SerialQueue> writeQueue_;
    // Looks for clipboard managers.
    std::shared_ptr<SerialQueue> clipboardManagerQueue_;
    Scheduler& scheduler_;
    // Every floating window takes the program's scheme, as the pages do.
    ProgramColorScheme programScheme_;
    ScreenHeightCache screenHeight_;
    SyntheticKeyPoster keys_;
    ClipboardReader pasteboardReader_;
    ClipboardReader primaryReader_;
    ClipboardSnapshotter snapshotter_;
    // Asked by every road that would write CLIPBOARD for the program's own ends.
    ClipboardManagerRule clipboardManagers_;
    TransientPaste transientPaste_;
    // Before the input watch, which asks it.
    OwnWindowKeyPresses ownKeys_;
    EventMonitor monitor_;
    HotkeyManager hotkeys_;
    AtSpiSelectionReader reader_;
    AccessibilitySelectionWriter selectionWriter_;
    BrowserDomainReader domains_;
    DesktopCaptureEnvironment environment_;
    // What the synthetic-key rule asks of a program, for the roads outside the capture.
    KeyTargetReader keyTargets_;
    // The executors' own ports.
    std::unique_ptr<ProcessRunner> processRunner_;
    std::shared_ptr<RemindersStore> remindersStore_;
    std::unique_ptr<FileManagerService> fileManager_;
    std::unique_ptr<ProgramLauncher> programLauncher_;
    std::unique_ptr<RunningPrograms> runningPrograms_;
    std::shared_ptr<SerialQueue> dictionaryQueue_;
    std::shared_ptr<SerialQueue> remindersQueue_;
    TransientPaste primaryPaste_;  // xterm pastes PRIMARY
    std::shared_ptr<Scheduler> platformScheduler_;
    std::unique_ptr<DesktopAppLauncher> appLauncher_;
    // Before the table: its executors use these services until they go.
    std::unique_ptr<DesktopAIServices> ai_;
    std::shared_ptr<ExecutorTable> executors_;
};

}  // namespace glimmet
