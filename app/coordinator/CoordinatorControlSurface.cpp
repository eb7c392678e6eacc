/*
 * Gives the control pages one surface over the coordinator. Reads and edits are forwarded to it,
 * to its update manager and key store, or to the permission manager, and changes come back as Qt
 * signals after which a page asks the getters again. The desktop ports and the actions page's
 * services arrive through two setters after construction, so methods that use them also have an
 * answer for their absence. Readings that may take long run on a queue when there is one and
 * return through the scheduler; several other answers are put off to a later turn of the event
 * loop.
 */
#include "app/coordinator/CoordinatorControlSurface.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "app/ai/OpenAIChatClient.h"
#include "app/capture/PermissionManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/executors/DesktopAIHandOff.h"
#include "app/executors/RemindersExecutor.h"
#include "app/executors/TerminalPrograms.h"
#include "app/keys/KeyAccountAddress.h"
#include "app/keys/KeyStoreError.h"
#include "app/localization/Localization.h"
#include "app/models/DesktopApplications.h"
#include "core/support/UserFacingError.h"

namespace glimmet {

CoordinatorControlSurface::CoordinatorControlSurface(AppCoordinator& coordinator, Scheduler& scheduler)
    : coordinator_(coordinator), scheduler_(scheduler) {
    // Many different changes are folded into the one stateChanged signal, which does not say what
    // changed, while page, notice, error and log changes keep signals of their own. Qt drops these
    // connections when either end is destroyed, so the destructor has none to undo.
    connect(&coordinator_, &AppCoordinator::configChanged, this, &ControlSurface::stateChanged);
    connect(&coordinator_, &AppCoordinator::selectedPageChanged, this, &ControlSurface::selectedPageChanged);
    connect(&coordinator_, &AppCoordinator::noticeChanged, this, &ControlSurface::noticeChanged);
    connect(&coordinator_, &AppCoordinator::errorMessageChanged, this, &ControlSurface::errorChanged);
    connect(&coordinator_, &AppCoordinator::logEntriesChanged, this, &ControlSurface::logEntriesChanged);
    connect(&coordinator_, &AppCoordinator::engineActiveChanged, this, &ControlSurface::stateChanged);
    connect(&coordinator_, &AppCoordinator::timedPauseChanged, this, &ControlSurface::stateChanged);
    connect(&coordinator_, &AppCoordinator::keysChanged, this, &ControlSurface::stateChanged);
    connect(&coordinator_, &AppCoordinator::capabilitiesChanged, this, &ControlSurface::stateChanged);
    connect(&coordinator_, &AppCoordinator::frontmostAppChanged, this, &ControlSurface::stateChanged);
    connect(&coordinator_.updateManager(), &UpdateManager::stateChanged, this, &ControlSurface::stateChanged);
    connect(&coordinator_, &AppCoordinator::hotkeyRegistrationChanged, this, &ControlSurface::stateChanged);
    // Asked for once and kept as a plain pointer. It may be null, so the methods below test it
    // before use and treat a missing manager as "not granted" or "not enabled".
    permissions_ = coordinator_.permissionManager();
    if (permissions_) {
        connect(permissions_, &PermissionManager::accessibilityTrustedChanged, this,
                &ControlSurface::stateChanged);
        connect(permissions_, &PermissionManager::remindersAuthorizedChanged, this,
                &ControlSurface::stateChanged);
        connect(permissions_, &PermissionManager::launchAtLoginEnabledChanged, this,
                &ControlSurface::stateChanged);
    }
}

CoordinatorControlSurface::~CoordinatorControlSurface() {
    // The observers set in followCatalogue hold a bare this. The catalogues can be shared with
    // other owners and outlive this object, so a change they report later would call into a
    // destroyed surface if the observers stayed. Both members may point to the same catalogue;
    // clearing it twice does no harm.
    for (ApplicationCatalogue* catalogue : {catalogue_.get(), actionsPage_.catalogue.get()}) {
        if (catalogue != nullptr) {
            catalogue->setChangeObserver(nullptr);
        }
    }
}

void CoordinatorControlSurface::setActionsPageServices(ActionsPageServices services) {
    // Stored first, so that the catalogue followed on the next line is the new one and not the one
    // just replaced.
    actionsPage_ = std::move(services);
    followCatalogue(actionsPage_.catalogue.get());
}

void CoordinatorControlSurface::followCatalogue(ApplicationCatalogue* catalogue) {
    // What the pages show of installed programs (names, icons, whether a target is installed) is
    // asked again once the desktop's entries are read, and after a program came or went.
    if (catalogue != nullptr) {
        // Captures this without any guard; the destructor has to take the observer away again. A
        // catalogue has one observer set here, and it does no more than emit, leaving the pages to
        // ask for names and icons themselves.
        catalogue->setChangeObserver([this] { emit stateChanged(); });
    }
}

namespace {

// Installs nothing: recording shows but captures no key.
class NoLocalKeyMonitor final : public LocalKeyMonitor {
  public:
    // A null token stands for "nothing installed", so code that records a hotkey has to accept a
    // null token from install.
    std::unique_ptr<Token> install(Handler) override { return nullptr; }
};

}  // namespace

void CoordinatorControlSurface::setDesktopPorts(std::shared_ptr<ApplicationDirectory> directory,
                                                std::shared_ptr<ApplicationCatalogue> catalogue,
                                                std::shared_ptr<LocalKeyMonitor> keyMonitor) {
    // Any of the three may be null. The getters that use them then answer with an empty list, no
    // value or the monitor that captures nothing.
    directory_ = std::move(directory);
    catalogue_ = std::move(catalogue);
    keyMonitor_ = std::move(keyMonitor);
    followCatalogue(catalogue_.get());
}

void CoordinatorControlSurface::updateHotkey(const HotkeyConfig& hotkey) {
    coordinator_.updateHotkey(hotkey);
}

void CoordinatorControlSurface::updatePaletteHotkey(const HotkeyConfig& hotkey) {
    coordinator_.updatePaletteHotkey(hotkey);
}

void CoordinatorControlSurface::recordAnotherHotkey(bool palette) {
    // Stored before the settings open, so that a page created by openSettings can already take the
    // request. The signal afterwards reaches a page that existed before. The value tells which
    // hotkey is meant: true for the palette's, false for the other.
    hotkeyRecordingRequest_ = palette;
    openSettings();
    emit hotkeyRecordingRequested();
}

std::optional<bool> CoordinatorControlSurface::takeHotkeyRecordingRequest() {
    // Reading the request also clears it, so one request starts one recording even when a page
    // both looks for it on creation and hears the signal. No value means nobody asked, which
    // differs from false.
    return std::exchange(hotkeyRecordingRequest_, std::nullopt);
}

LocalKeyMonitor& CoordinatorControlSurface::localKeyMonitor() const {
    static NoLocalKeyMonitor none;
    return keyMonitor_ ? *keyMonitor_ : none;
}

std::vector<ApplicationDirectory::RunningApp> CoordinatorControlSurface::runningApplications() {
    if (!directory_) {
        return {};
    }
    // The directory is required and tested above, while the catalogue is passed as a pointer that
    // may be null. The configured language goes along for the names shown.
    return DesktopApplications::running(*directory_, catalogue_.get(), config().language);
}

std::optional<ApplicationDirectory::RunningApp> CoordinatorControlSurface::installedApplication(
    const std::string& identity) {
    if (!catalogue_) {
        return std::nullopt;
    }
    return DesktopApplications::installed(*catalogue_, identity, config().language);
}

std::optional<std::string> CoordinatorControlSurface::applicationFileIdentity(const std::string& path) {
    if (!directory_) {
        return std::nullopt;
    }
    return directory_->identityOfApplicationFile(path);
}

void CoordinatorControlSurface::listInstalledApplications(
    std::function<void(std::vector<InstalledApplication>)> done) {
    // The queue ends before the scheduler does (see listingQueue_), so the answer always has a
    // way back to the main thread.
    auto list = [catalogue = catalogue_, &scheduler = scheduler_, done = std::move(done)]() mutable {
        // Works on its own shared pointer to the catalogue, captured by value, so the catalogue
        // stays alive while the queue reads it even if setDesktopPorts puts another in its place.
        // Without a catalogue the list stays empty and is still delivered.
        std::vector<InstalledApplication> installed;
        if (catalogue) {
            installed = catalogue->installedApplications();
        }
        // The answer is posted and not called here, because this code may be running on the
        // queue's thread while done belongs to the main thread.
        scheduler.post([done = std::move(done), installed = std::move(installed)]() mutable {
            done(std::move(installed));
        });
    };
    if (listingQueue_) {
        listingQueue_->async(std::move(list));
    } else {
        // Without a queue the listing itself holds up the caller, but done still goes through the
        // scheduler's post, the same path as with a queue.
        list();
    }
}

const AppConfig& CoordinatorControlSurface::config() const {
    return coordinator_.config();
}

const RuntimeMetrics& CoordinatorControlSurface::metrics() const {
    return coordinator_.runtimeMetrics();
}

std::int64_t CoordinatorControlSurface::enabledBuiltInActionCount() const {
    const auto& order = coordinator_.config().actionOrder;
    // Counts the enabled entries of actionOrder, the list of preferences in the settings. Whether
    // an action can run at present plays no part in it.
    return std::ranges::count_if(order, [](const ActionPreference& p) { return p.enabled; });
}

bool CoordinatorControlSurface::accessibilityTrusted() const {
    return permissions_ != nullptr && permissions_->accessibilityTrusted();
}

bool CoordinatorControlSurface::accessibilityBlockedBySession() const {
    return permissions_ != nullptr && permissions_->accessibilityBlockedBySession();
}

bool CoordinatorControlSurface::remindersAuthorized() const {
    // The store is the one truth; the permission manager's copy may not have heard its last answer.
    if (actionsPage_.reminders) {
        const RemindersServiceState state = remindersServiceState();
        // Having no lists still means that access was given, so both states count as authorized.
        // The states notFound and checking do not.
        return state == RemindersServiceState::available || state == RemindersServiceState::noLists;
    }
    return permissions_ != nullptr && permissions_->remindersAuthorized();
}

RemindersServiceState CoordinatorControlSurface::remindersServiceState() const {
    const std::shared_ptr<RemindersStore>& store = actionsPage_.reminders;
    // The order of the tests matters: a store that is missing or unavailable is notFound before
    // its authorization is looked at, and its lists are asked about only with full access. Any
    // authorization other than fullAccess reads as checking.
    if (!store || !store->isAvailable()) {
        return RemindersServiceState::notFound;
    }
    if (store->authorization() != RemindersStore::Authorization::fullAccess) {
        return RemindersServiceState::checking;
    }
    return store->hasLists() ? RemindersServiceState::available : RemindersServiceState::noLists;
}

DictionaryServiceState CoordinatorControlSurface::dictionaryServiceState() const {
    return coordinator_.dictionaryServiceState();
}

void CoordinatorControlSurface::recheckDictionaryService() {
    coordinator_.checkDictionaryService();
}

const UpdateState& CoordinatorControlSurface::updateState() const {
    return coordinator_.updateManager().state();
}

std::optional<FailedUpdateCheck> CoordinatorControlSurface::lastFailedUpdateCheck() const {
    return coordinator_.updateManager().lastFailedCheck();
}

MainPage CoordinatorControlSurface::selectedPage() const {
    return coordinator_.selectedPage();
}

std::optional<std::string> CoordinatorControlSurface::noticeMessage() const {
    return coordinator_.noticeMessage();
}

bool CoordinatorControlSurface::noticeIsWarning() const {
    return coordinator_.noticeIsWarning();
}

std::optional<std::string> CoordinatorControlSurface::errorMessage() const {
    return coordinator_.errorMessage();
}

std::string CoordinatorControlSurface::appVersionString() const {
    return AppCoordinator::appVersionString();
}

const UptimeClock& CoordinatorControlSurface::uptimeClock() const {
    return coordinator_.uptimeClock();
}

void CoordinatorControlSurface::selectPage(MainPage page) {
    coordinator_.setSelectedPage(page);
}

void CoordinatorControlSurface::updateConfig(const std::function<void(AppConfig&)>& edit) {
    // The mode is copied before the edit, since config() returns a reference to the live settings
    // and would show the new mode afterwards. An edit that changes, say, the language alone leaves
    // a timed pause running, and so does one that sets the mode to paused.
    const TriggerMode before = coordinator_.config().triggerMode;
    coordinator_.updateConfig(edit);
    // A mode changed by a settings edit ends a timed pause as a chosen mode does.
    if (coordinator_.config().triggerMode != before &&
        coordinator_.config().triggerMode != TriggerMode::paused) {
        coordinator_.cancelTimedPause();
    }
}

void CoordinatorControlSurface::setTriggerMode(TriggerMode mode) {
    coordinator_.setTriggerMode(mode);
}

void CoordinatorControlSurface::toggleAutoPopup() {
    coordinator_.toggleAutoPopup();
}

void CoordinatorControlSurface::toggleClipboardProtection() {
    // A toggle by reading: the opposite of the current setting is handed on, so the coordinator
    // receives a plain on or off value.
    coordinator_.setClipboardProtection(!coordinator_.config().clipboardProtectionEnabled);
}

void CoordinatorControlSurface::pauseTemporarily(std::int64_t minutes) {
    // The coordinator owns the pause: its log lines, notices and the end at stop.
    coordinator_.pauseTemporarily(minutes);
}

void CoordinatorControlSurface::requestAccessibilityPrompt() {
    if (permissions_) {
        permissions_->requestAccessibilityPrompt();
    }
}

void CoordinatorControlSurface::refreshPermissions(std::function<void()> done) {
    if (permissions_) {
        // The manager takes over done and may be handed an empty function. The other branch tests
        // for that itself, because it posts the function directly.
        permissions_->refresh(std::move(done));
    } else if (done) {
        // Nothing to ask: the answer is the state as it is, still after this call returned.
        scheduler_.post(std::move(done));
    }
}

void CoordinatorControlSurface::showWarningNotice(std::string text) {
    coordinator_.showWarningNotice(std::move(text));
}

void CoordinatorControlSurface::showNotice(std::string text) {
    coordinator_.showNotice(std::move(text));
}

void CoordinatorControlSurface::clearNotice() {
    coordinator_.clearNotice();
}

void CoordinatorControlSurface::clearError() {
    coordinator_.clearErrorMessage();
}

void CoordinatorControlSurface::showMainWindow() {
    coordinator_.openMainWindow(std::nullopt);
}

void CoordinatorControlSurface::openSettings() {
    coordinator_.openMainWindow(MainPage::settings);
}

void CoordinatorControlSurface::quit() {
    // The surface does not end the program itself. Without a handler in onQuit the request has no
    // effect.
    if (onQuit) {
        onQuit();
    }
}

void CoordinatorControlSurface::beginManualCapture() {
    coordinator_.triggerManualPopup();
}

bool CoordinatorControlSurface::isPaletteOpen() const {
    return coordinator_.isCommandPaletteVisible();
}

void CoordinatorControlSurface::closePalette() {
    coordinator_.dismissCommandPalette(true);
}

void CoordinatorControlSurface::beginPaletteCapture() {
    coordinator_.triggerCommandPalette();
}

bool CoordinatorControlSurface::hasVerifiedDownloadReady() const {
    return coordinator_.updateManager().hasVerifiedDownloadReady();
}

void CoordinatorControlSurface::checkForUpdates() {
    coordinator_.updateManager().checkForUpdates(true);
}

bool CoordinatorControlSurface::isEngineActive() const {
    return coordinator_.isEngineActive();
}

const std::vector<MemoryLogRing::LogEntry>& CoordinatorControlSurface::logEntries() const {
    return coordinator_.logEntries();
}

int CoordinatorControlSurface::logCapacity() const {
    return coordinator_.logRing().capacity();
}

void CoordinatorControlSurface::refreshLogs() {
    coordinator_.refreshLogs();
}

std::string CoordinatorControlSurface::exportLogsText() const {
    return coordinator_.exportLogsText();
}

void CoordinatorControlSurface::clearLogs() {
    coordinator_.clearLogs();
}

std::int64_t CoordinatorControlSurface::appBuildNumber() const {
    return AppCoordinator::appBuildNumber();
}

bool CoordinatorControlSurface::launchAtLoginEnabled() const {
    return permissions_ != nullptr && permissions_->launchAtLoginEnabled();
}

void CoordinatorControlSurface::setLaunchAtLogin(bool enabled) {
    coordinator_.setLaunchAtLogin(enabled);
    // The switch shows the live state, also when it stayed as it was.
    emit stateChanged();
}

void CoordinatorControlSurface::setErrorMessage(std::string text) {
    coordinator_.reportError(std::move(text));
}

std::string CoordinatorControlSurface::exportConfigData() const {
    return coordinator_.exportConfigData();
}

ConfigImportReading CoordinatorControlSurface::readConfigImport(std::string_view bytes) const {
    return coordinator_.readConfigImport(bytes);
}

std::function<ConfigImportReading(std::string_view)> CoordinatorControlSurface::configImportReader() const {
    return coordinator_.configImportReader();
}

void CoordinatorControlSurface::readOffMainThread(std::function<std::function<void()>()> work) {
    if (!listingQueue_) {
        // The first call does the work and the second runs the answer it returned. With no queue
        // both happen on the calling thread, so the answer has already run when this method
        // returns, unlike the posted one below.
        work()();
        return;
    }
    // The queue ends before the scheduler does (see listingQueue_): the answer has its way back.
    listingQueue_->async([work = std::move(work), &scheduler = scheduler_] { scheduler.post(work()); });
}

void CoordinatorControlSurface::importConfigData(std::string_view bytes) {
    coordinator_.importConfigData(bytes);
}

void CoordinatorControlSurface::resetConfigToDefaults() {
    coordinator_.resetConfigToDefaults();
}

void CoordinatorControlSurface::downloadUpdate(const AvailableUpdateInfo& info) {
    coordinator_.updateManager().downloadUpdate(info);
}

void CoordinatorControlSurface::cancelDownload() {
    coordinator_.updateManager().cancelDownload();
}

void CoordinatorControlSurface::skipCurrentUpdate() {
    coordinator_.updateManager().skipCurrentUpdate();
}

void CoordinatorControlSurface::clearSkippedVersion() {
    coordinator_.updateManager().clearSkippedVersion();
}

void CoordinatorControlSurface::installAndRelaunch() {
    coordinator_.updateManager().installAndRelaunch();
}

void CoordinatorControlSurface::revealDownloadedInstaller() {
    coordinator_.updateManager().revealDownloadedInstallerInFileManager();
}

ControlSurface::UpdateLocation CoordinatorControlSurface::updateLocation() const {
    const UpdateManager& updates = coordinator_.updateManager();
    // Two of the values are asked of the update manager at each call; translocated is fixed at
    // false here.
    return UpdateLocation{.runningFromAppBundle = updates.isRunningFromAppBundle(),
                          .translocated = false,
                          .writable = updates.isBundleLocationWritable()};
}

void CoordinatorControlSurface::openExternalPage(const std::string& address) {
    coordinator_.openExternalPage(address);
}

bool CoordinatorControlSurface::isTerminalInstalled(TerminalApp app) {
    // Without the program lookup no terminal counts as installed.
    return actionsPage_.programs && TerminalPrograms::find(*actionsPage_.programs, app).has_value();
}

std::optional<std::string> CoordinatorControlSurface::terminalProgramName(TerminalApp app) {
    const std::optional<std::string> path =
        actionsPage_.programs ? TerminalPrograms::find(*actionsPage_.programs, app) : std::nullopt;
    // No value means the program was not found or cannot be looked up. Once a path is known, the
    // code below ends with some name, so a caller can tell a missing terminal from one without a
    // desktop entry.
    if (!path) {
        return std::nullopt;
    }
    // Its desktop entry's name where it has one ("gnome-terminal.wrapper" is gnome-terminal's),
    // else its file name.
    std::string file = std::filesystem::path(*path).filename().string();
    // Cuts at the last dot alone: in "gnome-terminal.wrapper" the dot is at index 14, which leaves
    // "gnome-terminal", while "a.b.c" becomes "a.b". A dot at index 0 is kept, as cutting there
    // would leave an empty name.
    if (const std::size_t dot = file.rfind('.'); dot != std::string::npos && dot > 0) {
        file.resize(dot);
    }
    if (actionsPage_.catalogue) {
        // The shortened file name serves as the key of the entry. When there is no entry, or its
        // localized name is empty, the shortened file name itself is returned.
        if (const std::optional<DesktopEntry> entry = actionsPage_.catalogue->entry(file)) {
            if (std::string name = DesktopApplications::localizedName(*entry, config().language);
                !name.empty()) {
                return name;
            }
        }
    }
    return file;
}

void CoordinatorControlSurface::checkRuvoInstalled(std::function<void(bool installed)> answer) {
    // Here the answer is called before this method returns, so a caller must be ready for it at
    // once. With a URL service, the moment of the answer is up to canOpen.
    if (!actionsPage_.urls) {
        answer(false);
        return;
    }
    actionsPage_.urls->canOpen("ruvo://rule/add", std::move(answer));
}

bool CoordinatorControlSurface::isDesktopAppInstalled(const std::string& bundleIdentifier,
                                                      const std::string& appPath) {
    if (!actionsPage_.catalogue || !actionsPage_.desktopApps) {
        return false;
    }
    // A temporary target with just the identifier and path filled in lets the page use the
    // hand-off's own search. What the page shows as installed therefore follows the same rule as
    // the hand-off; a separate check here could drift from it.
    AskAITargetConfig target;
    target.bundleIdentifier = bundleIdentifier;
    target.appPath = appPath;
    return DesktopAIHandOff::findDesktopApp(*actionsPage_.catalogue, *actionsPage_.desktopApps, target)
        .has_value();
}

ActionAvailability CoordinatorControlSurface::actionAvailability() const {
    return coordinator_.actionAvailability();
}

bool CoordinatorControlSurface::isRemindersServiceAvailable() const {
    return actionsPage_.reminders && actionsPage_.reminders->isAvailable();
}

void CoordinatorControlSurface::loadReminderListNames(std::function<void(std::vector<std::string>)> done) {
    // A local shared pointer, which the callback below also captures: the store stays alive until
    // its refresh has answered, even if the actions page's services are replaced meanwhile.
    const std::shared_ptr<RemindersStore> store = actionsPage_.reminders;
    if (!store) {
        // Delivers an empty list on a later turn of the event loop, so done does not run inside
        // this call. With this as the timer's context, Qt drops the delivery if the surface is
        // destroyed first.
        QTimer::singleShot(0, this, [done = std::move(done)] { done({}); });
        return;
    }
    // Becomes null when the surface is destroyed. The callbacks can run later than that, so they
    // test it before touching any member; in that case done is not called.
    QPointer<CoordinatorControlSurface> self(this);
    // The names are read after the refresh has answered, so they come from the store's new state.
    // The permission manager is told in between, which brings its copy of the reminders state up
    // to date before the page gets its list.
    store->refresh([self, store, done = std::move(done)]() mutable {
        if (!self) {
            return;
        }
        if (self->permissions_ != nullptr) {
            self->permissions_->refreshReminders();
        }
        RemindersExecutor::loadReminderListNames(
            *store, [self, done = std::move(done)](std::vector<std::string> names) mutable {
                // A store that answers at once still answers after this call returned.
                if (self) {
                    // Uses self as the context, so a surface destroyed between this line and the
                    // next turn of the event loop also cancels the delivery.
                    QTimer::singleShot(0, self,
                                       [done = std::move(done), names = std::move(names)] { done(names); });
                }
            });
    });
}

void CoordinatorControlSurface::requestRemindersAccess(std::function<void(bool granted)> done) {
    const bool granted = permissions_ != nullptr && permissions_->requestRemindersAccess();
    // The store is reset only after a grant. A refusal, or a missing permission manager, leaves it
    // as it was, and done still hears false.
    if (granted && actionsPage_.reminders) {
        actionsPage_.reminders->reset();
    }
    QTimer::singleShot(0, this, [done = std::move(done), granted] { done(granted); });
}

// The AI page, the AI section of the settings page and their endpoint editor.

KeyLocation CoordinatorControlSurface::apiKeyLocation(KeyAccount account) const {
    const AsyncKeyStore* keychain = coordinator_.keychain();
    // Having no key store at all looks the same to the page as a store without a key for this
    // account.
    return keychain != nullptr ? keychain->location(account) : KeyLocation::none;
}

bool CoordinatorControlSurface::keyringUsable() const {
    const AsyncKeyStore* keychain = coordinator_.keychain();
    return keychain != nullptr && keychain->keyringUsable();
}

void CoordinatorControlSurface::saveAPIKey(std::string_view key, KeyAccount account,
                                           std::function<void(const KeyOperationOutcome&)> report) {
    AsyncKeyStore* keychain = coordinator_.keychain();
    if (keychain == nullptr) {
        // A missing store is thrown, not reported, so a caller must handle an exception as well as
        // the outcome given to report. The two methods below that confirm an address and remove a
        // key answer through report in that case.
        throw KeyStoreError::fallbackStorageFailed("no key store");
    }
    // The key belongs to the address it is entered for; it is sent to no other.
    keychain->save(key, account, std::move(report), configuredKeyOrigin(coordinator_.config(), account));
}

std::optional<std::string> CoordinatorControlSurface::apiKeyHeldForOtherAddress(KeyAccount account) const {
    KeyStore* keys = coordinator_.keys();
    // With no key in place there is nothing that could belong to another address, so the addresses
    // are not compared.
    if (keys == nullptr || apiKeyLocation(account) == KeyLocation::none) {
        return std::nullopt;
    }
    // The cached address is an optional inside an optional. value_or flattens it, so an empty
    // outer or inner level both end as "no address held".
    const std::optional<std::string> held = keys->cachedAddress(account).value_or(std::nullopt);
    const std::optional<std::string> configured = configuredKeyOrigin(coordinator_.config(), account);
    // A mismatch is reported only when both addresses are known and differ. If the key is held for
    // A and the settings name B, the result is A, the address the key is still tied to; if either
    // is unknown, nothing is returned.
    if (!held || !configured || *held == *configured) {
        return std::nullopt;
    }
    return held;
}

void CoordinatorControlSurface::confirmAPIKeyAddress(KeyAccount account,
                                                     std::function<void(const KeyOperationOutcome&)> report) {
    AsyncKeyStore* keychain = coordinator_.keychain();
    const std::optional<std::string> origin = configuredKeyOrigin(coordinator_.config(), account);
    // Without a store or a configured address there is nothing to confirm. That counts as done and
    // reports the key's present location, so a page waiting for the outcome is not left waiting.
    if (keychain == nullptr || !origin) {
        if (report) {
            report({KeyOperationOutcome::Kind::done, apiKeyLocation(account), {}, {}});
        }
        return;
    }
    // The origin is the one read from the settings at the start of this call; a later edit of the
    // address does not alter what is confirmed here.
    keychain->confirmAddress(account, *origin, std::move(report));
}

void CoordinatorControlSurface::removeAPIKey(KeyAccount account,
                                             std::function<void(const KeyOperationOutcome&)> report) {
    if (AsyncKeyStore* keychain = coordinator_.keychain()) {
        keychain->remove(account, std::move(report));
    } else if (report) {
        // With no store there is no key to remove, so the wanted state is already reached: the
        // outcome is done with the location none.
        report({KeyOperationOutcome::Kind::done, KeyLocation::none, {}, {}});
    }
}

ResolvedAIConfig CoordinatorControlSurface::resolveAIConfig(const AIModelConfig& ai,
                                                            const TranslateConfig& translate) const {
    // Resolves the two configurations passed in, not the coordinator's current ones, so a page can
    // ask about values it has not stored. Keys are read in the cachedOnly mode.
    return OpenAIChatClient::resolveEffectiveConfig(ai, translate, coordinator_.keys(),
                                                    OpenAIChatClient::KeyReading::cachedOnly);
}

void CoordinatorControlSurface::fetchAvailableAIModels(
    const std::optional<AIModelConfig>& overrideModelConfig, std::function<void(ModelListResult)> done) {
    coordinator_.fetchAvailableAIModels(
        overrideModelConfig, [done = std::move(done)](TestOutcome<std::vector<std::string>> outcome) {
            // Fills one side of the result: the model names with a null error, or an empty list
            // with the error. An empty list alone is therefore no sign of failure; the error
            // tells. The outcome is received by value, so its contents can be moved out.
            done(outcome.succeeded() ? ModelListResult{std::move(*outcome.value), nullptr}
                                     : ModelListResult{{}, std::move(outcome.error)});
        });
}

void CoordinatorControlSurface::testAIConnection(std::function<void(ConnectionTestResult)> done) {
    coordinator_.testAIConnection(
        [done = std::move(done)](TestOutcome<SettingsTestServices::ConnectionCheck> outcome) {
            // Starts with neither part set and fills in just one of them, so the page can tell
            // success from failure by which is present. The measured latency is converted to an
            // int on the way.
            ConnectionTestResult result;
            if (outcome.succeeded()) {
                result.success = ConnectionTestResult::Success{outcome.value->model,
                                                               static_cast<int>(outcome.value->latencyMs)};
            } else {
                result.error = std::move(outcome.error);
            }
            done(std::move(result));
        });
}

void CoordinatorControlSurface::testPolishStreaming(
    const std::string& text, PolishStyle style, TextPolishExecutor::PartialHandler onPartial,
    std::function<void(TextPolishExecutor::PolishResult)> done, const CancellationToken& cancellation) {
    // Partial text goes straight to the page's handler. Just the final outcome is translated, from
    // the coordinator's test type into the executor's result type that the page expects.
    coordinator_.testPolishStreaming(
        text, style, std::move(onPartial),
        [done = std::move(done)](TestOutcome<SettingsTestServices::PolishOutput> outcome) {
            if (outcome.succeeded()) {
                done(TextPolishExecutor::PolishResult::success(TextPolishExecutor::PolishOutput{
                    std::move(outcome.value->polishedText), outcome.value->style,
                    std::move(outcome.value->modelDisplayName)}));
            } else {
                done(TextPolishExecutor::PolishResult::failure(std::move(outcome.error)));
            }
        },
        cancellation);
}

void CoordinatorControlSurface::warmupAIConnection() {
    coordinator_.warmupAIConnection();
}

void CoordinatorControlSurface::testTranslate(const std::string& text,
                                              const std::optional<std::string>& targetLanguage,
                                              std::function<void(TranslationResult)> done) {
    coordinator_.testTranslate(
        text, targetLanguage, [done = std::move(done)](TestOutcome<TranslationOutput> outcome) {
            // Both parts are moved over without asking which one is set: a missing output stays
            // missing, and the error travels beside it.
            done(TranslationResult{std::move(outcome.value), std::move(outcome.error)});
        });
}

// The AI page's ask-AI targets.

std::optional<DesktopEntry> CoordinatorControlSurface::desktopEntryAtFile(const std::string& path) {
    // The catalogue the ask-AI hand-off finds applications in, so a chosen file is read the same way.
    ApplicationCatalogue* catalogue =
        actionsPage_.catalogue ? actionsPage_.catalogue.get() : catalogue_.get();
    if (catalogue == nullptr) {
        return std::nullopt;
    }
    return catalogue->entryAtFile(path);
}

std::optional<DesktopEntry> CoordinatorControlSurface::desktopEntryFor(const std::string& identity) {
    // The actions page's catalogue comes first, as in desktopEntryAtFile, and the desktop port's
    // is used only without it. Keeping the same order in both means a file and an identity are
    // looked up in the same place.
    ApplicationCatalogue* catalogue =
        actionsPage_.catalogue ? actionsPage_.catalogue.get() : catalogue_.get();
    if (catalogue == nullptr) {
        return std::nullopt;
    }
    return DesktopApplications::entryFor(*catalogue, identity);
}

// The translate page.

void CoordinatorControlSurface::clearTranslationCache() {
    // The executor may be missing; then there is no cache of its own to clear and the call does
    // nothing.
    if (TranslateExecutor* executor = coordinator_.translateExecutor()) {
        executor->clearCache();
    }
}

void CoordinatorControlSurface::warmupTranslationConnection(const TranslateConfig& config) {
    if (TranslateExecutor* executor = coordinator_.translateExecutor()) {
        // Uses the configuration the caller passes, so the connection prepared is the one for the
        // settings on the page and not necessarily for those stored.
        executor->warmupConnection(config);
    }
}

std::pair<std::string, std::string> CoordinatorControlSurface::resolveTranslationLanguages(
    const std::string& text, const TranslateConfig& config) const {
    if (const LanguageDetector* detector = coordinator_.languageDetector()) {
        // The detector looks at the text itself to find its source language. The result is a local
        // value, so both names are moved into the pair, source first and target second.
        auto resolution = detector->resolveTargetLanguage(text, config);
        return {std::move(resolution.source), std::move(resolution.target)};
    }
    // Without a detector the text is not looked at: the source is given as "auto" and the
    // configuration alone decides the target. The page still gets a pair to show.
    auto resolution = LanguageDetector::resolveTarget("auto", config, std::nullopt);
    return {std::move(resolution.source), std::move(resolution.target)};
}

void CoordinatorControlSurface::translateForTest(const std::string& text, const TranslateConfig& config,
                                                 TranslationPartialHandler onPartial,
                                                 std::function<void(TranslationResult)> done,
                                                 const CancellationToken& cancellation) {
    TranslateExecutor* executor = coordinator_.translateExecutor();
    if (executor == nullptr) {
        // The failure is posted, so done does not run inside this call, and onPartial is not
        // called at all. A page can therefore finish setting up its running state before the
        // answer arrives.
        scheduler_.post([done = std::move(done)] {
            done(TranslationResult::failure(UserFacingError("Translation is not available")));
        });
        return;
    }
    executor->translateStreaming(text, config, std::nullopt, std::move(onPartial), std::move(done),
                                 cancellation);
}

void CoordinatorControlSurface::logTranslationDiagnostics(const TranslationOutput& output,
                                                          std::int64_t charCount,
                                                          std::optional<std::int64_t> ttftMs, double totalMs,
                                                          bool streamed) {
    coordinator_.logTranslationDiagnostics(output, charCount, ttftMs, totalMs, streamed);
}

std::optional<std::string> CoordinatorControlSurface::onDeviceTranslationUnavailableReason() const {
    // No value means on-device translation can be used; a text is the reason why not, in the
    // configured language. A missing translator must therefore give a text too, which the last
    // return does.
    if (const OnDeviceTranslation* onDevice = coordinator_.onDeviceTranslation()) {
        const auto reason = onDevice->unavailableReason();
        return reason ? std::optional<std::string>(reason->in(isChineseLanguage(config().language)))
                      : std::nullopt;
    }
    return std::string(isChineseLanguage(config().language) ? "本机翻译不可用。"
                                                            : "On-device translation is not available.");
}

void CoordinatorControlSurface::loadLanguagePacks(
    const std::string& target, std::function<void(std::vector<OnDeviceTranslation::LanguagePack>)> done) {
    // One guarded answer serves both branches below. It tests that the surface still exists and
    // then delivers on a later turn of the event loop, so done does not run inside this call even
    // when the packs are known at once.
    QPointer<CoordinatorControlSurface> self(this);
    const auto answer = [self, done = std::move(done)](std::vector<OnDeviceTranslation::LanguagePack> packs) {
        if (self) {
            // The function is copied into the timer's callback and not moved, because the answer
            // is a const lambda whose captures cannot be changed.
            QTimer::singleShot(0, self, [done, packs = std::move(packs)] { done(packs); });
        }
    };
    if (OnDeviceTranslation* onDevice = coordinator_.onDeviceTranslation()) {
        onDevice->languagePacks(target, answer);
    } else {
        // Without on-device translation the page receives an empty list by the same delayed path,
        // so it needs no separate case for it.
        answer({});
    }
}

}  // namespace glimmet
