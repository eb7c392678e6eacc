/*
 * Builds the Linux implementations behind the program's platform-neutral ports: X11 and
 * accessibility access, D-Bus services, processes, queues, and lookups for spelling and
 * dictionaries. The constructor prepares what the backends share, namely the settings folder, the
 * route for network transfers, the scheduler, the ledger of synthetic keys and the task list
 * store; the factory methods then hand these to the concrete classes they create. Most factories
 * return a new object owned by the caller, while the task list store is one object given out as
 * shares. Backends that receive the scheduler by dereferencing it get no share in its ownership,
 * so they depend on this object staying alive. Availability questions combine live checks for
 * reminders and translation with a fixed answer derived from the session.
 */
#include "app/main/LinuxPlatform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/platform/linux/ApertiumTranslation.h"
#include "app/platform/linux/AtSpiAccessibilityTrust.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "app/platform/linux/ChildSpawner.h"
#include "app/platform/linux/Cld2LanguageRecognizer.h"
#include "app/platform/linux/DBusFileManagerService.h"
#include "app/platform/linux/DBusSingleInstanceChannel.h"
#include "app/platform/linux/DesktopClipboardManagerProbe.h"
#include "app/platform/linux/DictdLookup.h"
#include "app/platform/linux/EdsRemindersStore.h"
#include "app/platform/linux/EdsTasksProtocol.h"
#include "app/platform/linux/EnchantSpellChecker.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/GioDesktopAppLauncher.h"
#include "app/platform/linux/InstanceLock.h"
#include "app/platform/linux/LinuxSelfInstallHost.h"
#include "app/platform/linux/NoHapticPerformer.h"
#include "app/platform/linux/PortalFileChooser.h"
#include "app/platform/linux/PortalSystemAppearance.h"
#include "app/platform/linux/PosixProcessRunner.h"
#include "app/platform/linux/PosixProgramLauncher.h"
#include "app/platform/linux/ProcMapsToolkits.h"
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
#include "app/platform/linux/ThreadLatency.h"
#include "app/platform/linux/UnavailablePermissionServices.h"
#include "app/platform/linux/X11ApplicationDirectory.h"
#include "app/platform/linux/X11Clipboard.h"
#include "app/platform/linux/X11CompositorWatch.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"
#include "app/platform/linux/X11PointerWindow.h"
#include "app/platform/linux/X11SelectionOwner.h"
#include "app/platform/linux/XDisplay.h"
#include "app/platform/linux/XGrabHotkeys.h"
#include "app/platform/linux/XInputEventTap.h"
#include "app/platform/linux/XTestKeyboardPoster.h"
#include "app/platform/linux/XdgApplicationCatalogue.h"
#include "app/platform/linux/XdgAutostartLoginItem.h"
#include "app/platform/linux/XdgURLOpener.h"
#include "core/net/NetworkHelper.h"

namespace glimmet {

namespace {

// A queue's thread starts with the first job, which may come from a thread that yields to input:
// the thread that starts children at the program's priority starts it, so that the queue, and every
// thread and child it starts, serves the person's request at that priority.
void startAtTheProgramsPriority(const std::function<void()>& create) {
    // The inner lambda holds create by reference, so it is valid only while this call is still on
    // the stack. The returned 0 carries no meaning here, since the result of run is dropped.
    ChildSpawner::run([&create] {
        create();
        return 0;
    });
}

// A helper program of Glimmet's: beside the running program (a build tree, an unpacked release),
// else in the installed helper folder.
std::string helperProgramPath(std::string_view name) {
    // The error_code overloads keep a failed lookup from throwing; failure just leads on to the
    // installed folder. If the running binary was replaced on disk, Linux appends " (deleted)" to
    // the link's target, but parent_path drops that last component, so the folder is still right.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = self.parent_path() / name;
        // A program at /opt/g/glimmet finds /opt/g/glimmet-network here if it is a regular file or
        // a link to one. A missing name or a directory gives false.
        if (std::filesystem::is_regular_file(beside, error)) {
            return beside.string();
        }
    }
    // This path is returned without checking that anything exists there, so a caller that needs
    // the helper has to test it, as useNetworkHelper does.
    return (std::filesystem::path(GLIMMET_HELPER_DIR) / name).string();
}

// The network helper takes every transfer, so that the program never holds libcurl's transfers and
// the TLS libraries' state. Without it (a copy installed without its helpers) the transfers run
// here; no variable of the environment chooses another program to hand the API keys to.
void useNetworkHelper() {
    // The choice is made when a LinuxPlatform is constructed, from what is on disk at that moment.
    // A helper installed later is not noticed by this code until another LinuxPlatform is built.
    const std::string path = helperProgramPath("glimmet-network");
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        NetworkHelper::useProgram(path);
    } else {
        NetworkHelper::useThisProcess();
    }
}

}  // namespace

// The order of the steps matters: the folder is ensured before the defaults file inside it is
// opened, and the scheduler exists before the task store is given a reference to it. The store
// receives a function that makes its queue, not a finished queue, so that no thread has to be
// created for it here.
LinuxPlatform::LinuxPlatform(std::filesystem::path settingsFolder, LinuxCapabilities::Session session)
    : settingsFolder_(std::move(settingsFolder)), session_(std::move(session)) {
    SettingsFolder::ensureExists(settingsFolder_);
    useNetworkHelper();
    scheduler_ = std::make_shared<QtScheduler>();
    userDefaults_ = std::make_shared<QSettingsUserDefaults>(settingsFolder_ / "defaults.ini");
    // One ledger serves both the input tap and the keyboard poster, so it has to exist before
    // either factory is called.
    keyLedger_ = std::make_shared<SyntheticKeyLedger>();
    // Nothing is asked of the task list service until something needs to know.
    tasks_ =
        std::make_shared<EdsRemindersStore>(helperProgramPath(EdsTasksProtocol::helperName), *scheduler_, [] {
            // A reminder the person added is saved even when the program quits right after.
            return std::make_shared<ThreadSerialQueue>("app.harbisle.glimmet.tasks", std::function<void()>{},
                                                       ThreadSerialQueue::AtEnd::finishQueued,
                                                       startAtTheProgramsPriority);
        });
}

// makeRemindersStore and makeRemindersAccess give out shares of the store, so dropping this
// object's share need not destroy it. That is why it is shut down explicitly, while the scheduler
// member is still alive: members are destroyed only after this body ends.
LinuxPlatform::~LinuxPlatform() {
    // The task list store may outlive this object in the hands of a window not yet deleted; its
    // helper's answer must not reach for the scheduler that goes with this object.
    tasks_->shutDown();
}

std::optional<std::string> LinuxPlatform::unavailableReason() {
    return XDisplay::unavailableReason();
}

// Reminders and translation are answered from the state of the machine and return directly; the
// other listed capabilities break out to the session's answer. The method is const, yet asking
// about reminders may start work in the store.
bool LinuxPlatform::supports(Capability capability) const {
    switch (capability) {
        case Capability::reminders:
            // The first ask starts the check; until it answers, reminders are not offered.
            tasks_->checkOnce();
            // Any state other than answering counts as unsupported, so the first call can return
            // false and a later one true. A caller that wants to learn of the change registers
            // through setChangeObserver.
            return tasks_->service() == EdsRemindersStore::Service::answering;
        // Looked up again at each call through a temporary launcher. makeOnDeviceTranslation
        // searches for the same program name; the two must stay equal, or translation would be
        // offered for a program the engine does not look for.
        case Capability::onDeviceTranslation:
            return PosixProgramLauncher().findProgram("apertium").has_value();
        // Listed by name, without a default case, so that compilers can warn when a new capability
        // is added and not handled here.
        case Capability::appleScript:
        case Capability::shortcuts:
        case Capability::globalInput:
            break;
    }
    return LinuxCapabilities::supports(capability, session_);
}

// Only the task store receives the observer. A change in whether the translation program is
// installed is not reported through it.
void LinuxPlatform::setChangeObserver(std::function<void()> observer) {
    tasks_->setServiceObserver(std::move(observer));
}

// The empty function means no per-thread setup. Jobs still waiting when the queue ends are
// dropped, unlike those of the task store's queue, so work that must survive quitting does not
// belong here.
std::shared_ptr<SerialQueue> LinuxPlatform::makeSerialQueue(std::string label) const {
    return std::make_shared<ThreadSerialQueue>(std::move(label), std::function<void()>{},
                                               ThreadSerialQueue::AtEnd::dropQueued,
                                               startAtTheProgramsPriority);
}

// Differs from makeSerialQueue only in the setup function. That function acts on the thread that
// calls it, so it is passed along to run on the queue's own thread; calling it here would change
// the caller's thread instead.
std::shared_ptr<SerialQueue> LinuxPlatform::makeInputQueue(std::string label) const {
    return std::make_shared<ThreadSerialQueue>(
        std::move(label), [] { ThreadLatency::askForCurrentThread(); }, ThreadSerialQueue::AtEnd::dropQueued,
        startAtTheProgramsPriority);
}

// This queue's thread is asked to yield, so the starter that restores the program's priority is
// deliberately not passed. What happens to waiting jobs at the end is left to the queue's default.
std::shared_ptr<SerialQueue> LinuxPlatform::makeBackgroundQueue(std::string label) const {
    return std::make_shared<ThreadSerialQueue>(std::move(label),
                                               [] { ThreadLatency::yieldForCurrentThread(); });
}

std::unique_ptr<SingleInstanceChannel> LinuxPlatform::makeSingleInstanceChannel() const {
    return std::make_unique<DBusSingleInstanceChannel>();
}

// The lock file sits in the settings folder, so two instances compete for it only when they use
// the same folder.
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

// The tap must come from the same LinuxPlatform as the keyboard poster. Both then hold the same
// ledger object, and what one enters is visible to the other; with two platform objects the
// ledgers would be separate.
std::unique_ptr<InputEventTap> LinuxPlatform::makeInputEventTap() const {
    return std::make_unique<XInputEventTap>(keyLedger_);
}

std::unique_ptr<KeyboardPoster> LinuxPlatform::makeKeyboardPoster() const {
    return std::make_unique<XTestKeyboardPoster>(keyLedger_);
}

std::unique_ptr<GlobalHotkeys> LinuxPlatform::makeGlobalHotkeys() const {
    return std::make_unique<XGrabHotkeys>();
}

// CLIPBOARD is the X11 selection for explicit copy and paste, while makePrimaryClipboard serves
// PRIMARY, which by convention follows the text currently selected. The same class handles both,
// told apart by this argument.
std::unique_ptr<Clipboard> LinuxPlatform::makeClipboard() const {
    return std::make_unique<X11Clipboard>(X11Clipboard::Selection::clipboard);
}

std::unique_ptr<Clipboard> LinuxPlatform::makePrimaryClipboard() const {
    return std::make_unique<X11Clipboard>(X11Clipboard::Selection::primary);
}

// The height is in Qt's device-independent pixels, so a 3840 by 2160 screen at ratio 2 gives 1080,
// not 2160. Without a screen the result is empty rather than 0, so callers can tell the cases
// apart.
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

// The parent is taken by path alone: /home/u/.config/glimmet gives /home/u/.config. A settings
// folder written with a trailing slash would give itself as the parent, so it has to be passed
// without one.
std::unique_ptr<LoginItemService> LinuxPlatform::makeLoginItemService() const {
    // The settings folder lives in the configuration home, where the autostart folder is too.
    return std::make_unique<XdgAutostartLoginItem>(settingsFolder_.parent_path(),
                                                   QCoreApplication::applicationFilePath().toStdString());
}

std::unique_ptr<RemindersAccess> LinuxPlatform::makeRemindersAccess() const {
    return std::make_unique<EdsRemindersAccess>(tasks_);
}

std::unique_ptr<SystemSettingsPanes> LinuxPlatform::makeSystemSettingsPanes() const {
    return std::make_unique<NoSystemSettingsPanes>();
}

std::shared_ptr<LanguageRecognizer> LinuxPlatform::makeLanguageRecognizer() const {
    return std::make_shared<Cld2LanguageRecognizer>();
}

// The program is searched for through a function, not once here, so the engine can exist before
// the program is installed. The caller supplies the queue and the platform supplies the scheduler,
// which must outlive the engine's use of it.
std::shared_ptr<OnDeviceTranslation> LinuxPlatform::makeOnDeviceTranslation(
    std::shared_ptr<SerialQueue> engineQueue) const {
    return std::make_shared<ApertiumTranslation>(
        [] { return PosixProgramLauncher().findProgram("apertium"); }, *scheduler_, std::move(engineQueue));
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

// Returns the one store that this object also uses for supports and makeRemindersAccess, so they
// all see the same service state. Repeated calls give the same object.
std::shared_ptr<RemindersStore> LinuxPlatform::makeRemindersStore() const {
    return tasks_;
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

// Falls back to 1.0, meaning no scaling, when there is no screen. The users below receive the
// number once at creation, so a later change of screen or scale does not reach them through this
// function.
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

// A std::function must be copyable, so the lambda holds the owner lookup through a shared_ptr:
// copies of the probe use one object, which lives until the last copy goes. It captures nothing of
// this platform object and may outlive it. The two probes below are built the same way.
std::function<std::optional<std::int32_t>()> LinuxPlatform::makePrimaryOwnerProbe() const {
    auto owner = std::make_shared<X11SelectionOwner>();
    return [owner] { return owner->primaryOwnerPID(); };
}

std::function<std::optional<std::string>(std::optional<ScreenPoint>)> LinuxPlatform::makePointerWindowProbe()
    const {
    auto window = std::make_shared<X11PointerWindow>(primaryDevicePixelRatio());
    return [window](std::optional<ScreenPoint> at) { return window->identity(at); };
}

std::function<std::optional<ProcessFacts>(std::int32_t)> LinuxPlatform::makeProcessFactsProbe() const {
    auto probe = std::make_shared<ProcMapsToolkits>();
    return [probe](std::int32_t pid) { return probe->facts(pid); };
}

// getenv returns null when DISPLAY is unset, and a C++ string must not be built from a null
// pointer, so an empty name is passed in that case.
std::unique_ptr<ClipboardManagerProbe> LinuxPlatform::makeClipboardManagerProbe() const {
    const char* display = std::getenv("DISPLAY");
    return std::make_unique<DesktopClipboardManagerProbe>(display != nullptr ? display : "");
}

// Each call creates a catalogue and starts a new reading of the installed applications. Parts of
// the program that need the same list should share one result instead of calling this again.
std::unique_ptr<ApplicationCatalogue> LinuxPlatform::makeApplicationCatalogue() const {
    auto catalogue = std::make_unique<XdgApplicationCatalogue>();
    // Read from the start, off the main thread: known by the time anything asks.
    catalogue->prepare();
    return catalogue;
}

std::unique_ptr<ApplicationDirectory> LinuxPlatform::makeApplicationDirectory() const {
    return std::make_unique<X11ApplicationDirectory>();
}

std::unique_ptr<LocalKeyMonitor> LinuxPlatform::makeLocalKeyMonitor() const {
    return std::make_unique<QtLocalKeyMonitor>();
}

std::unique_ptr<FileChooser> LinuxPlatform::makeFileChooser() const {
    return std::make_unique<PortalFileChooser>();
}

// A German system gives the list de_DE, en_US. On a US English system the same name appears twice,
// since duplicates are not removed here.
std::unique_ptr<SpellChecker> LinuxPlatform::makeSpellChecker() const {
    // The user's language when its dictionary is installed, and English in any case.
    return std::make_unique<EnchantSpellChecker>(
        std::vector<std::string>{QLocale::system().name().toStdString(), "en_US"});
}

std::unique_ptr<DictionaryLookup> LinuxPlatform::makeDictionaryLookup() const {
    // dictd's own port, unless the environment names another one (a test's server).
    std::uint16_t port = 2628;
    if (const char* named = std::getenv("GLIMMET_DICTD_PORT")) {
        const std::string_view text(named);
        unsigned value = 0;
        // Accepts the text only if the whole of it is a decimal number from 1 to 65535; otherwise
        // the default port stays. "2628x" stops before the end, an empty text or "-1" fails to
        // parse, and 70000 parses but is out of range. The value is read into a wider type because
        // 70000 cast straight to 16 bits would become 4464.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size() && value > 0 && value <= 65535) {
            port = static_cast<std::uint16_t>(value);
        }
    }
    return std::make_unique<DictdLookup>(port);
}

}  // namespace glimmet
