/*
 * Joins the selection capture, the capsule, the result bubble, the command palette, the settings
 * and the updater, and passes events between them. The constructor builds these units and hands
 * them hooks that lead back here; start() sets them going and stop() takes them down in a fixed
 * order. Captures arrive through the callbacks set in wireCallbacks, and what they open is closed
 * again through dismissFloatingUI. Settings edits go through updateConfig, which publishes, saves
 * and reapplies them. Units owned here mostly capture the coordinator directly, while callbacks
 * that may fire late find it through weakSelf or whileAlive.
 */
#include "app/coordinator/AppCoordinator.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include "app/coordinator/AppVersion.h"
#include "app/coordinator/LoadWarning.h"
#include "app/keys/KeyAccountAddress.h"
#include "app/localization/Localization.h"
#include "core/config/HotkeyKeyNames.h"
#include "core/support/UserFacingError.h"

namespace glimmet {
namespace {

using LogLevel = MemoryLogRing::LogLevel;
using LogCategory = MemoryLogRing::LogCategory;

}  // namespace

// Members are built in the order the class declares them, whatever the order written here. Several
// hooks read members that are built later, such as presence_, so a unit must not call its hooks
// from its own constructor. config_ is taken from settings_ and is read as the current settings
// after settings_.replace, so it has to stay a reference to the record's value; a copy would go
// stale at the first edit.
AppCoordinator::AppCoordinator(Services services)
    : services_(std::move(services)),
      settings_({services_.configStore, services_.scheduler, services_.configIOQueue}),
      config_(settings_.config()),
      diagnosticLog_(services_.scheduler,
                     [this] { return presence_.mainWindowVisible() && selectedPage() == MainPage::logs; }),
      settingsChecks_(
          services_.settingsTests, services_.scheduler,
          {[this]() -> const AppConfig& { return config_; }, std::bind_front(&AppCoordinator::log, this)}),
      appearanceState_(config_.language, config_.appearanceScheme),
      mainWindowModel_(appearanceState_, appVersionString(), appBuildNumber()),
      runtimeMetrics_(RuntimeMetrics::started(services_.scheduler->wallNow(), services_.scheduler->now())),
      updateManager_(makeUpdateManager()),
      notices_(*services_.scheduler),
      metrics_(runtimeMetrics_),
      quietRelease_(*services_.scheduler, quietReleaseHooks()),
      commands_(*services_.scheduler, frontmost_, settingCommandsHooks()),
      drawAhead_(*services_.scheduler, drawAheadHooks()),
      presence_(*services_.scheduler, windowPresenceHooks()),
      dictionary_(services_.askDictionaryServer,
                  [this](DictionaryServiceState state) {
                      // A state that is neither running nor stopped is logged as not installed, so
                      // a state added later would read that way too until it gets a branch of its
                      // own.
                      log(LogLevel::info, LogCategory::action,
                          std::string("Dictionary server: ") +
                              (state == DictionaryServiceState::running   ? "running"
                               : state == DictionaryServiceState::stopped ? "installed, not running"
                                                                          : "not installed"));
                      emit capabilitiesChanged();
                  }),
      paletteRoad_(*services_.scheduler, std::move(services_.commandPalette), traceClocks(),
                   floatingWindowsQuietWhile),
      alive_(this) {
    // The string lookup reads the language from the user defaults.
    services_.userDefaults->setString(glimmetLanguageDefaultsKey, config_.language);
    // Most of these signals are passed straight on as the coordinator's own. pageRequested goes
    // through setSelectedPage instead, so a page chosen in the window model also reaches presence_
    // and selectedPageChanged.
    connect(&diagnosticLog_, &DiagnosticLog::appended, this, &AppCoordinator::logAppended);
    connect(&diagnosticLog_, &DiagnosticLog::entriesChanged, this, &AppCoordinator::logEntriesChanged);
    connect(&mainWindowModel_, &MainWindowModel::pageRequested, this, &AppCoordinator::setSelectedPage);
    connect(&notices_, &NoticeBoard::noticeChanged, this, &AppCoordinator::noticeChanged);
    connect(&commands_.timedPause(), &TimedPause::changed, this, &AppCoordinator::timedPauseChanged);
    connect(&notices_, &NoticeBoard::errorChanged, this, &AppCoordinator::errorMessageChanged);
    connect(&settings_, &SettingsRecord::saveFailed, this,
            [this](const std::string& description, const std::string& logLine) {
                // The two texts differ: the technical line goes to the log, the description is
                // what the person is shown.
                log(LogLevel::error, LogCategory::lifecycle, logLine);
                setErrorMessage(description);
            });
    // updateBusy is among the things quietRelease_ asks through its hooks, so it is told whenever
    // that answer may have changed.
    connect(updateManager_.get(), &UpdateManager::stateChanged, this,
            [this] { quietRelease_.updateCheckStateChanged(); });
    // Kept for start(): nothing listens to the log yet.
    if (auto warning = LoadWarning::read(*services_.configStore, config_.language)) {
        // Both halves are kept together: start() shows the notice and writes the log line, and
        // while a notice is held here it takes the place of the one about taken hotkeys.
        startupWarning_ = std::move(warning->notice);
        startupWarningLog_ = std::move(warning->logLine);
    }
    // Without a key store keychain_ stays null, and start() then skips both the adoption of
    // addresses and the reading of keys.
    if (services_.keys) {
        if (!services_.keysQueue) {
            // A key the person saved is written even when the program quits right after.
            services_.keysQueue = std::make_shared<ThreadSerialQueue>(
                "app.harbisle.glimmet.keys", std::function<void()>{}, ThreadSerialQueue::AtEnd::finishQueued);
        }
        // The queue has to be settled before this point, since the key store is given it here. A
        // queue supplied in the services is used as it is, with its own behaviour at the end.
        keychain_ =
            std::make_unique<AsyncKeyStore>(services_.keys, services_.keysQueue, *services_.scheduler);
        keychain_->onChange = [this] { emit keysChanged(); };
    }
    // The order matters from here on. Building moves ports out of services_, which is passed by
    // reference, so the permissions, the result bubble and the executors must be reached through
    // their new owners afterwards. wireCallbacks then needs the panels and the capture to exist,
    // and refreshEngineActive needs the permission manager.
    buildCaptureAndPanels(services_);
    connectUpdateManager();
    wireCallbacks();
    refreshEngineActive();
    refreshUptimeText();
}

// The returned finder gives the coordinator while it lives and null once the destructor has called
// alive_.release(), so its result has to be tested at each call and not kept.
std::function<AppCoordinator*()> AppCoordinator::weakSelf() const {
    return alive_.finder();
}

// In the order the services depend on each other: permissions, the panels, the executors, then
// the capture, whose settings provider must find the coordinator answering.
void AppCoordinator::buildCaptureAndPanels(Services& services) {
    // Moved into a member first, because the manager is given the objects behind these pointers
    // and not the pointers themselves: whatever it reaches through them must stay alive as long as
    // it does.
    permissionPorts_ = std::move(services.permissions);
    // All four ports are needed. If one is missing there is no manager at all, accessibility
    // counts as not granted, and the engine can be active in the hotkey-only mode alone.
    if (permissionPorts_.trust && permissionPorts_.reminders && permissionPorts_.loginItems &&
        permissionPorts_.settingsPanes) {
        permissionManager_ = std::make_unique<PermissionManager>(
            *permissionPorts_.trust, *permissionPorts_.reminders, *permissionPorts_.loginItems,
            *permissionPorts_.settingsPanes, *services.scheduler);
    }
    // floatingPanel_ may stay null, so users of it test the pointer first or, like the drawCapsule
    // hook, rely on a question asked before.
    if (services.screens && services.makeCapsuleWindow) {
        floatingPanel_ = std::make_unique<FloatingActionPanelController>(
            *services.scheduler, *services.screens, services.makeCapsuleWindow);
    }
    resultBubble_ = std::move(services.resultBubble);
    // The road gets plain pointers to the panel and the bubble, either of which may be null. They
    // are read here once, so both must be in place before this line and must not be replaced while
    // the road lives.
    actions_ = std::make_unique<ActionRoad>(
        ActionRoad::Ports{*services.scheduler, capsule_, floatingPanel_.get(), resultBubble_.get(),
                          std::move(services.executors), std::move(services.streamedActions),
                          std::move(services.selectionReplacer), services.clipboard, services.haptic,
                          services.mouseLocation, services.cancelHandOffs},
        actionRoadHooks());
    // Built after actions_, which its anchorAtPointer hook dereferences without a test.
    capsuleRoad_ =
        std::make_unique<CapsuleRoad>(CapsuleRoad::Ports{capsule_, floatingPanel_.get(), resultBubble_.get(),
                                                         services.languageDetector.get(), traceClocks()},
                                      capsuleRoadHooks());
    if (services.makeSelectionCapture) {
        // The provider holds the coordinator weakly: the capture must never keep it alive.
        selectionCapture_ = services.makeSelectionCapture(
            [self = weakSelf()] {
                // Returns a copy of the settings as they are at the moment of the call, so the
                // capture sees later edits too. Once the coordinator is gone the capture still
                // gets a usable answer, the default settings.
                const AppCoordinator* coordinator = self();
                return coordinator ? coordinator->config_ : AppConfig::defaultConfig();
            },
            diagnosticLog_.ring());
    }
}

// Runs once, at the end of construction. Handlers that return nothing are wrapped in whileAlive;
// those that must answer something use weakSelf and choose their own answer for a coordinator that
// is gone.
void AppCoordinator::wireCallbacks() {
    // The capabilities object belongs to someone else and may outlive the coordinator, which is
    // why the destructor takes this observer away again.
    if (services_.capabilities != nullptr) {
        services_.capabilities->setChangeObserver(
            whileAlive([](AppCoordinator& c) { c.handleCapabilitiesChanged(); }));
    }
    if (permissionManager_) {
        // Needed because the capture is started in start() whether or not the permission is there;
        // a grant that comes later has to finish the job without a restart of the program.
        permissionManager_->onAccessibilityGranted = whileAlive([](AppCoordinator& c) {
            c.log(LogLevel::info, LogCategory::accessibility,
                  "Accessibility permission granted — activating event monitor");
            if (c.selectionCapture_) {
                // The second start brings up the input watch that needs the permission.
                c.selectionCapture_->start();
            }
            // Trust has just changed, so a mode that needs it can turn active now. The hotkeys are
            // compared after the capture's second start, which may have changed which of them were
            // refused.
            c.refreshEngineActive();
            c.syncHotkeyRegistration();
        });
        // This covers a change in either direction: when the permission is withdrawn, the engine
        // goes inactive again unless the mode is hotkey only.
        connect(permissionManager_.get(), &PermissionManager::accessibilityTrustedChanged, this,
                [this] { refreshEngineActive(); });
    }
    // The bool is ignored on purpose of the count: one panel closing does not mean that none is
    // open, so syncPanelVisibility asks all three again. A capsule that hides while the bubble
    // appears still counts as visible.
    const auto syncVisibility = whileAlive([](AppCoordinator& c, bool) { c.syncPanelVisibility(); });
    if (floatingPanel_) {
        floatingPanel_->onVisibilityChanged = syncVisibility;
    }
    if (resultBubble_) {
        resultBubble_->setVisibilityHandler(whileAlive([](AppCoordinator& c, bool visible) {
            // A closing bubble shows nothing more of a stream: its transfer ends now, not after the fade.
            if (!visible && c.capsule_.isStreaming()) {
                c.cancelCurrentExecution();
            }
            c.syncPanelVisibility();
        }));
    }
    if (QuickPalettePresenting* palette = paletteRoad_.palette()) {
        palette->setOnVisibilityChanged(syncVisibility);
    }
    // Everything below belongs to the capture. Wiring that must also work without one has to stand
    // above this return.
    if (!selectionCapture_) {
        return;
    }
    // The two questions below need a value even when the coordinator is gone, and both then answer
    // false: no panel is visible and no point lies inside one.
    const auto self = weakSelf();
    SelectionCapture::Callbacks callbacks;
    callbacks.isPanelVisible = [self] {
        const AppCoordinator* coordinator = self();
        return coordinator != nullptr && coordinator->isAnyFloatingPanelVisible();
    };
    callbacks.isPointInsidePanel = [self](ScreenPoint point) {
        const AppCoordinator* coordinator = self();
        return coordinator != nullptr && coordinator->isPointInsideFloatingPanel(point.x, point.y);
    };
    callbacks.onFrontmostAppChanged =
        whileAlive([](AppCoordinator& c, const std::optional<std::string>& bundleID,
                      const std::optional<std::string>& appName) {
            // The live value is noted at every change, shown or not, so a surface that opens later
            // can publish the latest program at once through the publishFrontmostApp hook.
            c.frontmost_.noteLive(bundleID, appName);
            // Two surfaces call for the signal while they show: the popover, and the main window
            // on its rules page. A change at other times is kept in frontmost_ without a signal.
            if (c.presence_.popoverVisible() ||
                (c.presence_.mainWindowVisible() && c.selectedPage() == MainPage::rules)) {
                c.publishFrontmostApp();
            }
        });
    callbacks.onClipboardRestoreRecorded = whileAlive([](AppCoordinator& c, bool success) {
        // Counted even while no window shows; only the publishing waits. The publishMetrics hook
        // given to presence_ brings the published copy up to date later.
        c.runtimeMetrics_.recordClipboardRestore(success);
        if (c.presence_.eitherShows()) {
            c.publishLiveMetrics();
        }
    });
    callbacks.onNotice = whileAlive([](AppCoordinator& c, std::string_view key) {
        // Resolved to a string here, so the key, which is only a view, is not needed after the
        // call.
        std::string text = L(key, c.config_.language);
        // Said at a gesture, when no window of ours usually shows: the desktop carries it then.
        if (!c.presence_.mainWindowVisible() && c.onDesktopNotification) {
            // Has to come before showNotice below, which moves the text away and would leave this
            // call an empty or unspecified string.
            c.onDesktopNotification(text);
        }
        c.showNotice(std::move(text));
    });
    callbacks.onDismissRequested =
        whileAlive([](AppCoordinator& c, DismissReason reason) { c.handleDismissRequest(reason); });
    // Treated as a click outside, but with frontChanged set. That flag lets a hand-off run survive
    // the closing of the capsule, where a plain outside click cancels it.
    callbacks.onAnotherApplicationInFront =
        whileAlive([](AppCoordinator& c) { c.handleDismissRequest(DismissReason::outsideClick, true); });
    // The press is reported before there is a selection, so drawing can be under way while the
    // gesture goes on.
    callbacks.onGestureBegan = whileAlive([](AppCoordinator& c) { c.drawAhead_.pressBegan(); });
    callbacks.onSelectionCaptured = whileAlive(
        [](AppCoordinator& c, const SelectionContext& context) { c.handleSelectionCaptured(context); });
    // An empty context is a normal case: the palette then opens without a selection and no trigger
    // is counted.
    callbacks.onPaletteSelectionCaptured =
        whileAlive([](AppCoordinator& c, const std::optional<SelectionContext>& context,
                      const std::optional<RunningApplication>& previousApp) {
            c.handlePaletteCapture(context, previousApp);
        });
    // The press time travels on to paletteRoad_.request as the user time of the request.
    callbacks.onPaletteHotkey =
        whileAlive([](AppCoordinator& c, std::uint32_t pressTime) { c.triggerCommandPalette(pressTime); });
    // The key going down draws the palette ahead; opening it is left to onPaletteHotkey.
    callbacks.onPaletteHotkeyDown = whileAlive([](AppCoordinator& c) { c.readyCommandPalette(); });
    callbacks.onContextEnriched = whileAlive(
        [](AppCoordinator& c, const SelectionContext& context) { c.handleContextEnriched(context); });
    callbacks.onSelectionWithdrawn =
        whileAlive([](AppCoordinator& c, const Uuid& id) { c.handleSelectionWithdrawn(id); });
    // Handed over as one set after all fields are filled. The local object is moved from here, so
    // a callback added below this line would not reach the capture.
    selectionCapture_->setCallbacks(std::move(callbacks));
}

// These hooks capture this without a weak check, which holds because the road is a member and is
// destroyed with the coordinator.
ActionRoad::Hooks AppCoordinator::actionRoadHooks() {
    ActionRoad::Hooks hooks;
    // The road goes before the coordinator's windows and units it calls here.
    hooks.config = [this]() -> const AppConfig& { return config_; };
    hooks.log = std::bind_front(&AppCoordinator::log, this);
    hooks.showNotice = [this](std::string text) { showNotice(std::move(text)); };
    hooks.showWarningNotice = [this](std::string text) { showWarningNotice(std::move(text)); };
    hooks.noteActionRan = [this] { noteActionRan(); };
    // A palette entry still waiting would run on whatever selection came meanwhile.
    hooks.runCalledOff = [this] { paletteRoad_.cancelWaitingEntry(); };
    hooks.dismissFloatingUI = [this](bool animated) { dismissFloatingUI(animated); };
    hooks.openMainWindow = [this](MainPage page) { openMainWindow(page); };
    hooks.panelsChanged = [this] { syncPanelVisibility(); };
    hooks.desktopNotification = [this](const std::string& text) {
        // Tested at the call and not when the hook is made, since the handler is a public slot
        // that may be filled after construction.
        if (onDesktopNotification) {
            onDesktopNotification(text);
        }
    };
    hooks.runWhenFocusBack = [this](std::function<void()> entry) {
        paletteRoad_.runWhenFocusBack(std::move(entry));
    };
    return hooks;
}

CapsuleRoad::Hooks AppCoordinator::capsuleRoadHooks() {
    CapsuleRoad::Hooks hooks;
    // The road goes before the coordinator's windows and units it calls here.
    hooks.config = [this]() -> const AppConfig& { return config_; };
    // Worked out afresh at each call, so a switched setting or a newly found service counts from
    // the next question on.
    hooks.availability = [this] { return actionAvailability(); };
    hooks.log = std::bind_front(&AppCoordinator::log, this);
    hooks.logsChanged = [this] { noteLogsChanged(); };
    hooks.cancelRun = [this] { cancelCurrentExecution(); };
    // Goes through countTrigger like a palette capture does, so both ways to a selection end up in
    // the same figures.
    hooks.countTrigger = [this](const SelectionContext& context) { countTrigger(context); };
    hooks.perform = [this](const ActionDescriptor& descriptor, ActionModifierState modifiers) {
        performAction(descriptor, modifiers);
    };
    hooks.dismissFloatingUI = [this](bool animated) { dismissFloatingUI(animated); };
    hooks.anchorAtPointer = [this] { return actions_->pointerAnchor(); };
    return hooks;
}

SettingCommands::Hooks AppCoordinator::settingCommandsHooks() {
    SettingCommands::Hooks hooks;
    hooks.config = [this]() -> const AppConfig& { return config_; };
    // Edits run through updateConfig, so a command gets publishing, delayed saving and the
    // reapplied capture settings without asking for them.
    hooks.edit = [this](const std::function<void(AppConfig&)>& edit) { updateConfig(edit); };
    hooks.log = std::bind_front(&AppCoordinator::log, this);
    hooks.showNotice = [this](std::string text) { showNotice(std::move(text)); };
    hooks.showWarningNotice = [this](std::string text) { showWarningNotice(std::move(text)); };
    // These two answer from the capture itself and not from hotkeyTaken_, which holds the value
    // last announced and may lag until syncHotkeyRegistration runs.
    hooks.hotkeyRefused = [this] { return hotkeyTaken(); };
    hooks.paletteHotkeyRefused = [this] { return paletteHotkeyTaken(); };
    return hooks;
}

DrawAhead::Hooks AppCoordinator::drawAheadHooks() {
    DrawAhead::Hooks hooks;
    hooks.started = [this] { return started_; };
    hooks.engineActive = [this] { return engineActive_; };
    hooks.executing = [this] { return isExecuting(); };
    hooks.hasCapsule = [this] { return floatingPanel_ != nullptr; };
    // Dereferences the panel without a test, so hasCapsule has to be asked first. The palette's
    // hook below makes its own test.
    hooks.drawCapsule = [this] { floatingPanel_->prewarm(isChineseUI()); };
    hooks.warmPlanPath = [this] { capsuleRoad_->warmPlanPath(); };
    hooks.hasPalette = [this] { return paletteRoad_.palette() != nullptr; };
    hooks.drawPalette = [this] {
        if (QuickPalettePresenting* palette = paletteRoad_.palette()) {
            palette->prewarm(config_, isChineseUI());
        }
    };
    hooks.holdFloatingWindows = [this] { quietRelease_.holdFloatingWindows(); };
    // The null stands for "no earlier settings", so both the translation and the AI connection are
    // warmed where a service is there.
    hooks.warmupConnections = [this] { warmupConnections(nullptr); };
    // Copied out of services_ when the hooks are made. Replacing the function in services_ later
    // would not change what drawAhead_ calls.
    hooks.prepareCapture = services_.prepareCapture;
    hooks.prepareNetwork = services_.prepareNetwork;
    return hooks;
}

WindowPresence::Hooks AppCoordinator::windowPresenceHooks() {
    WindowPresence::Hooks hooks;
    // start() and stop() set started_ before they call updateUptimeTimer, so this hook already
    // gives the new answer when the timer is decided on.
    hooks.started = [this] { return started_; };
    hooks.selectedPage = [this] { return selectedPage(); };
    hooks.mainWindowVisibilityChanged = [this] { emit mainWindowVisibilityChanged(); };
    hooks.mainWindowShown = [this] { quietRelease_.mainWindowShown(); };
    hooks.publishMetrics = [this] { publishLiveMetrics(); };
    hooks.publishFrontmostApp = [this] { publishFrontmostApp(); };
    hooks.refreshLogs = [this] { refreshLogs(); };
    hooks.refreshUptime = [this] { refreshUptimeText(); };
    return hooks;
}

// Shared by the capsule road and the palette. The capture's latency and channel are always
// recorded, while the published copy is refreshed just when the main window or the popover shows.
void AppCoordinator::countTrigger(const SelectionContext& context) {
    runtimeMetrics_.recordTrigger(context.captureLatencyMs, context.captureChannel,
                                  services_.scheduler->wallNow());
    if (presence_.eitherShows()) {
        publishLiveMetrics();
    }
}

// Called from the constructor's initialiser list, so it may touch services_ and the static version
// functions but no member that is built later.
std::unique_ptr<UpdateManager> AppCoordinator::makeUpdateManager() {
    // Filled in before the ports are put together below, since they take the queue from services_
    // at that moment.
    if (!services_.updateQueue) {
        services_.updateQueue = std::make_shared<ThreadSerialQueue>("app.harbisle.glimmet.updater");
    }
    return std::make_unique<UpdateManager>(
        [] {
            return UpdateManager::RunningVersion{appVersionString(), appBuildNumber()};
        },
        UpdateManager::Ports{services_.scheduler, services_.updateQueue, services_.userDefaults,
                             services_.updateInstallHost, services_.updateURLOpener},
        services_.environment,
        services_.updateSession ? std::make_shared<const UpdateFeedClient>(UpdateFeedClient::withDefaults(
                                      services_.updateSession, currentSemanticVersion()))
                                : nullptr);
}

// Once the coordinator is complete: the updater reaches it only through these, and they do nothing
// once it is gone.
void AppCoordinator::connectUpdateManager() {
    // The manager was made without these because the coordinator was still being built then; they
    // are set after the panels and roads exist.
    UpdateManager& updater = *updateManager_;
    // Answers with a copy of the current settings, and with the defaults once the coordinator is
    // gone, so the updater needs no test for a missing answer.
    updater.configProvider = [self = weakSelf()] {
        const AppCoordinator* coordinator = self();
        return coordinator ? coordinator->config_ : AppConfig::defaultConfig();
    };
    updater.onConfigMutate = whileAlive(
        [](AppCoordinator& c, const std::function<void(AppConfig&)>& edit) { c.updateConfig(edit); });
    // updateConfig merely schedules a write. This lets the updater have its edits written at a
    // moment of its own choosing.
    updater.onFlushConfig = whileAlive([](AppCoordinator& c) { c.flushPendingConfigSave(); });
    updater.onLog = whileAlive([](AppCoordinator& c, LogLevel level, std::string message) {
        c.log(level, LogCategory::updater, std::move(message));
    });
    updater.onNotice = whileAlive([](AppCoordinator& c, std::string text) { c.showNotice(std::move(text)); });
}

AppCoordinator::~AppCoordinator() {
    // First of all, so that a callback arriving while the rest is taken down finds no coordinator
    // instead of one half destroyed.
    alive_.release();
    // The handler connected in the constructor uses quietRelease_ directly, without the weak
    // check. Cutting it before stop() keeps a last state change from reaching it.
    disconnect(updateManager_.get(), nullptr, this, nullptr);
    if (services_.capabilities != nullptr) {
        services_.capabilities->setChangeObserver(nullptr);
    }
    // Its late reports find it gone; nothing it runs outlives the coordinator's callbacks.
    updateManager_->stop();
    // Drops a write that is still waiting and does not perform it. Edits made shortly before the
    // end are written by the flush in stop(), so stop() has to run before destruction if they are
    // to last.
    settings_.cancelPendingSave();
    capsule_.cancelRun();
}

// MARK: - Life

void AppCoordinator::start() {
    // Set before anything else, because quietRelease_, presence_ and drawAhead_ read it through
    // their hooks as soon as they are started below.
    started_ = true;
    quietRelease_.start();
    // The trust is asked for without waiting: the start line says it when the system answered at
    // once, a line of its own follows when the answer comes later.
    struct TrustLine {
        bool answered = false;
        bool startLogged = false;
    };
    // Shared with the callback, which may run after start() has returned; locals of this function
    // would be gone by then.
    const auto trustLine = std::make_shared<TrustLine>();
    // Asked before the capture starts and the engine state is worked out, so an answer that comes
    // at once already counts for both.
    if (permissionManager_) {
        permissionManager_->refresh([self = weakSelf(), trustLine] {
            trustLine->answered = true;
            AppCoordinator* coordinator = self();
            // With startLogged still false the start line is yet to be written and will carry the
            // answer itself. A quick answer therefore gives one line with "granted"; a slow one
            // gives "asking" first and a second line here.
            if (coordinator && trustLine->startLogged) {
                coordinator->log(LogLevel::info, LogCategory::lifecycle,
                                 "Accessibility (AT-SPI): " + coordinator->accessibilityStateText());
            }
        });
        // True also while the answer is still outstanding, so polling begins in that case too.
        if (!permissionManager_->accessibilityTrusted()) {
            permissionManager_->startPollingIfNeeded();
        }
    }
    if (selectionCapture_) {
        // Started with or without the permission. onAccessibilityGranted starts it a second time
        // when the permission comes.
        selectionCapture_->start();
    }
    // The engine state is known before the hotkeys are compared, and the capture must have started
    // by then, since it is the one that knows which hotkeys were refused.
    refreshEngineActive();
    syncHotkeyRegistration();
    // The services behind two actions are asked once now, off the main thread, so that the first
    // capsule and every page already say the same about them.
    if (services_.capabilities != nullptr) {
        // The returned answer is dropped. One that changes later comes through the change observer
        // to handleCapabilitiesChanged.
        services_.capabilities->supports(Capability::reminders);
    }
    checkDictionaryService();
    refreshUptimeText();
    presence_.updateUptimeTimer();
    watchKeyFile();
    if (keychain_) {
        // A key stored before keys had an address belongs to the one configured at this start.
        std::map<KeyAccount, std::string> origins;
        for (const KeyAccount account : allCases<KeyAccount>()) {
            // An account without a configured origin is left out of the map, so no address is made
            // up for it.
            if (const auto origin = configuredKeyOrigin(config_, account)) {
                origins[account] = *origin;
            }
        }
        keychain_->adoptAddresses(origins);
    }
    // The two flags say which reports are still to come, keysRead() and fontsResolved(). This call
    // has to stand before the requests that lead to them, or an answer given at once would reach
    // drawAhead_ before it was started.
    drawAhead_.start(keychain_ != nullptr, static_cast<bool>(services_.resolveFonts));
    if (keychain_) {
        // The keys are read off the main thread first: which endpoint to warm up depends on them.
        keychain_->refresh(whileAlive([](AppCoordinator& c) { c.drawAhead_.keysRead(); }));
    }
    // From here on a late answer about accessibility writes a line of its own.
    trustLine->startLogged = true;
    // Without a permission manager there is nobody to wait for, so the line says "not granted" and
    // not "asking".
    log(LogLevel::info, LogCategory::lifecycle,
        "Glimmet " + appVersionString() + " started (accessibility: " +
            (trustLine->answered || !permissionManager_ ? accessibilityStateText() : std::string("asking")) +
            ")");
    // One of the two notices is shown, and the settings warning comes first. The taken hotkeys are
    // still announced through hotkeyRegistrationChanged.
    if (startupWarning_) {
        log(LogLevel::warning, LogCategory::lifecycle, startupWarningLog_.value_or(""));
        showWarningNotice(*startupWarning_, startupWarningDuration);
    } else if (const auto taken = takenHotkeysNotice()) {
        // Said once; every surface that shows the hotkey keeps saying it.
        showWarningNotice(*taken);
    }
    updateManager_->reportLastInstallResult();
    updateManager_->scheduleDeferredAutomaticCheck();
    if (services_.resolveFonts) {
        services_.resolveFonts(whileAlive([](AppCoordinator& c) { c.drawAhead_.fontsResolved(); }));
    }
    // Comes last, after the work of the start has been set going.
    quietRelease_.scheduleStartupRelease();
}

std::string AppCoordinator::accessibilityStateText() const {
    if (!permissionManager_) {
        return "not granted";
    }
    // Tested ahead of the trust, since "not granted" would suggest a permission the person could
    // give, while here the session itself stands in the way.
    if (permissionManager_->accessibilityBlockedBySession()) {
        return "unavailable in a Wayland session";
    }
    return permissionManager_->accessibilityTrusted() ? "granted" : "not granted";
}

void AppCoordinator::watchKeyFile() {
    if (!services_.keys) {
        return;
    }
    // Reads may happen on any thread: the log line is written on this one.
    services_.keys->setUnreadableFileHandler(
        [scheduler = services_.scheduler, self = weakSelf()](const std::string& detail) {
            // The reading thread does no more than post. The weak finder is asked inside the
            // posted function, so the coordinator is looked up and used on the scheduler's side,
            // and a line posted just before the end is dropped if it is gone.
            scheduler->post([self, detail] {
                if (AppCoordinator* coordinator = self()) {
                    coordinator->log(LogLevel::warning, LogCategory::lifecycle,
                                     "The key file .credentials.json cannot be read (" + detail +
                                         "). It is kept as it is; keys are not read from it or saved to it "
                                         "until it can be read.");
                }
            });
        });
}

void AppCoordinator::stop() {
    // Cleared first: the units stopped below see it through their hooks, and a settings edit made
    // on the way down no longer warms up connections.
    started_ = false;
    if (services_.keys) {
        // The handler stored in the key store is replaced by an empty one, so reads that happen
        // after the stop post no more log lines.
        services_.keys->setUnreadableFileHandler({});
    }
    // With started_ now false this call serves to end the timer; start() uses the same call to
    // begin it.
    presence_.updateUptimeTimer();
    drawAhead_.stop();
    quietRelease_.stop();
    // Quitting during a timed pause leaves the mode paused in the settings.
    cancelTimedPause();
    // The run goes before the windows that show it, so they are not closed under an action still
    // reporting to them.
    cancelCurrentExecution();
    updateManager_->stop();
    notices_.stopTimer();
    // An edit still waiting for its delayed save is written now. The destructor would drop it.
    flushPendingConfigSave();
    if (floatingPanel_) {
        // False means without animation, for the bubble below as well.
        floatingPanel_->dismiss(false);
    }
    if (resultBubble_) {
        resultBubble_->dismiss(false);
    }
    // Here false means that the focus is not given back to the program that had it before.
    dismissCommandPalette(false);
    // A separate step after all three windows are dismissed, so the bubble is still usable while
    // the others close and report their visibility.
    if (resultBubble_) {
        resultBubble_->invalidate();
    }
    // Stopped after the windows, because their closing still tells the capture through
    // syncPanelVisibility that no panel is left.
    if (selectionCapture_) {
        selectionCapture_->stop();
    }
    if (permissionManager_) {
        permissionManager_->stopPolling();
    }
    capsule_.forget();
    // Set by hand, since refreshEngineActive works from the trust and the mode alone and would
    // find the engine active again after a stop.
    if (engineActive_) {
        engineActive_ = false;
        emit engineActiveChanged();
    }
    // Compares once more now that the capture has stopped, so a refusal that ended with it is
    // announced.
    syncHotkeyRegistration();
    diagnosticLog_.markStale();
}

bool AppCoordinator::hotkeyTaken() const {
    return selectionCapture_ && selectionCapture_->hotkeyRefused();
}

bool AppCoordinator::paletteHotkeyTaken() const {
    return selectionCapture_ && selectionCapture_->paletteHotkeyRefused();
}

// hotkeyTaken_ and paletteHotkeyTaken_ hold what was last announced. The signal goes out when
// either differs from the capture's present answer, and once even if both changed, so calling this
// often costs no extra signals. It has to follow whatever may register hotkeys anew.
void AppCoordinator::syncHotkeyRegistration() {
    if (hotkeyTaken() != hotkeyTaken_ || paletteHotkeyTaken() != paletteHotkeyTaken_) {
        hotkeyTaken_ = hotkeyTaken();
        paletteHotkeyTaken_ = paletteHotkeyTaken();
        emit hotkeyRegistrationChanged();
    }
}

// Without a manager the answer is false and comes before this function returns. With one it may
// come later, so a caller has to be ready for both.
void AppCoordinator::whenAccessibilityKnown(std::function<void(bool trusted)> answer) {
    if (!permissionManager_) {
        answer(false);
        return;
    }
    permissionManager_->whenTrustKnown(std::move(answer));
}

// Reads the live answers and gives nothing when both hotkeys are free, so callers can use the
// result as the test too.
std::optional<std::string> AppCoordinator::takenHotkeysNotice() const {
    std::vector<std::string> labels;
    if (hotkeyTaken()) {
        labels.push_back(hotkeyLinuxLabel(config_.hotkey));
    }
    if (paletteHotkeyTaken()) {
        labels.push_back(hotkeyLinuxLabel(config_.paletteHotkey));
    }
    if (labels.empty()) {
        return std::nullopt;
    }
    // One or two labels are left at this point, so index 1 is read just when it exists. With A
    // alone the English text says "A is taken"; with A and B it says "A, B are taken".
    const std::string keys =
        labels.size() == 1 ? labels[0] : labels[0] + (isChineseUI() ? "、" : ", ") + labels[1];
    return isChineseUI() ? "快捷键 " + keys + " 已被其他程序占用，请在设置中录制新的快捷键。"
                         : keys + (labels.size() == 1 ? " is" : " are") +
                               " taken by another program. Record another hotkey in Settings.";
}

void AppCoordinator::refreshEngineActive() {
    // A paused mode is inactive even with trust, hotkey only is active even without it, and the
    // other modes need it. Losing the trust in automatic mode thus turns the engine off, while in
    // hotkey-only mode nothing changes.
    const bool trusted = permissionManager_ && permissionManager_->accessibilityTrusted();
    const bool active = config_.triggerMode != TriggerMode::paused &&
                        (trusted || config_.triggerMode == TriggerMode::hotkeyOnly);
    if (active != engineActive_) {
        // Set before the signal and before drawAhead_ is told, since both lead back to this value.
        // The block runs for a change in either direction, so drawAhead_ has to read its
        // engineActive hook to learn which one it was.
        engineActive_ = active;
        emit engineActiveChanged();
        // Accessibility may answer after the start's turn came.
        drawAhead_.engineBecameActive();
    }
}

// MARK: - Floating panels

bool AppCoordinator::isBubbleShowing() const {
    return resultBubble_ && resultBubble_->isShowing();
}

// The palette counts as well, so a selection made while it is open is seen by the capture as
// happening with a panel up.
bool AppCoordinator::isAnyFloatingPanelVisible() const {
    return (floatingPanel_ && floatingPanel_->isVisible()) || isBubbleShowing() || isCommandPaletteVisible();
}

bool AppCoordinator::isPointInsideFloatingPanel(double x, double y) const {
    const auto inside = [x, y](const SelectionRect& frame) {
        // The edges belong to the frame on all sides: with x 100 and width 50, both 100 and 150
        // are inside. The point and the frames must be in the same coordinates, as nothing is
        // converted here.
        return x >= frame.x && x <= frame.x + frame.width && y >= frame.y && y <= frame.y + frame.height;
    };
    if (floatingPanel_ && floatingPanel_->isVisible() && inside(floatingPanel_->panelFrame())) {
        return true;
    }
    // A menu or dialog opened by the bubble can lie outside its frame, and a click there must
    // still count as inside.
    if (isBubbleShowing() && (inside(resultBubble_->frame()) || resultBubble_->ownedWindowContains(x, y))) {
        return true;
    }
    return paletteRoad_.palette() && paletteRoad_.palette()->contains(PalettePoint{x, y});
}

// The single place that reports visibility, to the capture and to quietRelease_. Code that shows
// or hides a window without its handler firing has to call it itself.
void AppCoordinator::syncPanelVisibility() {
    const bool visible = isAnyFloatingPanelVisible();
    if (selectionCapture_) {
        selectionCapture_->setFloatingPanelVisible(visible);
    }
    quietRelease_.noteFloatingWindows(visible);
}

// The early returns come in order of who owns the input: first the open palette, then a window
// opened by the bubble. A right click passes the second test and closes the windows even with such
// a window open.
void AppCoordinator::handleDismissRequest(DismissReason reason, bool frontChanged) {
    // Keys typed into the open palette are its input.
    if (reason == DismissReason::keyDown && isCommandPaletteVisible()) {
        return;
    }
    // While a menu or dialog the bubble opened is up (its language menu, the text's menu,
    // "Save PNG…"), keys and the wheel go to it, and a click elsewhere or the focus going
    // back to the other program as the dialog closes is its business, not the bubble's.
    if (reason != DismissReason::rightClick && isBubbleShowing() && resultBubble_->hasOwnedWindowOpen()) {
        return;
    }
    // A hand-off brings its program forward: the capsule goes, the run goes on to its end.
    std::shared_ptr<CapsuleSession::Run> handOff;
    if (frontChanged) {
        // Takes the run out of the capsule, so that the cancelling inside dismissFloatingUI does
        // not reach it; resumeRun puts it back afterwards. With no hand-off under way the pointer
        // stays null and the dismissal cancels whatever runs.
        handOff = capsule_.setAsideHandOff();
    }
    dismissFloatingUI(true);
    if (handOff) {
        capsule_.resumeRun(std::move(handOff));
    }
}

void AppCoordinator::dismissFloatingUI(bool animated) {
    // A stored plan or a running action is reason enough to go on even with no window visible, so
    // a request that comes before the capsule appears still clears it.
    if (!isExecuting() && !capsule_.plan() && !isAnyFloatingPanelVisible()) {
        return;
    }
    // Cancelled before the windows go, so the run has ended by the time their visibility handlers
    // are called.
    cancelCurrentExecution();
    capsule_.forgetPlan();
    if (floatingPanel_) {
        floatingPanel_->dismiss(animated);
    }
    if (resultBubble_) {
        resultBubble_->dismiss(animated);
    }
    // The focus is left where it is: the person has usually just moved it by clicking or switching
    // elsewhere.
    dismissCommandPalette(false);
    syncPanelVisibility();
}

// MARK: - Windows and pages

void AppCoordinator::publishLiveMetrics() {
    // runtimeMetrics_ is counted into at any time, metrics_ is the published copy. The comparison
    // keeps a call without new figures from sending a signal.
    if (!(metrics_ == runtimeMetrics_)) {
        metrics_ = runtimeMetrics_;
        emit metricsChanged();
    }
}

void AppCoordinator::publishFrontmostApp() {
    // publish() says whether the published program changed, so repeating the call for the same
    // program stays silent.
    if (frontmost_.publish()) {
        emit frontmostAppChanged();
    }
}

void AppCoordinator::setSelectedPage(MainPage page) {
    if (page != selectedPage()) {
        mainWindowModel_.setSelectedPage(page);
        emit selectedPageChanged();
    }
    // Told even when the page is the same as before, so presence_ can take up a page that is
    // opened again.
    presence_.pageChanged();
}

void AppCoordinator::openMainWindow(std::optional<MainPage> page) {
    if (page) {
        // The page is set before the window is asked for, so the window comes up on the right one
        // and does not switch after appearing.
        setSelectedPage(*page);
    }
    if (onRequestShowMainWindow) {
        onRequestShowMainWindow();
    }
}

void AppCoordinator::refreshUptimeText() {
    uptimeClock_.update(runtimeMetrics_.formattedUptime(services_.scheduler->now()));
}

// MARK: - Commands of the tray, the menu and the URL scheme

void AppCoordinator::triggerManualPopup() {
    if (!selectionCapture_) {
        // Written to the log alone; no notice is shown for a request that cannot be met.
        log(LogLevel::info, LogCategory::engine,
            "Manual capture requested; selection capture is not available");
        return;
    }
    selectionCapture_->triggerManualCapture();
}

void AppCoordinator::checkForUpdatesFromUI(bool openSettingsWindow) {
    if (openSettingsWindow) {
        openMainWindow(MainPage::settings);
    }
    // A verified package is installed from the card; checking again would only repeat it.
    if (!updateManager_->hasVerifiedDownloadReady()) {
        updateManager_->checkForUpdates(true);
    }
}

// MARK: - Language

bool AppCoordinator::isChineseUI() const {
    return isChineseLanguage(config_.language);
}

std::string AppCoordinator::appVersionString() {
    return AppVersion::versionString(AppVersion::statedVersionString());
}

std::int64_t AppCoordinator::appBuildNumber() {
    return AppVersion::buildNumber(AppVersion::statedBuildNumber());
}

SemanticVersion AppCoordinator::currentSemanticVersion() {
    return AppVersion::semanticVersion(appVersionString(), appBuildNumber());
}

// MARK: - Settings edits

void AppCoordinator::updateConfig(const std::function<void(AppConfig&)>& edit) {
    // A full copy is needed, because config_ already reads as the new settings after publish and
    // every comparison below is against the earlier ones.
    const AppConfig old = config_;
    AppConfig updated = config_;
    // The edit works on a copy. One that ends with equal settings returns below with no signal, no
    // save and no new start of the capture.
    edit(updated);
    if (updated == old) {
        return;
    }
    publish(old, std::move(updated));
    settings_.scheduleSave();
    if (started_) {
        // Passing the old settings limits this to connections whose address or engine changed;
        // switching the appearance, for example, opens none.
        warmupConnections(&old);
    }
    // The hotkeys are compared after applyConfig, which is where a new one may be registered or
    // refused.
    if (captureSettingsChanged(old, config_) && selectionCapture_) {
        selectionCapture_->applyConfig(config_);
        noteLogsChanged();
        syncHotkeyRegistration();
    }
    // Closes the windows when the mode has just turned to paused, and also at a later edit if the
    // capsule or the bubble is still up. An edit made while paused with neither showing leaves
    // things alone.
    if (config_.triggerMode == TriggerMode::paused &&
        (old.triggerMode != TriggerMode::paused || (floatingPanel_ && floatingPanel_->isVisible()) ||
         isBubbleShowing())) {
        dismissFloatingUI(true);
    }
    refreshEngineActive();
}

// Replaces the settings and tells the listeners, but neither saves them nor hands them to the
// capture; each caller does both in its own way, delayed after an edit and soon after an import or
// a reset.
void AppCoordinator::publish(const AppConfig& old, AppConfig updated) {
    settings_.replace(std::move(updated));
    emit configChanged();
    // The stored language first: the titles rebuilt on the language signal read it.
    applyLanguageChange(old);
    appearanceState_.sync(config_.language, config_.appearanceScheme);
}

void AppCoordinator::importConfigData(std::string_view bytes) {
    const AppConfig old = config_;
    // Read in full before anything is published, so if reading fails with an exception the present
    // settings stay as they are.
    AppConfig imported = settings_.readImport(bytes).config;

    publish(old, std::move(imported));
    // On the settings queue, as every write: the main thread never waits for the disk. The waiting
    // write is superseded, and a write already running lands first.
    settings_.saveSoon("Failed to save config: ");
    if (selectionCapture_) {
        // Applied without comparing, unlike in updateConfig, since an import may change everything
        // at once.
        selectionCapture_->applyConfig(config_);
    }
    refreshEngineActive();
    syncHotkeyRegistration();
    log(LogLevel::info, LogCategory::lifecycle, "Configuration imported successfully");
    // Done after the imported settings are in place, because the function takes the wish from
    // config_ and corrects it there if the desktop ends up with something else.
    if (const bool applied = applyImportedLaunchAtLogin(); !applied) {
        // After a failure config_ already holds what the desktop has, so the wish is its opposite.
        // If the file asked for true and the desktop stayed at false, config_ says false, wanted
        // becomes true, and the text says it could not be turned on.
        const bool wanted = !config_.launchAtLogin;
        showWarningNotice(
            isChineseUI()
                ? (wanted ? "配置已导入，但未能开启登录时自动启动" : "配置已导入，但未能关闭登录时自动启动")
                : (wanted ? "Configuration imported, but launch at login could not be "
                            "turned on"
                          : "Configuration imported, but launch at login could not be "
                            "turned off"));
        return;
    }
    showNotice(L("配置已导入", config_.language));
}

bool AppCoordinator::applyImportedLaunchAtLogin() {
    if (!permissionManager_) {
        // Without a manager there is no login item to compare with, so this counts as success and
        // the imported value is kept.
        return true;
    }
    const bool wanted = config_.launchAtLogin;
    try {
        // An exception is reported but does not end the function: the state read below decides the
        // result, whether or not the call threw.
        permissionManager_->setLaunchAtLogin(wanted);
    } catch (const std::exception&) {
        reportLaunchAtLoginFailure(std::current_exception());
    }
    // The setting says what the desktop has, so the switch, the setting and the autostart entry agree.
    const bool actual = permissionManager_->launchAtLoginEnabled();
    if (actual != wanted) {
        // Goes through updateConfig, so the correction is published and saved as an edit of its
        // own, after the import's save.
        updateConfig([actual](AppConfig& c) { c.launchAtLogin = actual; });
    }
    return actual == wanted;
}

void AppCoordinator::resetConfigToDefaults() {
    const AppConfig old = config_;

    AppConfig defaults = AppConfig::defaultConfig();
    // The login item takes its default too; where the desktop refuses, the setting says what the
    // desktop has, so the switch, the setting and the autostart entry agree.
    if (permissionManager_) {
        // Done before publishing, so the defaults go out once with the value the desktop accepted.
        // An import publishes first and corrects afterwards. A failure reported here is still
        // worded in the old language, since config_ has not changed yet.
        try {
            permissionManager_->setLaunchAtLogin(defaults.launchAtLogin);
        } catch (const std::exception&) {
            reportLaunchAtLoginFailure(std::current_exception());
        }
        defaults.launchAtLogin = permissionManager_->launchAtLoginEnabled();
    }
    publish(old, std::move(defaults));
    settings_.saveSoon("Failed to save default config: ");
    if (selectionCapture_) {
        selectionCapture_->applyConfig(config_);
    }
    refreshEngineActive();
    syncHotkeyRegistration();
    log(LogLevel::info, LogCategory::lifecycle, "Configuration reset to defaults");
    // config_ already holds the defaults, so the notice is in the default language even if another
    // one was set a moment ago.
    showNotice(L("已恢复默认配置", config_.language));
}

void AppCoordinator::applyLanguageChange(const AppConfig& old) {
    if (config_.language != old.language) {
        // Stored before the window model hears of the change, because string lookups take the
        // language from the user defaults and not from config_.
        services_.userDefaults->setString(glimmetLanguageDefaultsKey, config_.language);
        // The palette was drawn ahead in the old language's fonts.
        if (isChineseLanguage(old.language) != isChineseUI()) {
            // Called when the change crosses between Chinese and other languages. A change that
            // stays on one side of that line keeps what was drawn.
            drawAhead_.scriptChanged();
        }
    }
}

// MARK: - From a selection to the capsule

ActionAvailability AppCoordinator::actionAvailability() const {
    const PlatformCapabilities* capabilities = services_.capabilities;
    if (capabilities == nullptr) {
        return {};
    }
    // Translation ends up unavailable in one case: the engine is Apertium, the action is enabled,
    // and the on-device capability is missing. With another engine, or with the action switched
    // off, the test stops early and the capability is not asked for.
    ActionAvailability availability;
    // Asked only when reminders could be offered: the question may start a look at the desktop.
    availability.reminders =
        config_.isActionEnabled(ActionKind::reminders) && capabilities->supports(Capability::reminders);
    // On-device translation is offered only where its engine is installed; the other engines are
    // services asked when used.
    availability.translate = config_.translate.engine != TranslationEngine::apertium ||
                             !config_.isActionEnabled(ActionKind::translate) ||
                             capabilities->supports(Capability::onDeviceTranslation);
    availability.appleScript = capabilities->supports(Capability::appleScript);
    availability.shortcuts = capabilities->supports(Capability::shortcuts);
    return availability;
}

void AppCoordinator::handleCapabilitiesChanged() {
    // Reminders count as authorised while the desktop's task list service answers.
    if (permissionManager_) {
        permissionManager_->refreshReminders();
    }
    // Sent after the reminders' permission is refreshed, so listeners that read it on this signal
    // get the new answer. The capsule road follows, for a capsule that may already be showing.
    emit capabilitiesChanged();
    capsuleRoad_->capabilitiesChanged();
}

void AppCoordinator::handOverClipboard() {
    // The limit is passed on to the clipboard, and the line is logged just when it reports that
    // the handover took place.
    if (services_.clipboard && services_.clipboard->handOverToClipboardManager(clipboardHandOverLimit)) {
        log(LogLevel::info, LogCategory::clipboard, "Clipboard handed to the clipboard manager");
    }
}

void AppCoordinator::warmupConnections(const AppConfig* old) {
    // A null old means there is nothing to compare with, as at the start, and warms both. After an
    // edit each part is warmed when the fields listed for it changed, so a new translation engine
    // does not by itself open an AI connection.
    if (services_.warmupTranslation && (old == nullptr || old->translate.engine != config_.translate.engine ||
                                        old->translate.openAIBaseURL != config_.translate.openAIBaseURL)) {
        services_.warmupTranslation(config_.translate);
    }
    if (services_.warmupAI &&
        (old == nullptr || old->ai.model.baseURL != config_.ai.model.baseURL ||
         old->ai.model.useTranslateOpenAIConfig != config_.ai.model.useTranslateOpenAIConfig)) {
        services_.warmupAI(config_);
    }
}

// MARK: - The palette

void AppCoordinator::triggerCommandPalette(std::uint32_t userTime) {
    // A second request closes the open palette and gives the focus back.
    if (isCommandPaletteVisible()) {
        // True gives the focus back, unlike the other places that close the palette. The same
        // hotkey therefore opens and closes it.
        dismissCommandPalette(true);
        return;
    }
    // Noted before the other windows are dismissed and the capture runs, so the request is on
    // record when the result comes back through handlePaletteCapture.
    paletteRoad_.request(userTime);
    if (floatingPanel_) {
        floatingPanel_->dismiss(false);
    }
    if (resultBubble_) {
        resultBubble_->dismiss(false);
    }
    if (selectionCapture_) {
        log(LogLevel::info, LogCategory::engine, "Command palette requested");
        // The palette does not open here: the capture answers through onPaletteSelectionCaptured,
        // which leads to handlePaletteCapture.
        selectionCapture_->triggerPaletteCapture();
        return;
    }
    if (paletteRoad_.palette()) {
        // Nothing can read the selection: the palette offers what needs none.
        handlePaletteCapture(std::nullopt, std::nullopt);
        return;
    }
    log(LogLevel::info, LogCategory::engine, "Command palette requested; selection capture is not available");
}

void AppCoordinator::readyCommandPalette() {
    // Before start() and after stop() a key press draws nothing ahead.
    if (started_) {
        paletteRoad_.drawAheadAtPress(config_, isChineseUI());
    }
}

void AppCoordinator::dismissCommandPalette(bool restorePreviousApp) {
    if (QuickPalettePresenting* palette = paletteRoad_.palette()) {
        palette->dismiss(restorePreviousApp);
    }
}

void AppCoordinator::handlePaletteCapture(const std::optional<SelectionContext>& context,
                                          const std::optional<RunningApplication>& previousApp) {
    // A run belongs to the earlier selection, which is about to be replaced.
    cancelCurrentExecution();
    // Their dismissal handlers clear the plan and, as the case may be, the selection.
    if (floatingPanel_) {
        floatingPanel_->dismiss(false);
    }
    if (resultBubble_) {
        resultBubble_->dismiss(false);
    }
    // Set after the dismissals above, whose handlers may clear the selection; done earlier, the
    // new one could be lost. An empty context is stored as well, so an old selection does not
    // linger.
    capsule_.setContext(context);
    if (context) {
        countTrigger(*context);
    }
    // The availability is taken once, at opening. A false result means there was no palette to
    // show the capture in, which is logged and otherwise treated like the normal case.
    if (!paletteRoad_.showCapture(
            context, config_, isChineseUI(), previousApp, actionAvailability(),
            whileAlive([](AppCoordinator& c, const PaletteItem& item, ActionModifierState modifiers,
                          const std::optional<SelectionContext>& chosen) {
                c.handlePaletteItem(item, modifiers, chosen);
            }),
            whileAlive([](AppCoordinator& c) { c.handlePaletteDismissed(); }),
            [this](std::string line) { log(LogLevel::debug, LogCategory::engine, std::move(line)); })) {
        log(LogLevel::info, LogCategory::engine, "No command palette to show the capture in");
    }
    // Run in either case, since the capsule and the bubble may have been closed above even if no
    // palette opened.
    syncPanelVisibility();
    noteLogsChanged();
}

void AppCoordinator::handlePaletteDismissed() {
    // A capsule or bubble that is up still works with the stored selection, so it is kept then and
    // forgotten just when the palette was the last one using it.
    const bool capsuleShowing = floatingPanel_ && floatingPanel_->isVisible();
    if (capsuleShowing || isBubbleShowing()) {
        return;
    }
    capsule_.forget();
}

// MARK: - The login item, web pages and the settings pages

void AppCoordinator::setLaunchAtLogin(bool enabled) {
    if (!permissionManager_) {
        return;
    }
    try {
        permissionManager_->setLaunchAtLogin(enabled);
    } catch (const std::exception&) {
        reportLaunchAtLoginFailure(std::current_exception());
        // After a failure the setting is left untouched, as nothing is known to have changed.
        return;
    }
    // The state as the system now has it, which may differ from the request.
    const bool actual = permissionManager_->launchAtLoginEnabled();
    updateConfig([actual](AppConfig& c) { c.launchAtLogin = actual; });
}

// One error gives two texts: a description for the log and another for the person, the second in
// the language of the interface.
void AppCoordinator::reportLaunchAtLoginFailure(const std::exception_ptr& error) {
    log(LogLevel::warning, LogCategory::lifecycle,
        "Launch at login error: " + logDescriptionOf(error, isChineseUI()));
    // The description names the file; all of it reads in the user's language.
    const bool chinese = isChineseUI();
    setErrorMessage((chinese ? "无法更改登录时自动启动：" : "Launch at login could not be changed: ") +
                    userDescriptionOf(error, chinese));
}

void AppCoordinator::openExternalPage(const std::string& address) {
    // The answer may come after the coordinator is gone, so it is held weakly. A successful
    // opening ends here in silence.
    const auto opened = [self = weakSelf()](bool done) {
        AppCoordinator* coordinator = self();
        if (done || coordinator == nullptr) {
            return;
        }
        coordinator->log(LogLevel::warning, LogCategory::updater, "No browser took the external page");
        coordinator->showWarningNotice(L("无法打开网页", coordinator->config_.language));
    };
    if (!services_.updateURLOpener) {
        // A missing opener takes the same path as a browser that refused, so the person gets the
        // same notice.
        opened(false);
        return;
    }
    services_.updateURLOpener->open(address, opened);
}

void AppCoordinator::logTranslationDiagnostics(const TranslationOutput& output, std::int64_t charCount,
                                               std::optional<std::int64_t> ttftMs, double totalMs,
                                               bool streamed) {
    log(LogLevel::info, LogCategory::translate,
        SettingsChecks::translationLine(output, charCount, ttftMs, totalMs, streamed));
}

void AppCoordinator::warmupAIConnection() {
    // Does nothing before start(), unlike warmupConnections, whose callers make that test
    // themselves or run after the start.
    if (services_.warmupAI && started_) {
        services_.warmupAI(config_);
    }
}

// MARK: - glimmet:// commands

void AppCoordinator::handleIncomingURLs(const std::vector<std::string>& urls) {
    const URLMessage message = URLMessage::read(urls);
    // An empty entry stands for an address that gave no command; it is passed over and the rest
    // still run, in the order received. What was dropped is summed up in one log line afterwards.
    for (const std::optional<URLCommand>& command : message.commands) {
        if (command) {
            perform(*command);
        }
    }
    if (const std::optional<std::string> line = message.dropLogLine()) {
        log(MemoryLogRing::LogLevel::warning, MemoryLogRing::LogCategory::lifecycle, *line);
    }
}

void AppCoordinator::handleIncomingURL(std::string_view url) {
    if (const std::optional<URLCommand> command = URLCommand::parse(url)) {
        perform(*command);
    }
}

void AppCoordinator::perform(const URLCommand& command) {
    switch (command.kind) {
        case URLCommand::Kind::trigger:
            triggerManualPopup();
            break;
        case URLCommand::Kind::palette:
            triggerCommandPalette();
            break;
        case URLCommand::Kind::pause:
            setTriggerMode(TriggerMode::paused);
            break;
        case URLCommand::Kind::resume:
            // Resuming sets the automatic mode whatever the mode was before the pause, so hotkey
            // only does not come back by itself.
            setTriggerMode(TriggerMode::auto_);
            break;
        case URLCommand::Kind::update:
            checkForUpdatesFromUI(true);
            break;
        case URLCommand::Kind::page:
            // The page may be absent, and the window then opens on the page last selected.
            openMainWindow(command.page);
            break;
    }
    // Written after the command has been carried out, so lines logged by the command itself stand
    // above it.
    log(MemoryLogRing::LogLevel::info, MemoryLogRing::LogCategory::lifecycle,
        "URL command: " + std::string(command.name));
}

// MARK: - The quiet while and the traces

QuietRelease::Hooks AppCoordinator::quietReleaseHooks() {
    QuietRelease::Hooks hooks;
    hooks.started = [this] { return started_; };
    hooks.mainWindowVisible = [this] { return presence_.mainWindowVisible(); };
    hooks.popoverVisible = [this] { return presence_.popoverVisible(); };
    // A stream may run on with nothing shown, and a dialog the bubble opened holds the bubble.
    hooks.floatingWindowsBusy = [this] {
        // A hidden run and an open dialog of the bubble both count as busy: releasing then would
        // take away what they are still using.
        return isAnyFloatingPanelVisible() || isExecuting() ||
               (resultBubble_ && resultBubble_->hasOwnedWindowOpen());
    };
    hooks.executing = [this] { return isExecuting(); };
    hooks.updateBusy = [this] { return updateManager_->isBusy(); };
    hooks.autoCheckUpdates = [this] { return config_.autoCheckUpdates; };
    // A save that is scheduled but not yet written shows as a value here, so quietRelease_ can
    // tell that the settings are still to be written.
    hooks.settingsWritePending = [this] { return settings_.pendingSave().has_value(); };
    hooks.letFloatingWindowsGo = [this] {
        // The capsule and the palette stay built: building them again would fall on the next
        // gesture's or hotkey's first frame (the palette's opening after a quiet while took twice its
        // warm time and more). Both are drawn ahead again after the next press.
        drawAhead_.letGo();
        // Unlike the capsule and the palette, the bubble gives up what it holds, and it is asked
        // to do so while hidden.
        if (resultBubble_) {
            resultBubble_->releaseWhileHidden();
        }
    };
    hooks.pagesReleased = [this] {
        // The capsule's drawing reads its pages back at the next press, while the gesture goes on,
        // instead of after its release.
        if (floatingPanel_) {
            floatingPanel_->drawAheadAgain();
        }
    };
    // These four are copied as they stand when the hooks are made, during construction, so they
    // have to be present in the services passed to the constructor.
    hooks.releaseMemory = services_.releaseMemory;
    hooks.releaseCleanPages = services_.releaseCleanPages;
    hooks.releaseAllCleanPages = services_.releaseAllCleanPages;
    hooks.endNetworkHelper = services_.endNetworkHelper;
    return hooks;
}

PresentationTrace::Clocks AppCoordinator::traceClocks() const {
    // Captures the scheduler and not the coordinator, so the clock does not depend on this object.
    // It is also called from the initialiser list, which is possible because it reads nothing but
    // services_.
    return {[scheduler = services_.scheduler] { return scheduler->now(); }, services_.threadCpuTime};
}

}  // namespace glimmet
