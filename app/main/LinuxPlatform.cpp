#include "app/main/LinuxPlatform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

#include "app/platform/linux/AtSpiAccessibilityTrust.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "app/platform/linux/Cld2LanguageRecognizer.h"
#include "app/platform/linux/DBusFileManagerService.h"
#include "app/platform/linux/DBusSingleInstanceChannel.h"
#include "app/platform/linux/DictdLookup.h"
#include "app/platform/linux/EnchantSpellChecker.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/GioDesktopAppLauncher.h"
#include "app/platform/linux/InstanceLock.h"
#include "app/platform/linux/LinuxSelfInstallHost.h"
#include "app/platform/linux/NoHapticPerformer.h"
#include "app/platform/linux/NoRemindersStore.h"
#include "app/platform/linux/PortalSystemAppearance.h"
#include "app/platform/linux/PosixProcessRunner.h"
#include "app/platform/linux/PosixProgramLauncher.h"
#include "app/platform/linux/ProcRunningPrograms.h"
#include "app/platform/linux/QSettingsUserDefaults.h"
#include "app/platform/linux/QtLocalKeyMonitor.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"
#include "app/platform/linux/QtTrayIcon.h"
#include "app/platform/linux/SecretServiceBackend.h"
#include "app/platform/linux/SettingsFolder.h"
#include "app/platform/linux/SpeechDispatcherSynthesizer.h"
#include "app/platform/linux/SyntheticKeyLedger.h"
#include "app/platform/linux/UnavailableOnDeviceTranslation.h"
#include "app/platform/linux/UnavailablePermissionServices.h"
#include "app/platform/linux/X11ApplicationDirectory.h"
#include "app/platform/linux/X11CompositorWatch.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"
#include "app/platform/linux/X11Pasteboard.h"
#include "app/platform/linux/X11SelectionOwner.h"
#include "app/platform/linux/XDisplay.h"
#include "app/platform/linux/XGrabHotkeys.h"
#include "app/platform/linux/XInputEventTap.h"
#include "app/platform/linux/XTestKeyboardPoster.h"
#include "app/platform/linux/XdgApplicationCatalogue.h"
#include "app/platform/linux/XdgAutostartLoginItem.h"
#include "app/platform/linux/XdgURLOpener.h"

namespace glimmet {

LinuxPlatform::LinuxPlatform(std::filesystem::path settingsFolder, LinuxCapabilities::Session session)
    : settingsFolder_(std::move(settingsFolder)), session_(std::move(session)) {
    SettingsFolder::ensureExists(settingsFolder_);
    scheduler_ = std::make_shared<QtScheduler>();
    userDefaults_ = std::make_shared<QSettingsUserDefaults>(settingsFolder_ / "defaults.ini");
    keyLedger_ = std::make_shared<SyntheticKeyLedger>();
}

std::optional<std::string> LinuxPlatform::unavailableReason() {
    return XDisplay::unavailableReason();
}

bool LinuxPlatform::supports(Capability capability) const {
    return LinuxCapabilities::supports(capability, session_);
}

std::shared_ptr<SerialQueue> LinuxPlatform::makeSerialQueue(std::string label) const {
    return std::make_shared<ThreadSerialQueue>(std::move(label));
}

std::unique_ptr<SingleInstanceChannel> LinuxPlatform::makeSingleInstanceChannel() const {
    return std::make_unique<DBusSingleInstanceChannel>();
}

std::unique_ptr<SingleInstanceLock> LinuxPlatform::makeInstanceLock() const {
    return std::make_unique<InstanceLock>(settingsFolder_ / "glimmet.lock");
}

std::unique_ptr<TrayIcon> LinuxPlatform::makeTrayIcon(const QIcon& icon) const {
    return std::make_unique<QtTrayIcon>(icon);
}

std::unique_ptr<ScreenList> LinuxPlatform::makeScreenList() const {
    return std::make_unique<QtScreenList>();
}

std::unique_ptr<FloatingWindowSupport> LinuxPlatform::makeFloatingWindowSupport() const {
    return std::make_unique<X11FloatingWindowSupport>();
}

std::unique_ptr<CompositorWatch> LinuxPlatform::makeCompositorWatch() const {
    return std::make_unique<X11CompositorWatch>();
}

std::unique_ptr<InputEventTap> LinuxPlatform::makeInputEventTap() const {
    return std::make_unique<XInputEventTap>(keyLedger_);
}

std::unique_ptr<KeyboardPoster> LinuxPlatform::makeKeyboardPoster() const {
    return std::make_unique<XTestKeyboardPoster>(keyLedger_);
}

std::unique_ptr<GlobalHotkeys> LinuxPlatform::makeGlobalHotkeys() const {
    return std::make_unique<XGrabHotkeys>();
}

std::unique_ptr<Pasteboard> LinuxPlatform::makeClipboardPasteboard() const {
    return std::make_unique<X11Pasteboard>(X11Pasteboard::Selection::clipboard);
}

std::unique_ptr<Pasteboard> LinuxPlatform::makePrimaryPasteboard() const {
    return std::make_unique<X11Pasteboard>(X11Pasteboard::Selection::primary);
}

std::optional<double> LinuxPlatform::primaryScreenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return std::nullopt;
    }
    return screen->geometry().height();
}

std::unique_ptr<AccessibilityTrust> LinuxPlatform::makeAccessibilityTrust() const {
    return std::make_unique<AtSpiAccessibilityTrust>(session_, userDefaults_);
}

std::unique_ptr<LoginItemService> LinuxPlatform::makeLoginItemService() const {
    // The settings folder lives in the configuration home, where the autostart folder is too.
    return std::make_unique<XdgAutostartLoginItem>(settingsFolder_.parent_path(),
                                                   QCoreApplication::applicationFilePath().toStdString());
}

std::unique_ptr<RemindersAccess> LinuxPlatform::makeRemindersAccess() const {
    return std::make_unique<UnavailableRemindersAccess>();
}

std::unique_ptr<SystemSettingsPanes> LinuxPlatform::makeSystemSettingsPanes() const {
    return std::make_unique<NoSystemSettingsPanes>();
}

std::shared_ptr<LanguageRecognizer> LinuxPlatform::makeLanguageRecognizer() const {
    return std::make_shared<Cld2LanguageRecognizer>();
}

std::shared_ptr<OnDeviceTranslation> LinuxPlatform::makeOnDeviceTranslation() const {
    return std::make_shared<UnavailableOnDeviceTranslation>();
}

std::unique_ptr<HapticPerformer> LinuxPlatform::makeHapticPerformer() const {
    return std::make_unique<NoHapticPerformer>();
}

std::unique_ptr<URLOpener> LinuxPlatform::makeURLOpener() const {
    return std::make_unique<XdgURLOpener>();
}

std::unique_ptr<ProcessRunner> LinuxPlatform::makeProcessRunner() const {
    return std::make_unique<PosixProcessRunner>(*scheduler_);
}

std::unique_ptr<RemindersStore> LinuxPlatform::makeRemindersStore() const {
    return std::make_unique<NoRemindersStore>();
}

std::unique_ptr<FileManagerService> LinuxPlatform::makeFileManagerService() const {
    return std::make_unique<DBusFileManagerService>();
}

std::unique_ptr<ProgramLauncher> LinuxPlatform::makeProgramLauncher() const {
    return std::make_unique<PosixProgramLauncher>();
}

std::unique_ptr<RunningPrograms> LinuxPlatform::makeRunningPrograms() const {
    return std::make_unique<ProcRunningPrograms>();
}

std::unique_ptr<DesktopAppLauncher> LinuxPlatform::makeDesktopAppLauncher() const {
    return std::make_unique<GioDesktopAppLauncher>();
}

std::unique_ptr<SpeechSynthesizer> LinuxPlatform::makeSpeechSynthesizer() const {
    return std::make_unique<SpeechDispatcherSynthesizer>();
}

std::unique_ptr<SelfInstallHost> LinuxPlatform::makeSelfInstallHost() const {
    return std::make_unique<LinuxSelfInstallHost>();
}

std::shared_ptr<SecretBackend> LinuxPlatform::makeSecretBackend() const {
    return std::make_shared<SecretServiceBackend>();
}

std::unique_ptr<SystemAppearance> LinuxPlatform::makeSystemAppearance() const {
    return std::make_unique<PortalSystemAppearance>();
}

}  // namespace glimmet

namespace glimmet {

namespace {

double primaryDevicePixelRatio() {
    const auto* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

}  // namespace

std::unique_ptr<AccessibilityPort> LinuxPlatform::makeAccessibility() const {
    return std::make_unique<AtspiAccessibility>(primaryDevicePixelRatio());
}

std::unique_ptr<WorkspacePort> LinuxPlatform::makeWorkspace() const {
    return std::make_unique<EwmhWorkspace>(primaryDevicePixelRatio());
}

std::function<std::optional<std::int32_t>()> LinuxPlatform::makePrimaryOwnerProbe() const {
    auto owner = std::make_shared<X11SelectionOwner>();
    return [owner] { return owner->primaryOwnerPID(); };
}

std::unique_ptr<ApplicationCatalogue> LinuxPlatform::makeApplicationCatalogue() const {
    return std::make_unique<XdgApplicationCatalogue>();
}

std::unique_ptr<ApplicationDirectory> LinuxPlatform::makeApplicationDirectory() const {
    return std::make_unique<X11ApplicationDirectory>();
}

std::unique_ptr<LocalKeyMonitor> LinuxPlatform::makeLocalKeyMonitor() const {
    return std::make_unique<QtLocalKeyMonitor>();
}

std::unique_ptr<SpellChecker> LinuxPlatform::makeSpellChecker() const {
    // The user's language when its dictionary is installed, and English in any case.
    return std::make_unique<EnchantSpellChecker>(
        std::vector<std::string>{QLocale::system().name().toStdString(), "en_US"});
}

std::unique_ptr<DictionaryLookup> LinuxPlatform::makeDictionaryLookup() const {
    return std::make_unique<DictdLookup>();
}

}  // namespace glimmet
