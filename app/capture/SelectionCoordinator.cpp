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
                        primaryElsewhereSteps()) {
    std::weak_ptr<int> alive = alive_;
    services_.eventMonitor.onLeftReleased = [this, alive](const EventMonitor::PlainClick& release,
                                                          bool plain) {
        if (!alive.expired()) {
            primaryElsewhere_.noteRelease(release, plain);
        }
    };
    services_.eventMonitor.onTrigger = [this, alive](const TriggerEvent& event) {
        if (!alive.expired() && !releaseHeldCapture(event)) {
            beginCapture(event);
        }
    };
    // A double click's capture need not wait for the third click that will not come: it reads
    // meanwhile and shows once the wait is over.
    services_.eventMonitor.onTriggerScheduled = [this, alive](const TriggerEvent& event) {
        if (!alive.expired() && !std::holds_alternative<TriggerEvent::KeyboardSelection>(event.value)) {
            beginCapture(event, true);
        }
    };
    services_.eventMonitor.onTriggerCancelled = [this, alive] {
        if (const auto run = heldRun_.lock(); !alive.expired() && run && run->heldFor && !isStale(*run)) {
            cancelActiveCapture();
        }
    };
    services_.eventMonitor.onDismiss = [this, alive](DismissReason reason) {
        if (alive.expired()) {
            return;
        }
        cancelActiveCapture();
        if (onDismissRequested) {
            onDismissRequested(reason);
        }
    };
    services_.eventMonitor.onPointerPressed = [this, alive] {
        if (!alive.expired() && onGestureBegan) {
            onGestureBegan();
        }
    };
    // A press of a bound hotkey is no typing: it neither dismisses nor extends a selection.
    services_.eventMonitor.isHotkeyProvider = [this, alive](std::uint16_t keyCode, std::uint64_t flags) {
        return !alive.expired() && services_.hotkeyManager.isRegisteredPress(keyCode, flags);
    };
    services_.hotkeyManager.onHotkeyTriggered = [this, alive] {
        if (!alive.expired()) {
            beginCapture(Manual{});
        }
    };
    services_.hotkeyManager.onPaletteHotkeyTriggered = [this, alive](std::uint32_t pressTime) {
        if (alive.expired()) {
            return;
        }
        // The owner toggles: the hotkey closes an open palette like the menu command does.
        if (onPaletteHotkey) {
            onPaletteHotkey(pressTime);
        } else {
            triggerPaletteCapture();
        }
    };
}

SelectionCoordinator::~SelectionCoordinator() {
    cancelActiveCapture();
    if (observingWorkspace_) {
        services_.workspace.observeActivation({});
    }
    services_.eventMonitor.onTrigger = {};
    services_.eventMonitor.onDismiss = {};
    services_.eventMonitor.onPointerPressed = {};
    services_.eventMonitor.onLeftReleased = {};
    services_.eventMonitor.onTriggerScheduled = {};
    services_.eventMonitor.onTriggerCancelled = {};
    services_.eventMonitor.isHotkeyProvider = {};
    services_.hotkeyManager.onHotkeyTriggered = {};
    services_.hotkeyManager.onPaletteHotkeyTriggered = {};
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

void SelectionCoordinator::setFloatingPanelVisible(bool visible) {
    // The application of the last selection shown is kept while nothing shows: a palette entry
    // closes the palette, then opens its bubble for the same selection as that application gets
    // the focus back. The next capture names its own.
    floatingPanelVisible_ = visible;
    if (isStarted_ && !watchesGestures_) {
        updateDismissalWatch();
    }
    services_.eventMonitor.setPanelVisible(visible);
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
    const auto& counts = preflight.mouseDownChangeCounts;
    claimWatch_.readBeside(run);
    const std::int64_t clipboardCount = services_.clipboard.changeCount();
    run->preflight.clipboardCount = clipboardCount;
    run->preflight.initialHasClipboardText = knownClipboardHasText(clipboardCount);
    if (silentClipboardCount_ && *silentClipboardCount_ == clipboardCount) {
        // Its owner let the last read run out: it is not asked again until the clipboard changes.
        run->clipboardSilent = true;
        run->clipboard.read = ClipboardSelectionText{};
        run->clipboard.read->exceeded = ClipboardReadLimit::time;
        run->preflight.initialHasClipboardText = false;
    } else if (!preflight.initialHasClipboardText || (counts && clipboardCount != counts->pasteboard)) {
        withClipboardText(run, Which::clipboard, [] {});
    }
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

}  // namespace glimmet
