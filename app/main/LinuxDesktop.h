#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "app/capture/AXSelectionReader.h"
#include "app/capture/BrowserDomainReader.h"
#include "app/capture/DesktopCaptureEnvironment.h"
#include "app/capture/EventMonitor.h"
#include "app/capture/HotkeyManager.h"
#include "app/capture/PasteboardSnapshotter.h"
#include "app/capture/ScreenHeightCache.h"
#include "app/capture/SelectionCapture.h"
#include "app/capture/SyntheticKeyPoster.h"
#include "app/executors/ExecutorTable.h"
#include "app/executors/TransientPaste.h"
#include "app/main/LinuxPlatform.h"
#include "app/panels/FloatingActionPanelController.h"
#include "core/config/MemoryLogRing.h"

namespace glimmet {

// The desktop side of the running program, built once on the main thread from the platform's
// backends: what selection capture and the executors share (clipboards, synthetic keys, the
// workspace, the accessibility bus) and the executor table. Outlives the coordinator.
class LinuxDesktop final : public QObject {
    Q_OBJECT

  public:
    explicit LinuxDesktop(const LinuxPlatform& platform);
    ~LinuxDesktop() override;

    // The capture for the coordinator; it runs on this object's services.
    std::unique_ptr<SelectionCapture> makeSelectionCapture(std::function<AppConfig()> configProvider,
                                                           MemoryLogRing& logRing);
    std::shared_ptr<const ExecutorTable> executors() const { return executors_; }
    std::shared_ptr<Pasteboard> clipboard() const { return clipboard_; }
    std::shared_ptr<HapticPerformer> haptic() const { return haptic_; }
    std::shared_ptr<const ScreenList> screens() const { return screens_; }
    // Builds the capsule's window: a non-activating panel above other programs.
    FloatingActionPanelController::PanelFactory capsuleWindowFactory();
    // The pointer, bottom-left origin.
    ScreenPoint mouseLocation();
    // This program's windows as the capture must know them at a trigger.
    static OwnWindows ownWindows();
    ScreenHeightCache& screenHeight() { return screenHeight_; }

  private:
    void watchScreens();

    std::shared_ptr<Pasteboard> clipboard_;
    std::unique_ptr<Pasteboard> primary_;
    std::shared_ptr<HapticPerformer> haptic_;
    std::shared_ptr<const ScreenList> screens_;
    std::unique_ptr<FloatingWindowSupport> windowSupport_;
    std::unique_ptr<KeyboardPoster> keyboard_;
    std::unique_ptr<InputEventTap> tap_;
    std::unique_ptr<GlobalHotkeys> globalHotkeys_;
    std::unique_ptr<WorkspacePort> workspace_;
    std::unique_ptr<AccessibilityPort> accessibility_;
    std::unique_ptr<ApplicationCatalogue> catalogue_;
    std::unique_ptr<SpellChecker> spellChecker_;
    std::unique_ptr<DictionaryLookup> dictionary_;
    std::unique_ptr<URLOpener> urlOpener_;
    std::function<std::optional<std::int32_t>()> primaryOwner_;
    std::shared_ptr<SerialQueue> captureQueue_;
    std::shared_ptr<SerialQueue> enrichmentQueue_;
    std::shared_ptr<SerialQueue> domainQueue_;
    std::shared_ptr<SerialQueue> scriptQueue_;
    Scheduler& scheduler_;
    ScreenHeightCache screenHeight_;
    SyntheticKeyPoster keys_;
    PasteboardSnapshotter snapshotter_;
    TransientPaste transientPaste_;
    EventMonitor monitor_;
    HotkeyManager hotkeys_;
    AXSelectionReader reader_;
    BrowserDomainReader domains_;
    DesktopCaptureEnvironment environment_;
    // The executors' own ports.
    std::unique_ptr<ProcessRunner> processRunner_;
    std::unique_ptr<RemindersStore> remindersStore_;
    std::unique_ptr<FileManagerService> fileManager_;
    std::unique_ptr<ProgramLauncher> programLauncher_;
    std::unique_ptr<RunningPrograms> runningPrograms_;
    std::shared_ptr<SerialQueue> dictionaryQueue_;
    TransientPaste primaryPaste_;  // xterm pastes PRIMARY
    std::shared_ptr<ExecutorTable> executors_;
};

}  // namespace glimmet
