#include "app/capture/SelectionCoordinator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/capture/CaptureClock.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/capture/SyntheticKeyRule.h"
#include "core/actions/AppRulePolicy.h"
#include "core/support/Utf8.h"
#include "core/text/PointerLineBox.h"

namespace glimmet {

using Level = MemoryLogRing::LogLevel;
using Category = MemoryLogRing::LogCategory;

namespace {

// Where a pointer gesture ended, top-left origin.
std::optional<ScreenPoint> gestureEnd(const TriggerEvent* trigger) {
    if (trigger == nullptr) {
        return std::nullopt;
    }
    return std::visit(
        [](const auto& gesture) -> std::optional<ScreenPoint> {
            using T = std::decay_t<decltype(gesture)>;
            if constexpr (std::is_same_v<T, TriggerEvent::DragSelection>) {
                return gesture.end;
            } else if constexpr (std::is_same_v<T, TriggerEvent::MultiClick> ||
                                 std::is_same_v<T, TriggerEvent::ShiftClickSelection>) {
                return gesture.point;
            } else {
                return std::nullopt;
            }
        },
        trigger->value);
}

AtSpiPoint toAX(ScreenPoint point) {
    return AtSpiPoint{point.x, point.y};
}

}  // namespace

SelectionCoordinator::SelectionCoordinator(Services services, std::function<AppConfig()> configProvider,
                                           MemoryLogRing& logRing)
    : services_(std::move(services)),
      configProvider_(std::move(configProvider)),
      logRing_(logRing),
      clipboardReads_(services_.clipboard, services_.primary, services_.pasteboardReader,
                      services_.primaryReader),
      offBus_(services_.environment, services_.captureQueue, services_.scheduler),
      busRead_({services_.environment, services_.scheduler, services_.captureQueue, logRing,
                services_.homeDirectory},
               busReadSteps()),
      claimWatch_(services_.primary, services_.environment, services_.scheduler, primaryClaimWait,
                  claimWatchSteps()),
      delivery_({services_.scheduler, services_.captureQueue, services_.enrichmentQueue,
                 services_.environment, services_.dictionary, services_.spellChecker, services_.workspace,
                 logRing, services_.homeDirectory},
                deliverySteps()),
      ahead_(
          {services_.primary, services_.environment, services_.scheduler, logRing, services_.homeDirectory},
          aheadSteps()),
      fallbacks_({services_.clipboard, services_.primary, services_.environment, services_.eventMonitor,
                  services_.snapshotter, services_.scheduler, logRing, services_.clipboardManagers},
                 fallbackSteps()),
      pasteOnly_(services_.scheduler, pasteOnlySteps()),
      checks_(services_.scheduler, checksSteps()),
      primaryElsewhere_(services_.environment, services_.workspace, services_.primary, services_.scheduler,
                        primaryElsewhereSteps()),
      triggers_(services_.eventMonitor, services_.hotkeyManager, logRing, triggerSteps()) {}

SelectionCoordinator::~SelectionCoordinator() {
    cancelActiveCapture();
    if (observingWorkspace_) {
        services_.workspace.observeActivation({});
    }
}

void SelectionCoordinator::setPanelVisibleProvider(std::function<bool()> provider) {
    services_.eventMonitor.isPanelVisibleProvider = std::move(provider);
}

void SelectionCoordinator::setPointInsidePanelProvider(std::function<bool(ScreenPoint)> provider) {
    services_.eventMonitor.isPointInsidePanelProvider = std::move(provider);
}

std::uint64_t SelectionCoordinator::nowNs() const {
    return uptimeNs(services_.scheduler);
}

void SelectionCoordinator::log(Level level, Category category, std::string message) {
    logRing_.append(level, category, std::move(message));
}

bool SelectionCoordinator::isOwnApplication(const std::optional<std::string>& bundleID) const {
    if (!bundleID || bundleID->empty()) {
        return false;
    }
    return utf8::asciiLowercased(*bundleID) == AppRulePolicy::selfBundleIdentifier;
}

void SelectionCoordinator::triggerManualCapture() {
    beginCapture(Manual{});
}

void SelectionCoordinator::triggerPaletteCapture() {
    auto front = services_.workspace.frontmostApplication();
    if (front && front->pid == services_.workspace.selfPID()) {
        front.reset();
    }
    beginCapture(Palette{front});
}

void SelectionCoordinator::start() {
    const bool wasStarted = triggers_.isStarted();
    if (!observingWorkspace_) {
        observingWorkspace_ = true;
        std::weak_ptr<int> alive = alive_;
        services_.workspace.observeActivation([this, alive](std::optional<RunningApplication> app) {
            if (!alive.expired()) {
                handleActivation(app);
            }
        });
    }
    triggers_.start(configProvider_());
    if (wasStarted) {
        return;
    }
    log(Level::info, Category::lifecycle, "Selection coordinator started");
    if (const auto front = services_.workspace.frontmostApplication();
        front && !isOwnApplication(front->bundleID)) {
        if (front->pid != services_.workspace.selfPID()) {
            prepareApplication(*front);
        }
        if (onFrontmostAppChanged) {
            onFrontmostAppChanged(front->bundleID, front->localizedName);
        }
    }
}

void SelectionCoordinator::stop() {
    cancelActiveCapture();
    triggers_.stop();
    if (observingWorkspace_) {
        services_.workspace.observeActivation({});
        observingWorkspace_ = false;
    }
    log(Level::info, Category::lifecycle, "Selection coordinator stopped");
}

void SelectionCoordinator::applyConfig(const AppConfig& config) {
    triggers_.applyConfig(config);
}

void SelectionCoordinator::setFloatingPanelVisible(bool visible) {
    // The application of the last selection shown is kept while nothing shows: a palette entry
    // closes the palette, then opens its bubble for the same selection as that application gets
    // the focus back. The next capture names its own.
    triggers_.setPanelVisible(visible);
}

void SelectionCoordinator::cancelActiveCapture() {
    ++captureGeneration_;
    // A held run's next step holds the run itself: dropped here, or the two keep each other.
    if (const auto held = heldRun_.lock()) {
        held->afterHold = {};
    }
    if (activeCapture_) {
        activeCapture_->cancel();
        activeCapture_.reset();
    }
    activeCaptureIsMouse_ = false;
    claimWatch_.stop();
    delivery_.cancelEnrichment();
}

void SelectionCoordinator::handleActivation(const std::optional<RunningApplication>& app) {
    const std::optional<std::int32_t> pid = app ? std::optional(app->pid) : std::nullopt;
    if (pid) {
        latestActivatedApp_ = std::pair(*pid, nowNs());
    }
    // Neither this program taking the focus (its window opening, the command palette among them)
    // nor the moment without an active window that X11 passes through between two windows is a
    // switch to another application: they must neither drop a capture under way, the palette's
    // included, nor close the palette as it opens.
    const bool anotherApplication = pid && *pid != services_.workspace.selfPID();
    if (anotherApplication && !(activeCapture_ && activeCaptureIsMouse_)) {
        cancelActiveCapture();
    }
    auto& provider = services_.eventMonitor.isPanelVisibleProvider;
    if (anotherApplication && provider && provider() &&
        (!activePresentedPID_ || *pid != *activePresentedPID_)) {
        activePresentedPID_.reset();
        services_.eventMonitor.setPanelVisible(false);
        if (onAnotherApplicationInFront) {
            onAnotherApplicationInFront();
        } else if (onDismissRequested) {
            onDismissRequested(DismissReason::outsideClick);
        }
    }
    if (anotherApplication) {
        prepareApplication(*app);
    }
    const auto bundleID = app ? app->bundleID : std::nullopt;
    if (!isOwnApplication(bundleID) && onFrontmostAppChanged) {
        onFrontmostAppChanged(bundleID, app ? app->localizedName : std::nullopt);
    }
}

void SelectionCoordinator::prepareApplication(const RunningApplication& app) {
    if (!AppCompatMatrix::shouldEnableManualAccessibility(app.bundleID) ||
        AppRulePolicy::isProtectedApp(app.bundleID)) {
        return;
    }
    // Asked again on each activation until it took: a program that had not reached the
    // accessibility bus when its window first came up is asked when it next comes to the front.
    auto& environment = services_.environment;
    services_.captureQueue.async([&environment, pid = app.pid] { environment.prepareApplication(pid); });
}

SelectionRect SelectionCoordinator::dragAnchor(ScreenPoint start, ScreenPoint end, double screenHeight) {
    return PointerLineBox::spanning(std::min(start.x, end.x), std::max(std::abs(end.x - start.x), 2.0),
                                    screenHeight - start.y, screenHeight - end.y);
}

SelectionRect SelectionCoordinator::clickAnchor(ScreenPoint point, double screenHeight) {
    return PointerLineBox::around(point.x, screenHeight - point.y);
}

std::optional<RunningApplication> SelectionCoordinator::manualTarget() {
    if (auto front = services_.workspace.frontmostApplication()) {
        return front;
    }
    const auto owner = services_.environment.primaryOwnerPID();
    if (!owner || *owner == services_.workspace.selfPID()) {
        return std::nullopt;
    }
    return services_.workspace.runningApplication(*owner);
}

std::optional<SelectionCoordinator::Preflight> SelectionCoordinator::makePreflight(
    const CaptureSource& source, std::uint64_t generation, std::uint64_t startNs) {
    Preflight preflight;
    preflight.startNs = startNs;
    preflight.generation = generation;
    preflight.config = configProvider_();
    const auto* trigger = std::get_if<TriggerEvent>(&source);
    if (trigger &&
        (preflight.config.triggerMode != TriggerMode::auto_ || !preflight.config.autoPopupEnabled)) {
        return std::nullopt;
    }
    preflight.isManual = trigger == nullptr;
    if (trigger && services_.eventMonitor.lastTriggerInput().seenAt.time_since_epoch().count() != 0) {
        preflight.triggerInput = services_.eventMonitor.lastTriggerInput();
    }
    preflight.isPalette = std::holds_alternative<Palette>(source);
    if (const auto front = trigger ? services_.workspace.frontmostApplication() : manualTarget()) {
        preflight.targetPID = front->pid;
        preflight.bundleID = front->bundleID;
        preflight.appName = front->localizedName;
    }
    if (AppRulePolicy::isProtectedApp(preflight.bundleID)) {
        preflight.protectedIdentity = preflight.bundleID;
    } else {
        preflight.pointedIdentity = services_.environment.pointerWindowIdentity(gestureEnd(trigger));
        if (preflight.pointedIdentity && AppRulePolicy::isProtectedApp(*preflight.pointedIdentity)) {
            preflight.protectedIdentity = preflight.pointedIdentity;
        }
    }
    preflight.isTerminal = SyntheticKeyRule::kindOf({.identity = preflight.bundleID,
                                                     .terminalEntry = services_.environment.hasTerminalEntry(
                                                         preflight.bundleID)}) == ProgramKind::terminal;
    preflight.profile = AppCompatMatrix::profile(preflight.bundleID);
    if (preflight.isTerminal) {
        preflight.profile = AppCompatMatrix::terminalProfile(preflight.profile);
    }
    const double height = services_.screenHeight.height();
    preflight.primaryScreenHeight = height;

    const bool isKeyboard =
        trigger && std::holds_alternative<TriggerEvent::KeyboardSelection>(trigger->value);
    if (trigger && !isKeyboard) {
        std::visit(
            [&](const auto& gesture) {
                using T = std::decay_t<decltype(gesture)>;
                if constexpr (std::is_same_v<T, TriggerEvent::DragSelection>) {
                    preflight.mousePointAX = toAX(gesture.start);
                    preflight.secondaryMousePointAX = toAX(gesture.end);
                    preflight.fallbackAnchorRect = dragAnchor(gesture.start, gesture.end, height);
                    preflight.mouseDownChangeCounts = gesture.mouseDownChangeCounts;
                    // Where the drag began matters to a program served without the bus, and to
                    // one whose PRIMARY may show ahead of it.
                    const bool readAhead =
                        preflight.targetPID && busRead_.knowsToolkits(*preflight.targetPID);
                    if ((offBus_.contains(preflight.pointedIdentity) || readAhead) &&
                        !preflight.protectedIdentity) {
                        preflight.dragStartIdentity =
                            services_.environment.pointerWindowIdentity(gesture.start);
                    }
                } else if constexpr (std::is_same_v<T, TriggerEvent::MultiClick>) {
                    preflight.mousePointAX = toAX(gesture.point);
                    preflight.fallbackAnchorRect = clickAnchor(gesture.point, height);
                    preflight.allowsEmptyEditablePaste = gesture.clickCount == 2;
                    preflight.mouseDownChangeCounts = gesture.mouseDownChangeCounts;
                } else if constexpr (std::is_same_v<T, TriggerEvent::ShiftClickSelection>) {
                    preflight.mousePointAX = toAX(gesture.point);
                    preflight.fallbackAnchorRect = clickAnchor(gesture.point, height);
                    preflight.mouseDownChangeCounts = gesture.mouseDownChangeCounts;
                }
            },
            trigger->value);
        preflight.ownWindows = services_.environment.ownWindows();
        preflight.ownWindows.hasKeyWindow = false;
        return preflight;
    }
    if (services_.environment.ownWindows().hasKeyWindow) {
        return std::nullopt;
    }
    const auto mouse = services_.environment.mouseLocation();
    preflight.fallbackAnchorRect = PointerLineBox::around(mouse.x, mouse.y);
    preflight.allowsEmptyEditablePaste = preflight.isManual;
    preflight.isKeyboardSelection = isKeyboard;
    return preflight;
}

void SelectionCoordinator::beginCapture(CaptureSource source, bool held) {
    const auto startNs = nowNs();
    cancelActiveCapture();
    const auto generation = captureGeneration_;
    const auto* palette = std::get_if<Palette>(&source);
    auto preflight = makePreflight(source, generation, startNs);
    if (!preflight) {
        if (palette && onPaletteSelectionCaptured) {
            onPaletteSelectionCaptured(std::nullopt, palette->previousApp);
        }
        return;
    }
    if (preflight->protectedIdentity) {
        // Neither the accessibility bus nor a clipboard is asked: not even PRIMARY may be read.
        log(Level::debug, Category::rules,
            std::string(preflight->isManual ? "Manual trigger silenced in protected app"
                                            : "Auto trigger silenced in protected app") +
                " (" + *preflight->protectedIdentity + ")");
        if (palette && onPaletteSelectionCaptured) {
            onPaletteSelectionCaptured(std::nullopt, palette->previousApp);
        }
        return;
    }
    activeCaptureIsMouse_ = preflight->mousePointAX.has_value();
    auto run = std::make_shared<Run>();
    run->preflight = std::move(*preflight);
    if (palette) {
        run->palettePreviousApp = palette->previousApp;
    }
    if (const auto* trigger = std::get_if<TriggerEvent>(&source); held && trigger) {
        run->heldFor = *trigger;
    } else {
        run->firedNs = startNs;
    }
    heldRun_ = run;
    activeCapture_ = run->token;
    runStage1(run);
}

void SelectionCoordinator::runStage1(const std::shared_ptr<Run>& run) {
    const auto& preflight = run->preflight;
    run->showsAhead = ahead_.mayShowAhead(*run);
    // The accessibility read goes first: what the clipboards need below asks the X server, which
    // is busiest right after the release, and the read need not wait for those answers. A program
    // the bus does not know has nothing to read there: its PRIMARY alone is waited for. One whose
    // PRIMARY is shown ahead of the bus but must not be asked for it while it answers the bus (see
    // CaptureClaimWatch::readBeside) is read on the bus once PRIMARY is in.
    if (auto offBus = offBus_.read(preflight)) {
        run->stage1 = std::move(*offBus);
        run->stage1Done = true;
        offBus_.checkAside(*run->stage1.result.pid, run->stage1.result.bundleID.value_or(""));
    } else if (!run->showsAhead || !busRead_.masksHiddenFields(*preflight.targetPID)) {
        busRead_.read(run);
    }

    // The clipboards are read beside the accessibility read, where they may be wanted: CLIPBOARD
    // when it changed since the mouse went down or whether it holds text is not known, PRIMARY
    // when the gesture's program took it or, for a hotkey, when the program in front holds it
    // (one that is not on the accessibility bus has no other source). PRIMARY goes first: an
    // editable text's capture waits for its read. Each count asks the X server (a round trip,
    // behind its work for the program just selected in), so each is asked once.
    claimWatch_.readBeside(run);
    clipboardReads_.readClipboardBeside(run);
    if (run->stage1Done) {
        busRead_.proceed(run);
    }
}

bool SelectionCoordinator::releaseHeldCapture(const TriggerEvent& event) {
    const auto run = heldRun_.lock();
    if (!run || !run->heldFor || *run->heldFor != event || isStale(*run)) {
        return false;
    }
    run->heldFor.reset();
    if (run->finished) {
        return true;  // it found nothing to show, and said so once
    }
    run->firedNs = nowNs();
    // Its input is the release that scheduled the trigger.
    if (const auto& input = services_.eventMonitor.lastTriggerInput();
        input.seenAt.time_since_epoch().count() != 0) {
        run->preflight.triggerInput = input;
    }
    if (auto step = std::exchange(run->afterHold, {})) {
        step();
    }
    return true;
}

void SelectionCoordinator::whenFired(const std::shared_ptr<Run>& run, std::function<void()> step) {
    if (run->heldFor) {
        run->afterHold = std::move(step);
    } else {
        step();
    }
}

bool SelectionCoordinator::isStale(const Run& run) const {
    return run.token.isCancelled() || run.preflight.generation != captureGeneration_;
}

void SelectionCoordinator::silence(const std::shared_ptr<Run>& run,
                                   std::optional<std::pair<Category, std::string>> line) {
    if (line) {
        log(Level::debug, line->first, std::move(line->second));
    }
    ahead_.withdrawShownAhead(*run);
    if (run->preflight.isPalette && onPaletteSelectionCaptured) {
        onPaletteSelectionCaptured(std::nullopt, run->previousApp);
    }
    finish(run);
}

void SelectionCoordinator::finish(const std::shared_ptr<Run>& run) {
    run->finished = true;
    if (run->preflight.generation == captureGeneration_) {
        activeCapture_.reset();
        activeCaptureIsMouse_ = false;
    }
}

// The wiring of the units: what each asks of the others and of the capture's life cycle.

CaptureTriggers::Steps SelectionCoordinator::triggerSteps() {
    return {
        .fired =
            [this](const TriggerEvent& event) {
                if (!releaseHeldCapture(event)) {
                    beginCapture(event);
                }
            },
        .scheduled = [this](const TriggerEvent& event) { beginCapture(event, true); },
        .cancelled =
            [this] {
                if (const auto run = heldRun_.lock(); run && run->heldFor && !isStale(*run)) {
                    cancelActiveCapture();
                }
            },
        .dismiss =
            [this](DismissReason reason) {
                cancelActiveCapture();
                if (onDismissRequested) {
                    onDismissRequested(reason);
                }
            },
        .pointerPressed =
            [this] {
                if (onGestureBegan) {
                    onGestureBegan();
                }
            },
        .leftReleased = [this](const EventMonitor::PlainClick& release,
                               bool plain) { primaryElsewhere_.noteRelease(release, plain); },
        .hotkey = [this] { beginCapture(Manual{}); },
        .paletteHotkey =
            [this](std::uint32_t pressTime) {
                // The owner toggles: the hotkey closes an open palette like the menu command does.
                if (onPaletteHotkey) {
                    onPaletteHotkey(pressTime);
                } else {
                    triggerPaletteCapture();
                }
            },
        .watchReleases = [this](bool watch) { primaryElsewhere_.watchReleases(watch); },
    };
}

CaptureAhead::Steps SelectionCoordinator::aheadSteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .whenFired = [this](const std::shared_ptr<Run>& run,
                            std::function<void()> step) { whenFired(run, std::move(step)); },
        .keepsHiddenTextOut =
            [this](std::int32_t pid, const std::optional<std::string>& identity) {
                return busRead_.keepsHiddenTextOutOfPrimary(pid, identity);
            },
        .present =
            [this](std::optional<std::int32_t> pid, const SelectionContext& context) {
                activePresentedPID_ = pid;
                if (onSelectionCaptured) {
                    onSelectionCaptured(context);
                }
            },
        .enriched =
            [this](std::optional<std::int32_t> pid, const SelectionContext& context) {
                activePresentedPID_ = pid;
                if (onContextEnriched) {
                    onContextEnriched(context);
                }
            },
        .withdrawn =
            [this](const Uuid& id) {
                if (onSelectionWithdrawn) {
                    onSelectionWithdrawn(id);
                }
            },
        .logGestureTimings =
            [this](const Run& run, std::uint64_t deliveredNs) {
                delivery_.logGestureTimings(run, deliveredNs);
            },
    };
}

CaptureBusRead::Steps SelectionCoordinator::busReadSteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .withPrimary =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                clipboardReads_.withText(run, Which::primary, std::move(then));
            },
        .noteOffBus = [this](const SelectionCaptureStage1& stage1) { offBus_.note(stage1); },
        .endClaimWatch = [this](Run& run) { claimWatch_.end(run); },
        .after = [this](std::chrono::milliseconds pause,
                        std::function<void()> step) { claimWatch_.after(pause, std::move(step)); },
        .silence =
            [this](const std::shared_ptr<Run>& run, std::string line) {
                silence(run, std::pair(Category::accessibility, std::move(line)));
            },
        .complete = [this](const std::shared_ptr<Run>& run) { checks_.completeCapture(run); },
    };
}

CaptureChecks::Steps SelectionCoordinator::checksSteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .withPrimary =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                clipboardReads_.withText(run, Which::primary, std::move(then));
            },
        .silence =
            [this](const std::shared_ptr<Run>& run, std::optional<std::pair<Category, std::string>> line) {
                silence(run, std::move(line));
            },
        .judgeKeys = [this](Run& run) { fallbacks_.judgeKeys(run); },
        .dropOverLimit = [this](const std::shared_ptr<Run>& run,
                                ClipboardReadLimit limit) { fallbacks_.dropOverLimit(run, limit); },
        .fallBack = [this](const std::shared_ptr<Run>& run) { fallbacks_.fallBackToPrimary(run); },
        .afterFallbacks = [this](const std::shared_ptr<Run>& run) { pasteOnly_.afterFallbacks(run); },
        .takePrimaryElsewhere =
            [this](const std::shared_ptr<Run>& run, std::function<void()> otherwise) {
                primaryElsewhere_.take(run, std::move(otherwise));
            },
        .latestActivation = [this] { return latestActivatedApp_; },
    };
}

PrimaryElsewhere::Steps SelectionCoordinator::primaryElsewhereSteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .withPrimary =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                clipboardReads_.withText(run, Which::primary, std::move(then));
            },
        .dropOverLimit = [this](const std::shared_ptr<Run>& run,
                                ClipboardReadLimit limit) { fallbacks_.dropOverLimit(run, limit); },
        .afterFallbacks = [this](const std::shared_ptr<Run>& run) { pasteOnly_.afterFallbacks(run); },
        .primaryChangedAt = [this] { return claimWatch_.changedAt(); },
        .keepsHiddenTextOut =
            [this](std::int32_t pid, const std::optional<std::string>& identity) {
                return busRead_.keepsHiddenTextOutOfPrimary(pid, identity) ||
                       (identity && offBus_.serves(*identity, pid));
            },
        .busShownSelection = [this](std::int32_t pid) { return busRead_.shownSelection(pid); },
    };
}

CaptureClaimWatch::Steps SelectionCoordinator::claimWatchSteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .withPrimary =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                clipboardReads_.withText(run, Which::primary, std::move(then));
            },
        .readPrimary = [this](const std::shared_ptr<Run>& run) { clipboardReads_.read(run, Which::primary); },
        .showAhead = [this](const std::shared_ptr<Run>& run) { ahead_.showAhead(run); },
        .readBus = [this](const std::shared_ptr<Run>& run) { busRead_.read(run); },
        .proceed = [this](const std::shared_ptr<Run>& run) { busRead_.proceed(run); },
        .masksHiddenFields = [this](std::int32_t pid) { return busRead_.masksHiddenFields(pid); },
    };
}

CaptureDelivery::Steps SelectionCoordinator::deliverySteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .whenFired = [this](const std::shared_ptr<Run>& run,
                            std::function<void()> step) { whenFired(run, std::move(step)); },
        .withClipboard =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                clipboardReads_.withText(run, Which::clipboard, std::move(then));
            },
        .joinShownAhead = [this](const std::shared_ptr<Run>& run,
                                 SelectionContext& context) { return ahead_.joinShownAhead(run, context); },
        .present =
            [this](const Run& run, const SelectionContext& context) {
                activePresentedPID_ = run.pid;
                if (run.preflight.isPalette) {
                    if (onPaletteSelectionCaptured) {
                        onPaletteSelectionCaptured(context, run.previousApp);
                    }
                } else if (onSelectionCaptured) {
                    onSelectionCaptured(context);
                }
            },
        .enriched =
            [this](const SelectionContext& context) {
                if (onContextEnriched) {
                    onContextEnriched(context);
                }
            },
        .finish = [this](const std::shared_ptr<Run>& run) { finish(run); },
        .generation = [this] { return captureGeneration_; },
    };
}

CapturePasteOnly::Steps SelectionCoordinator::pasteOnlySteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .withClipboard =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                clipboardReads_.withText(run, Which::clipboard, std::move(then));
            },
        .silence =
            [this](const std::shared_ptr<Run>& run, std::optional<std::pair<Category, std::string>> line) {
                silence(run, std::move(line));
            },
        .deliver = [this](const std::shared_ptr<Run>& run) { delivery_.analyzeAndDeliver(run); },
    };
}

CaptureFallbacks::Steps SelectionCoordinator::fallbackSteps() {
    return {
        .isStale = [this](const Run& run) { return isStale(run); },
        .withPrimary =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                clipboardReads_.withText(run, Which::primary, std::move(then));
            },
        .withClipboard =
            [this](const std::shared_ptr<Run>& run, std::function<void()> then) {
                clipboardReads_.withText(run, Which::clipboard, std::move(then));
            },
        .whenFired = [this](const std::shared_ptr<Run>& run,
                            std::function<void()> step) { whenFired(run, std::move(step)); },
        .afterFallbacks = [this](const std::shared_ptr<Run>& run) { pasteOnly_.afterFallbacks(run); },
        .silence = [this](const std::shared_ptr<Run>& run) { silence(run, std::nullopt); },
        .primaryChangedAt = [this] { return claimWatch_.changedAt(); },
        .notice =
            [this](std::string_view key) {
                if (onNotice) {
                    onNotice(key);
                }
            },
        .restoreRecorded =
            [this](bool restored) {
                if (onClipboardRestoreRecorded) {
                    onClipboardRestoreRecorded(restored);
                }
            },
    };
}

}  // namespace glimmet
