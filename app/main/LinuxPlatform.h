#pragma once

#include <QIcon>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/AccessibilityPort.h"
#include "app/platform/AccessibilityTrust.h"
#include "app/platform/ApplicationCatalogue.h"
#include "app/platform/ApplicationDirectory.h"
#include "app/platform/Clipboard.h"
#include "app/platform/ClipboardManagerProbe.h"
#include "app/platform/CompositorWatch.h"
#include "app/platform/DesktopAppLauncher.h"
#include "app/platform/DictionaryLookup.h"
#include "app/platform/FileChooser.h"
#include "app/platform/FileManagerService.h"
#include "app/platform/FloatingWindowSupport.h"
#include "app/platform/GlobalHotkeys.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/InputEventTap.h"
#include "app/platform/KeyboardPoster.h"
#include "app/platform/LanguageRecognizer.h"
#include "app/platform/LocalKeyMonitor.h"
#include "app/platform/LoginItemService.h"
#include "app/platform/OnDeviceTranslation.h"
#include "app/platform/PlatformCapabilities.h"
#include "app/platform/ProcessFacts.h"
#include "app/platform/ProcessRunner.h"
#include "app/platform/ProgramLauncher.h"
#include "app/platform/RemindersAccess.h"
#include "app/platform/RemindersStore.h"
#include "app/platform/RunningPrograms.h"
#include "app/platform/Scheduler.h"
#include "app/platform/ScreenList.h"
#include "app/platform/SecretBackend.h"
#include "app/platform/SelfInstallHost.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/SingleInstanceChannel.h"
#include "app/platform/SingleInstanceLock.h"
#include "app/platform/SpeechSynthesizer.h"
#include "app/platform/SpellChecker.h"
#include "app/platform/SystemAppearance.h"
#include "app/platform/SystemSettingsPanes.h"
#include "app/platform/TrayIcon.h"
#include "app/platform/URLOpener.h"
#include "app/platform/UserDefaults.h"
#include "app/platform/WorkspacePort.h"
#include "app/platform/linux/LinuxCapabilities.h"

namespace glimmet {

class EdsRemindersStore;
class SyntheticKeyLedger;

// Builds every port of the program from its Linux backend and answers what Linux can do. Apart
// from main(), the only code that names the backends. Build it once the QApplication exists: the
// scheduler, the tray icon and the D-Bus channel need its event loop.
class LinuxPlatform final : public PlatformCapabilities {
  public:
    // `settingsFolder` holds the user defaults and the instance lock; it is created private
    // (mode 0700) when missing.
    explicit LinuxPlatform(std::filesystem::path settingsFolder,
                           LinuxCapabilities::Session session = LinuxCapabilities::Session::current());
    ~LinuxPlatform() override;

    // Why the program cannot run on this desktop (no X display), or nothing.
    static std::optional<std::string> unavailableReason();

    // Reminders count once the desktop's task list service answered; the first ask starts that
    // check, and the observer hears when it changed the answer.
    bool supports(Capability capability) const override;
    void setChangeObserver(std::function<void()> observer) override;

    const std::filesystem::path& settingsFolder() const { return settingsFolder_; }

    // One of each for the whole run.
    const std::shared_ptr<Scheduler>& scheduler() const { return scheduler_; }
    const std::shared_ptr<UserDefaults>& userDefaults() const { return userDefaults_; }

    // New ports, owned by the caller.
    std::shared_ptr<SerialQueue> makeSerialQueue(std::string label) const;
    // A queue on the way from the user's input to the capsule: its thread asks to run as soon as
    // it wakes.
    std::shared_ptr<SerialQueue> makeInputQueue(std::string label) const;
    // A queue whose work nothing waits for while input is answered: its thread yields to the
    // others on a busy machine.
    std::shared_ptr<SerialQueue> makeBackgroundQueue(std::string label) const;
    std::unique_ptr<SingleInstanceChannel> makeSingleInstanceChannel() const;
    std::unique_ptr<SingleInstanceLock> makeInstanceLock() const;
    std::unique_ptr<TrayIcon> makeTrayIcon(const QIcon& icon) const;
    std::unique_ptr<ScreenList> makeScreenList() const;
    std::unique_ptr<FloatingWindowSupport> makeFloatingWindowSupport() const;
    // Whether a compositor draws the screen, followed while the program runs.
    std::unique_ptr<CompositorWatch> makeCompositorWatch() const;
    std::unique_ptr<SystemAppearance> makeSystemAppearance() const;
    // Other programs' accessibility trees (AT-SPI); build it on the main thread, where its focus
    // events arrive, and call it from the capture thread.
    std::unique_ptr<AccessibilityPort> makeAccessibility() const;
    // Running applications and their windows (EWMH), with a display connection of its own.
    std::unique_ptr<WorkspacePort> makeWorkspace() const;

    // Selection capture. The input tap and the keyboard poster share the ledger by which the tap
    // knows the program's own keys.
    std::unique_ptr<InputEventTap> makeInputEventTap() const;
    std::unique_ptr<KeyboardPoster> makeKeyboardPoster() const;
    std::unique_ptr<GlobalHotkeys> makeGlobalHotkeys() const;
    // The clipboard (CLIPBOARD) and the copy-on-select selection (PRIMARY).
    std::unique_ptr<Clipboard> makeClipboard() const;
    std::unique_ptr<Clipboard> makePrimaryClipboard() const;
    // Which process owns PRIMARY; none without a display or an owner that names its process.
    std::function<std::optional<std::int32_t>()> makePrimaryOwnerProbe() const;
    // The identity of the application whose window is topmost under the pointer.
    std::function<std::optional<std::string>(std::optional<ScreenPoint>)> makePointerWindowProbe() const;
    // The toolkits a local process is built on; blocking, off the main thread.
    std::function<std::optional<ProcessFacts>(std::int32_t)> makeProcessFactsProbe() const;
    // What tells that a clipboard manager runs: the session bus, /proc and CLIPBOARD_MANAGER's owner
    // (a display connection of its own); blocking, off the main thread.
    std::unique_ptr<ClipboardManagerProbe> makeClipboardManagerProbe() const;
    // Installed applications (the XDG desktop entries), the spell checker and the local dictd.
    std::unique_ptr<ApplicationCatalogue> makeApplicationCatalogue() const;
    // The running applications of the window list, and the key-downs of the program's windows.
    std::unique_ptr<ApplicationDirectory> makeApplicationDirectory() const;
    std::unique_ptr<LocalKeyMonitor> makeLocalKeyMonitor() const;
    std::unique_ptr<FileChooser> makeFileChooser() const;
    std::unique_ptr<SpellChecker> makeSpellChecker() const;
    std::unique_ptr<DictionaryLookup> makeDictionaryLookup() const;
    // Language identification (CLD2), and the on-device translation (Apertium), whose child
    // processes run on the engine queue given.
    std::shared_ptr<LanguageRecognizer> makeLanguageRecognizer() const;
    std::shared_ptr<OnDeviceTranslation> makeOnDeviceTranslation(
        std::shared_ptr<SerialQueue> engineQueue) const;
    // The primary screen's height in device-independent pixels; nothing without a screen.
    static std::optional<double> primaryScreenHeight();

    // Permissions.
    std::unique_ptr<AccessibilityTrust> makeAccessibilityTrust() const;
    std::unique_ptr<LoginItemService> makeLoginItemService() const;
    std::unique_ptr<RemindersAccess> makeRemindersAccess() const;
    std::unique_ptr<SystemSettingsPanes> makeSystemSettingsPanes() const;
    // The Secret Service; the key store keeps its mirror in settingsFolder() only without one.
    std::shared_ptr<SecretBackend> makeSecretBackend() const;

    // Executors.
    std::unique_ptr<HapticPerformer> makeHapticPerformer() const;
    std::unique_ptr<URLOpener> makeURLOpener() const;
    // Child processes of the script actions, their results on the scheduler's thread.
    std::unique_ptr<ProcessRunner> makeProcessRunner() const;
    // The desktop's task lists (Evolution Data Server); one store for the whole run.
    std::shared_ptr<RemindersStore> makeRemindersStore() const;
    // The file manager's ShowItems on the session bus; installed programs and detached launches.
    std::unique_ptr<FileManagerService> makeFileManagerService() const;
    std::unique_ptr<ProgramLauncher> makeProgramLauncher() const;
    // The user's processes by program (/proc).
    std::unique_ptr<RunningPrograms> makeRunningPrograms() const;
    std::unique_ptr<DesktopAppLauncher> makeDesktopAppLauncher() const;
    // Reading aloud (speech-dispatcher); connects on the first utterance.
    std::unique_ptr<SpeechSynthesizer> makeSpeechSynthesizer() const;

    // Updates.
    std::unique_ptr<SelfInstallHost> makeSelfInstallHost() const;

  private:
    const std::filesystem::path settingsFolder_;
    const LinuxCapabilities::Session session_;
    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<UserDefaults> userDefaults_;
    std::shared_ptr<SyntheticKeyLedger> keyLedger_;
    std::shared_ptr<EdsRemindersStore> tasks_;
};

}  // namespace glimmet
