#include "app/coordinator/AppCoordinator.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/coordinator/AppVersion.h"
#include "app/coordinator/LoadWarning.h"
#include "app/keys/KeyAccountAddress.h"
#include "app/localization/Localization.h"
#include "core/config/HotkeyKeyNames.h"

namespace glimmet {
namespace {

using LogLevel = MemoryLogRing::LogLevel;
using LogCategory = MemoryLogRing::LogCategory;

}  // namespace

AppCoordinator::AppCoordinator(Services services)
    : services_(std::move(services)),
      settings_({services_.configStore, services_.scheduler, services_.configIOQueue}),
      config_(settings_.config()),
      diagnosticLog_(services_.scheduler,
                     [this] { return mainWindowVisible_ && selectedPage() == MainPage::logs; }),
      settingsChecks_(services_.settingsTests, services_.scheduler,
                      {[this]() -> const AppConfig& { return config_; },
                       [this](LogLevel level, LogCategory category, std::string message) {
                           log(level, category, std::move(message));
                       }}),
      appearanceState_(config_.language, config_.appearanceScheme),
      mainWindowModel_(appearanceState_, appVersionString(), appBuildNumber()),
      runtimeMetrics_(RuntimeMetrics::started(services_.scheduler->wallNow(), services_.scheduler->now())),
      updateManager_(makeUpdateManager()),
      notices_(*services_.scheduler),
      metrics_(runtimeMetrics_),
      quietRelease_(*services_.scheduler, quietReleaseHooks()),
      timedPause_(*services_.scheduler, [this] { endTimedPause(); }),
      paletteRoad_(*services_.scheduler, std::move(services_.commandPalette), traceClocks(),
                   floatingWindowsQuietWhile),
      capsuleTrace_("Capsule", traceClocks()),
      capsuleStages_("Capsule", [scheduler = services_.scheduler] { return scheduler->now(); }),
      alive_(std::make_shared<AppCoordinator*>(this)) {
    // The string lookup reads the language from the user defaults.
    services_.userDefaults->setString(glimmetLanguageDefaultsKey, config_.language);
    connect(&diagnosticLog_, &DiagnosticLog::appended, this, &AppCoordinator::logAppended);
    connect(&diagnosticLog_, &DiagnosticLog::entriesChanged, this, &AppCoordinator::logEntriesChanged);
    connect(&mainWindowModel_, &MainWindowModel::pageRequested, this, &AppCoordinator::setSelectedPage);
    connect(&notices_, &NoticeBoard::noticeChanged, this, &AppCoordinator::noticeChanged);
    connect(&timedPause_, &TimedPause::changed, this, &AppCoordinator::timedPauseChanged);
    connect(&notices_, &NoticeBoard::errorChanged, this, &AppCoordinator::errorMessageChanged);
    connect(&settings_, &SettingsRecord::saveFailed, this,
            [this](const std::string& description, const std::string& logLine) {
                log(LogLevel::error, LogCategory::lifecycle, logLine);
                setErrorMessage(description);
            });
    connect(updateManager_.get(), &UpdateManager::stateChanged, this,
            [this] { quietRelease_.updateCheckStateChanged(); });
    // Kept for start(): nothing listens to the log yet.
    if (auto warning = LoadWarning::read(*services_.configStore, config_.language)) {
        startupWarning_ = std::move(warning->notice);
        startupWarningLog_ = std::move(warning->logLine);
    }
    if (services_.keys) {
        if (!services_.keysQueue) {
            // A key the person saved is written even when the program quits right after.
            services_.keysQueue = std::make_shared<ThreadSerialQueue>(
                "app.harbisle.glimmet.keys", std::function<void()>{}, ThreadSerialQueue::AtEnd::finishQueued);
        }
        keychain_ =
            std::make_unique<AsyncKeyStore>(services_.keys, services_.keysQueue, *services_.scheduler);
        keychain_->onChange = [this] { emit keysChanged(); };
    }
    buildCaptureAndPanels(services_);
    connectUpdateManager();
    wireCallbacks();
    refreshEngineActive();
    refreshUptimeText();
}

std::function<AppCoordinator*()> AppCoordinator::weakSelf() const {
    std::weak_ptr<AppCoordinator*> weak = alive_;
    return [weak]() -> AppCoordinator* {
        const auto alive = weak.lock();
        return alive ? *alive : nullptr;
    };
}

// In the order the services depend on each other: permissions, the panels, the executors, then
// the capture, whose settings provider must find the coordinator answering.
void AppCoordinator::buildCaptureAndPanels(Services& services) {
    permissionPorts_ = std::move(services.permissions);
    if (permissionPorts_.trust && permissionPorts_.reminders && permissionPorts_.loginItems &&
        permissionPorts_.settingsPanes) {
        permissionManager_ = std::make_unique<PermissionManager>(
            *permissionPorts_.trust, *permissionPorts_.reminders, *permissionPorts_.loginItems,
            *permissionPorts_.settingsPanes, *services.scheduler);
    }
    if (services.screens && services.makeCapsuleWindow) {
        floatingPanel_ = std::make_unique<FloatingActionPanelController>(
            *services.scheduler, *services.screens, services.makeCapsuleWindow);
    }
    resultBubble_ = std::move(services.resultBubble);
    actions_ = std::make_unique<ActionRoad>(
        ActionRoad::Ports{*services.scheduler, capsule_, floatingPanel_.get(), resultBubble_.get(),
                          std::move(services.executors), std::move(services.streamedActions),
                          std::move(services.selectionReplacer), services.clipboard, services.haptic,
                          services.mouseLocation, services.cancelHandOffs},
        actionRoadHooks());
    if (services.makeSelectionCapture) {
        // The provider holds the coordinator weakly: the capture must never keep it alive.
        selectionCapture_ = services.makeSelectionCapture(
            [self = weakSelf()] {
                const AppCoordinator* coordinator = self();
                return coordinator ? coordinator->config_ : AppConfig::defaultConfig();
            },
            diagnosticLog_.ring());
    }
}

void AppCoordinator::wireCallbacks() {
    const auto self = weakSelf();
    if (services_.capabilities != nullptr) {
        services_.capabilities->setChangeObserver([self] {
            if (AppCoordinator* coordinator = self()) {
                coordinator->handleCapabilitiesChanged();
            }
        });
    }
    if (permissionManager_) {
        permissionManager_->onAccessibilityGranted = [self] {
            if (AppCoordinator* coordinator = self()) {
                coordinator->log(LogLevel::info, LogCategory::accessibility,
                                 "Accessibility permission granted — activating event monitor");
                if (coordinator->selectionCapture_) {
                    // The second start brings up the input watch that needs the permission.
                    coordinator->selectionCapture_->start();
                }
                coordinator->refreshEngineActive();
                coordinator->syncHotkeyRegistration();
            }
        };
        connect(permissionManager_.get(), &PermissionManager::accessibilityTrustedChanged, this,
                [this] { refreshEngineActive(); });
    }
    const auto syncVisibility = [self](bool) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->syncPanelVisibility();
        }
    };
    if (floatingPanel_) {
        floatingPanel_->onVisibilityChanged = syncVisibility;
        floatingPanel_->onLaidOut = [self = weakSelf()] {
            if (AppCoordinator* coordinator = self()) {
                coordinator->capsuleStages_.mark("layout");
            }
        };
    }
    if (resultBubble_) {
        resultBubble_->setVisibilityHandler([self](bool visible) {
            AppCoordinator* coordinator = self();
            if (coordinator == nullptr) {
                return;
            }
            // A closing bubble shows nothing more of a stream: its transfer ends now, not after the fade.
            if (!visible && coordinator->capsule_.isStreaming()) {
                coordinator->cancelCurrentExecution();
            }
            coordinator->syncPanelVisibility();
        });
    }
    if (QuickPalettePresenting* palette = paletteRoad_.palette()) {
        palette->setOnVisibilityChanged(syncVisibility);
    }
    if (!selectionCapture_) {
        return;
    }
    SelectionCapture::Callbacks callbacks;
    callbacks.isPanelVisible = [self] {
        const AppCoordinator* coordinator = self();
        return coordinator != nullptr && coordinator->isAnyFloatingPanelVisible();
    };
    callbacks.isPointInsidePanel = [self](ScreenPoint point) {
        const AppCoordinator* coordinator = self();
        return coordinator != nullptr && coordinator->isPointInsideFloatingPanel(point.x, point.y);
    };
    callbacks.onFrontmostAppChanged = [self](const std::optional<std::string>& bundleID,
                                             const std::optional<std::string>& appName) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->frontmost_.noteLive(bundleID, appName);
            if (coordinator->popoverVisible_ ||
                (coordinator->mainWindowVisible_ && coordinator->selectedPage() == MainPage::rules)) {
                coordinator->publishFrontmostApp();
            }
        }
    };
    callbacks.onClipboardRestoreRecorded = [self](bool success) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->runtimeMetrics_.recordClipboardRestore(success);
            if (coordinator->mainWindowVisible_ || coordinator->popoverVisible_) {
                coordinator->publishLiveMetrics();
            }
        }
    };
    callbacks.onNotice = [self](std::string_view key) {
        if (AppCoordinator* coordinator = self()) {
            std::string text = L(key, coordinator->config_.language);
            // Said at a gesture, when no window of ours usually shows: the desktop carries it then.
            if (!coordinator->mainWindowVisible_ && coordinator->onDesktopNotification) {
                coordinator->onDesktopNotification(text);
            }
            coordinator->showNotice(std::move(text));
        }
    };
    callbacks.onDismissRequested = [self](DismissReason reason) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->handleDismissRequest(reason);
        }
    };
    callbacks.onAnotherApplicationInFront = [self] {
        if (AppCoordinator* coordinator = self()) {
            coordinator->handleDismissRequest(DismissReason::outsideClick, true);
        }
    };
    callbacks.onGestureBegan = [self] {
        if (AppCoordinator* coordinator = self()) {
            coordinator->prewarmCapsule();
        }
    };
    callbacks.onSelectionCaptured = [self](const SelectionContext& context) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->handleSelectionCaptured(context);
        }
    };
    callbacks.onPaletteSelectionCaptured = [self](const std::optional<SelectionContext>& context,
                                                  const std::optional<RunningApplication>& previousApp) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->handlePaletteCapture(context, previousApp);
        }
    };
    callbacks.onPaletteHotkey = [self](std::uint32_t pressTime) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->triggerCommandPalette(pressTime);
        }
    };
    callbacks.onPaletteHotkeyDown = [self] {
        if (AppCoordinator* coordinator = self()) {
            coordinator->readyCommandPalette();
        }
    };
    callbacks.onContextEnriched = [self](const SelectionContext& context) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->handleContextEnriched(context);
        }
    };
    callbacks.onSelectionWithdrawn = [self](const Uuid& id) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->handleSelectionWithdrawn(id);
        }
    };
    selectionCapture_->setCallbacks(std::move(callbacks));
}

ActionRoad::Hooks AppCoordinator::actionRoadHooks() {
    ActionRoad::Hooks hooks;
    // The road goes before the coordinator's windows and units it calls here.
    hooks.config = [this]() -> const AppConfig& { return config_; };
    hooks.log = [this](LogLevel level, LogCategory category, std::string message) {
        log(level, category, std::move(message));
    };
    hooks.showNotice = [this](std::string text) { showNotice(std::move(text)); };
    hooks.showWarningNotice = [this](std::string text) { showWarningNotice(std::move(text)); };
    hooks.noteActionRan = [this] { noteActionRan(); };
    // A palette entry still waiting would run on whatever selection came meanwhile.
    hooks.runCalledOff = [this] { paletteRoad_.cancelWaitingEntry(); };
    hooks.dismissFloatingUI = [this](bool animated) { dismissFloatingUI(animated); };
    hooks.openMainWindow = [this](MainPage page) { openMainWindow(page); };
    hooks.panelsChanged = [this] { syncPanelVisibility(); };
    hooks.desktopNotification = [this](const std::string& text) {
        if (onDesktopNotification) {
            onDesktopNotification(text);
        }
    };
    hooks.runWhenFocusBack = [this](std::function<void()> entry) {
        paletteRoad_.runWhenFocusBack(std::move(entry));
    };
    return hooks;
}

std::unique_ptr<UpdateManager> AppCoordinator::makeUpdateManager() {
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
    std::weak_ptr<AppCoordinator*> weak = alive_;
    const auto coordinator = [weak]() -> AppCoordinator* {
        const auto alive = weak.lock();
        return alive ? *alive : nullptr;
    };
    UpdateManager& updater = *updateManager_;
    updater.configProvider = [coordinator] {
        const AppCoordinator* self = coordinator();
        return self ? self->config_ : AppConfig::defaultConfig();
    };
    updater.onConfigMutate = [coordinator](const std::function<void(AppConfig&)>& edit) {
        if (AppCoordinator* self = coordinator()) {
            self->updateConfig(edit);
        }
    };
    updater.onFlushConfig = [coordinator] {
        if (AppCoordinator* self = coordinator()) {
            self->flushPendingConfigSave();
        }
    };
    updater.onLog = [coordinator](LogLevel level, std::string message) {
        if (AppCoordinator* self = coordinator()) {
            self->log(level, LogCategory::updater, std::move(message));
        }
    };
    updater.onNotice = [coordinator](std::string text) {
        if (AppCoordinator* self = coordinator()) {
            self->showNotice(std::move(text));
        }
    };
}

AppCoordinator::~AppCoordinator() {
    *alive_ = nullptr;
    disconnect(updateManager_.get(), nullptr, this, nullptr);
    if (services_.capabilities != nullptr) {
        services_.capabilities->setChangeObserver(nullptr);
    }
    // Its late reports find it gone; nothing it runs outlives the coordinator's callbacks.
    updateManager_->stop();
    settings_.cancelPendingSave();
    capsule_.cancelRun();
}

// MARK: - Settings

void AppCoordinator::start() {
    started_ = true;
    quietRelease_.start();
    // The trust is asked for without waiting: the start line says it when the system answered at
    // once, a line of its own follows when the answer comes later.
    struct TrustLine {
        bool answered = false;
        bool startLogged = false;
    };
    const auto trustLine = std::make_shared<TrustLine>();
    if (permissionManager_) {
        permissionManager_->refresh([self = weakSelf(), trustLine] {
            trustLine->answered = true;
            AppCoordinator* coordinator = self();
            if (coordinator && trustLine->startLogged) {
                coordinator->log(LogLevel::info, LogCategory::lifecycle,
                                 "Accessibility (AT-SPI): " + coordinator->accessibilityStateText());
            }
        });
        if (!permissionManager_->accessibilityTrusted()) {
            permissionManager_->startPollingIfNeeded();
        }
    }
    if (selectionCapture_) {
        selectionCapture_->start();
    }
    refreshEngineActive();
    syncHotkeyRegistration();
    // The services behind two actions are asked once now, off the main thread, so that the first
    // capsule and every page already say the same about them.
    if (services_.capabilities != nullptr) {
        services_.capabilities->supports(Capability::reminders);
    }
    checkDictionaryService();
    refreshUptimeText();
    updateUptimeTimer();
    watchKeyFile();
    if (keychain_) {
        // A key stored before keys had an address belongs to the one configured at this start.
        std::map<KeyAccount, std::string> origins;
        for (const KeyAccount account : allCases<KeyAccount>()) {
            if (const auto origin = configuredKeyOrigin(config_, account)) {
                origins[account] = *origin;
            }
        }
        keychain_->adoptAddresses(origins);
    }
    startWarmupsDue_ = true;
    startWarmupsAwaitKeys_ = keychain_ != nullptr;
    startWarmupsAwaitPress_ = true;
    if (keychain_) {
        // The keys are read off the main thread first: which endpoint to warm up depends on them.
        keychain_->refresh([self = weakSelf()] {
            if (AppCoordinator* coordinator = self(); coordinator && coordinator->started_) {
                coordinator->startWarmupsAwaitKeys_ = false;
                coordinator->warmupStartConnectionsWhenDue();
            }
        });
    }
    trustLine->startLogged = true;
    log(LogLevel::info, LogCategory::lifecycle,
        "Glimmet " + appVersionString() + " started (accessibility: " +
            (trustLine->answered || !permissionManager_ ? accessibilityStateText() : std::string("asking")) +
            ")");
    if (startupWarning_) {
        log(LogLevel::warning, LogCategory::lifecycle, startupWarningLog_.value_or(""));
        showWarningNotice(*startupWarning_, startupWarningDuration);
    } else if (const auto taken = takenHotkeysNotice()) {
        // Said once; every surface that shows the hotkey keeps saying it.
        showWarningNotice(*taken);
    }
    updateManager_->reportLastInstallResult();
    updateManager_->scheduleDeferredAutomaticCheck();
    capsuleAheadDue_ = false;
    fontsResolved_ = !services_.resolveFonts;
    if (services_.resolveFonts) {
        services_.resolveFonts([self = weakSelf()] {
            if (AppCoordinator* coordinator = self()) {
                coordinator->fontsResolved_ = true;
                coordinator->drawCapsuleAheadWhenReady();
            }
        });
    }
    capsuleAheadCall_ = services_.scheduler->schedule(capsuleAheadDelay, [self = weakSelf()] {
        if (AppCoordinator* coordinator = self()) {
            coordinator->capsuleAheadDue_ = true;
            coordinator->drawCapsuleAheadWhenReady();
        }
    });
    quietRelease_.scheduleStartupRelease();
}

std::string AppCoordinator::accessibilityStateText() const {
    if (!permissionManager_) {
        return "not granted";
    }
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
    started_ = false;
    if (services_.keys) {
        services_.keys->setUnreadableFileHandler({});
    }
    uptimeTimer_.reset();
    capsuleAheadCall_.reset();
    capsuleAheadDue_ = false;
    palettePrewarmCall_.reset();
    quietRelease_.stop();
    // Quitting during a timed pause leaves the mode paused in the settings.
    cancelTimedPause();
    cancelCurrentExecution();
    updateManager_->stop();
    notices_.stopTimer();
    flushPendingConfigSave();
    if (floatingPanel_) {
        floatingPanel_->dismiss(false);
    }
    if (resultBubble_) {
        resultBubble_->dismiss(false);
    }
    dismissCommandPalette(false);
    if (resultBubble_) {
        resultBubble_->invalidate();
    }
    if (selectionCapture_) {
        selectionCapture_->stop();
    }
    if (permissionManager_) {
        permissionManager_->stopPolling();
    }
    capsule_.forget();
    if (engineActive_) {
        engineActive_ = false;
        emit engineActiveChanged();
    }
    syncHotkeyRegistration();
    diagnosticLog_.markStale();
}

bool AppCoordinator::hotkeyTaken() const {
    return selectionCapture_ && selectionCapture_->hotkeyRefused();
}

bool AppCoordinator::paletteHotkeyTaken() const {
    return selectionCapture_ && selectionCapture_->paletteHotkeyRefused();
}

void AppCoordinator::syncHotkeyRegistration() {
    if (hotkeyTaken() != hotkeyTaken_ || paletteHotkeyTaken() != paletteHotkeyTaken_) {
        hotkeyTaken_ = hotkeyTaken();
        paletteHotkeyTaken_ = paletteHotkeyTaken();
        emit hotkeyRegistrationChanged();
    }
}

void AppCoordinator::whenAccessibilityKnown(std::function<void(bool trusted)> answer) {
    if (!permissionManager_) {
        answer(false);
        return;
    }
    permissionManager_->whenTrustKnown(std::move(answer));
}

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
    const std::string keys =
        labels.size() == 1 ? labels[0] : labels[0] + (isChineseUI() ? "、" : ", ") + labels[1];
    return isChineseUI() ? "快捷键 " + keys + " 已被其他程序占用，请在设置中录制新的快捷键。"
                         : keys + (labels.size() == 1 ? " is" : " are") +
                               " taken by another program. Record another hotkey in Settings.";
}

void AppCoordinator::refreshEngineActive() {
    const bool trusted = permissionManager_ && permissionManager_->accessibilityTrusted();
    const bool active = config_.triggerMode != TriggerMode::paused &&
                        (trusted || config_.triggerMode == TriggerMode::hotkeyOnly);
    if (active != engineActive_) {
        engineActive_ = active;
        emit engineActiveChanged();
        // Accessibility may answer after the start's turn came.
        drawCapsuleAheadWhenReady();
    }
}

// MARK: - Floating panels

bool AppCoordinator::isBubbleShowing() const {
    return resultBubble_ && resultBubble_->isShowing();
}

bool AppCoordinator::isAnyFloatingPanelVisible() const {
    return (floatingPanel_ && floatingPanel_->isVisible()) || isBubbleShowing() || isCommandPaletteVisible();
}

bool AppCoordinator::isPointInsideFloatingPanel(double x, double y) const {
    const auto inside = [x, y](const SelectionRect& frame) {
        return x >= frame.x && x <= frame.x + frame.width && y >= frame.y && y <= frame.y + frame.height;
    };
    if (floatingPanel_ && floatingPanel_->isVisible() && inside(floatingPanel_->panelFrame())) {
        return true;
    }
    if (isBubbleShowing() && (inside(resultBubble_->frame()) || resultBubble_->ownedWindowContains(x, y))) {
        return true;
    }
    return paletteRoad_.palette() && paletteRoad_.palette()->contains(PalettePoint{x, y});
}

void AppCoordinator::syncPanelVisibility() {
    const bool visible = isAnyFloatingPanelVisible();
    if (selectionCapture_) {
        selectionCapture_->setFloatingPanelVisible(visible);
    }
    quietRelease_.noteFloatingWindows(visible);
}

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
        handOff = capsule_.setAsideHandOff();
    }
    dismissFloatingUI(true);
    if (handOff) {
        capsule_.resumeRun(std::move(handOff));
    }
}

void AppCoordinator::dismissFloatingUI(bool animated) {
    if (!isExecuting() && !capsule_.plan() && !isAnyFloatingPanelVisible()) {
        return;
    }
    cancelCurrentExecution();
    capsule_.forgetPlan();
    if (floatingPanel_) {
        floatingPanel_->dismiss(animated);
    }
    if (resultBubble_) {
        resultBubble_->dismiss(animated);
    }
    dismissCommandPalette(false);
    syncPanelVisibility();
}

// MARK: - Windows and pages

void AppCoordinator::setMainWindowVisible(bool visible) {
    if (visible == mainWindowVisible_) {
        return;
    }
    mainWindowVisible_ = visible;
    emit mainWindowVisibilityChanged();
    if (visible) {
        quietRelease_.mainWindowShown();
        publishLiveMetrics();
        switch (selectedPage()) {
            case MainPage::overview:
                refreshUptimeText();
                break;
            case MainPage::logs:
                refreshLogs();
                break;
            case MainPage::rules:
                publishFrontmostApp();
                break;
            default:
                break;
        }
    }
    updateUptimeTimer();
}

void AppCoordinator::setPopoverVisible(bool visible) {
    if (visible == popoverVisible_) {
        return;
    }
    popoverVisible_ = visible;
    if (visible) {
        publishLiveMetrics();
        publishFrontmostApp();
        refreshUptimeText();
    }
    updateUptimeTimer();
}

void AppCoordinator::publishLiveMetrics() {
    if (!(metrics_ == runtimeMetrics_)) {
        metrics_ = runtimeMetrics_;
        emit metricsChanged();
    }
}

void AppCoordinator::publishFrontmostApp() {
    if (frontmost_.publish()) {
        emit frontmostAppChanged();
    }
}

void AppCoordinator::setSelectedPage(MainPage page) {
    if (page != selectedPage()) {
        mainWindowModel_.setSelectedPage(page);
        emit selectedPageChanged();
    }
    selectedPageDidChange();
}

void AppCoordinator::selectedPageDidChange() {
    switch (selectedPage()) {
        case MainPage::logs:
            refreshLogs();
            break;
        case MainPage::rules:
            publishFrontmostApp();
            break;
        case MainPage::overview:
            if (mainWindowVisible_) {
                refreshUptimeText();
            }
            break;
        default:
            break;
    }
    updateUptimeTimer();
}

void AppCoordinator::openMainWindow(std::optional<MainPage> page) {
    if (page) {
        setSelectedPage(*page);
    }
    if (onRequestShowMainWindow) {
        onRequestShowMainWindow();
    }
}

void AppCoordinator::updateUptimeTimer() {
    if (!(started_ && mainWindowVisible_ && selectedPage() == MainPage::overview)) {
        uptimeTimer_.reset();
        return;
    }
    if (uptimeTimer_ && uptimeTimer_->isPending()) {
        return;
    }
    refreshUptimeText();
    std::weak_ptr<AppCoordinator*> weak = alive_;
    // Re-armed after each tick: the scheduler's calls are one-shot.
    uptimeTimer_ = services_.scheduler->schedule(uptimeInterval, [weak] {
        if (const auto alive = weak.lock(); alive && *alive) {
            AppCoordinator& self = **alive;
            self.uptimeTimer_.reset();
            self.updateUptimeTimer();
        }
    });
}

void AppCoordinator::refreshUptimeText() {
    uptimeClock_.update(runtimeMetrics_.formattedUptime(services_.scheduler->now()));
}

// MARK: - Commands of the tray, the menu and the URL scheme

void AppCoordinator::triggerManualPopup() {
    if (!selectionCapture_) {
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

}  // namespace glimmet
