#include "app/capture/SelectionCoordinator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <utility>

#include "app/capture/CaptureClock.h"
#include "app/capture/HiddenTextMask.h"
#include "app/capture/SelectionEnrichment.h"
#include "app/capture/SyntheticKeyRule.h"
#include "core/actions/AppRulePolicy.h"
#include "core/support/NumberFormat.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/PointerLineBox.h"
#include "core/text/TextContextDetector.h"

namespace glimmet {

using Level = MemoryLogRing::LogLevel;
using Category = MemoryLogRing::LogCategory;
using AppCompatMatrix::AppCompatProfile;
using AppCompatMatrix::CaptureStrategy;

struct SelectionCoordinator::Preflight {
    std::uint64_t startNs = 0;
    std::uint64_t generation = 0;
    AppConfig config;
    bool isManual = false;
    bool isPalette = false;
    std::optional<std::int32_t> targetPID;
    std::optional<std::string> bundleID;
    std::optional<std::string> appName;
    AppCompatProfile profile;
    bool isTerminal = false;
    // The program in front, or the window under the pointer, guards secrets: nothing is read.
    std::optional<std::string> protectedIdentity;
    // The application of the window where the gesture ended (or under the pointer), and where a
    // drag began; none where it states none or was not asked.
    std::optional<std::string> pointedIdentity;
    std::optional<std::string> dragStartIdentity;
    double primaryScreenHeight = 0;
    // Whether the clipboard held text at the trigger; unknown until its read is in.
    std::int64_t clipboardCount = 0;
    std::optional<bool> initialHasClipboardText;
    std::optional<AtSpiPoint> mousePointAX;
    std::optional<AtSpiPoint> secondaryMousePointAX;
    SelectionRect fallbackAnchorRect;
    bool allowsEmptyEditablePaste = false;
    bool isKeyboardSelection = false;
    std::optional<MouseDownChangeCounts> mouseDownChangeCounts;
    OwnWindows ownWindows;
    // When the gesture's input was read; none for a hotkey or a request.
    std::optional<EventMonitor::TriggerInput> triggerInput;
};

struct SelectionCoordinator::Stage1 {
    std::optional<std::string> browserDomain;
    AtSpiReadResult result;
    double axMs = 0;
    std::optional<TextAnalysis> precomputedAnalysis;
    double precomputedAnalyzeMs = 0;
    bool targetReachable = true;
    // The names and toolkits of the process read; none where they are not known.
    std::optional<ProcessFacts> facts;
};

// The read of one clipboard a capture made or is making, and the steps waiting for it.
struct ClipboardSlot {
    std::optional<ClipboardSelectionText> read;
    bool reading = false;
    // The content changed while it was read: the result is dropped and it is read again.
    bool readAgain = false;
    std::vector<std::function<void()>> waiting;
};

// The working values of one capture, shared by the steps that hop between threads.
struct SelectionCoordinator::Run {
    Preflight preflight;
    CancellationToken token;
    // Begun during its trigger's delay: it goes no further than reading until the trigger fires.
    std::optional<TriggerEvent> heldFor;
    std::function<void()> afterHold;
    // When its trigger fired (the start, for a capture begun by its trigger).
    std::uint64_t firedNs = 0;
    // It ended without a selection to show.
    bool finished = false;
    Stage1 stage1;
    bool stage1Done = false;
    bool proceeded = false;
    // The gesture's program took PRIMARY after the mouse went down.
    bool primaryClaimed = false;
    // The program in front already held PRIMARY at the trigger.
    bool primaryHeldByTarget = false;
    // PRIMARY is read as soon as it may hold the gesture's selection, beside the bus read.
    bool readsPrimaryBeside = true;
    // That claim is looked for while the accessibility read runs and a little after.
    bool watchingClaim = false;
    // Reads of the bus made again because it lagged the gesture's selection.
    int rereads = 0;
    // Some of them gave the browser's previous selection.
    bool gavePrevious = false;
    ClipboardSlot primary;
    ClipboardSlot clipboard;
    // The clipboard's owner let a read run out: neither read again nor replaced by a copy.
    bool clipboardSilent = false;
    std::optional<RunningApplication> previousApp;
    std::optional<std::int32_t> pid;
    std::optional<std::string> bundleID;
    std::optional<std::string> appName;
    AppCompatProfile profile;
    // What the program is, and whether the keys copy, cut and paste where its focus is.
    ProgramKind kind = ProgramKind::ordinary;
    bool takesKeys = false;
    std::optional<std::string> domain;
    std::string text;
    SelectionCaptureChannel channel = SelectionCaptureChannel::accessibility;
    bool fromClipboard = false;
    // The text came from CLIPBOARD and stays there (not PRIMARY, not a copy that is put back).
    bool clipboardKeepsText = false;
    std::function<void()> restore;
    std::uint64_t pbStartNs = 0;
    double pbMs = 0;
    double analyzeMs = 0;
    TextAnalysis analysis;
    // What the enrichment found before the selection was delivered: it shows with the capsule.
    std::optional<SelectionEnrichment::Found> enrichment;
    // The selection as delivered, with what came later.
    std::optional<SelectionContext> delivered;
};

namespace {

bool isBlankText(std::string_view text) {
    return unicode::trimWhitespaceAndNewlines(text).empty();
}

// What two readings of one selection share, whatever white space and embedded objects each
// serialization adds: its other characters.
std::string visibleCharacters(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        const char32_t c = utf8::decodeNext(text, offset);
        if (!unicode::isWhitespaceOrNewline(c) && c != U'\uFFFC') {
            kept.append(text.substr(start, offset - start));
        }
    }
    return kept;
}

std::size_t selectionFingerprint(std::string_view text) {
    return std::hash<std::string>{}(visibleCharacters(text));
}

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

bool samePID(const std::optional<std::int32_t>& a, const std::optional<std::int32_t>& b) {
    return a == b;
}

std::string orUnknown(const std::optional<std::string>& value) {
    return value.value_or("unknown");
}

std::string modeName(TriggerMode mode) {
    switch (mode) {
        case TriggerMode::auto_:
            return "auto";
        case TriggerMode::hotkeyOnly:
            return "hotkeyOnly";
        case TriggerMode::paused:
            return "paused";
    }
    return "auto";
}

std::string channelName(SelectionCaptureChannel channel) {
    switch (channel) {
        case SelectionCaptureChannel::accessibility:
            return "accessibility";
        case SelectionCaptureChannel::copyFallback:
            return "clipboard copy";
        case SelectionCaptureChannel::emptyEditable:
            return "emptyEditable";
        case SelectionCaptureChannel::manual:
            return "manual";
    }
    return "accessibility";
}

bool sameHotkey(const HotkeyConfig& a, const HotkeyConfig& b) {
    return a.keyCode == b.keyCode && a.modifiers == b.modifiers && a.displayLabel == b.displayLabel;
}

TextAnalysis analyzeSelection(const std::string& text, const std::string& home) {
    return TextContextDetector::analyze(text, home, [](const std::string& path) {
        std::error_code error;
        return std::filesystem::exists(path, error);
    });
}

// From the gesture's input to the capture's start, its trigger and the capture's end, with the
// input's absolute time so that a measure outside can line it up with its own clock (both
// monotonic), and its delivery: the time it was read less the display server's time of it (a
// millisecond clock).
std::string gestureTimingsLine(const EventMonitor::TriggerInput& input, std::uint64_t startedNs,
                               std::uint64_t firedNs, std::uint64_t capturedNs) {
    const auto inputNs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(input.seenAt.time_since_epoch()).count());
    std::string line = "Gesture timings: inputAtUs=" + std::to_string(inputNs / 1000);
    if (input.serverTime != 0) {
        const auto readMs = static_cast<std::uint32_t>(inputNs / 1'000'000);
        const auto lag = static_cast<std::int32_t>(readMs - input.serverTime);
        if (lag >= 0 && lag < 60'000) {
            line += " lagMs=" + std::to_string(lag);
        }
    }
    return line + " startedMs=" + number::formatFixed(millisSince(inputNs, startedNs), 2) +
           " firedMs=" + number::formatFixed(millisSince(inputNs, firedNs), 2) +
           " capturedMs=" + number::formatFixed(millisSince(inputNs, capturedNs), 2);
}

}  // namespace

SelectionCoordinator::SelectionCoordinator(Services services, std::function<AppConfig()> configProvider,
                                           MemoryLogRing& logRing)
    : services_(std::move(services)),
      configProvider_(std::move(configProvider)),
      logRing_(logRing),
      claimWatch_(services_.primary, services_.scheduler, primaryClaimWait) {
    std::weak_ptr<int> alive = alive_;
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
    claimWatch_.listen([this, alive] {
        if (!alive.expired()) {
            primaryChanged();
        }
    });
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

void SelectionCoordinator::start() {
    const bool wasStarted = isStarted_;
    isStarted_ = true;
    if (!observingWorkspace_) {
        observingWorkspace_ = true;
        std::weak_ptr<int> alive = alive_;
        services_.workspace.observeActivation([this, alive](std::optional<RunningApplication> app) {
            if (!alive.expired()) {
                handleActivation(app);
            }
        });
    }
    applyConfig(configProvider_());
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
    isStarted_ = false;
    cancelActiveCapture();
    services_.eventMonitor.stop();
    services_.hotkeyManager.unregisterAll();
    hotkeyRefused_ = false;
    paletteHotkeyRefused_ = false;
    if (observingWorkspace_) {
        services_.workspace.observeActivation({});
        observingWorkspace_ = false;
    }
    log(Level::info, Category::lifecycle, "Selection coordinator stopped");
}

void SelectionCoordinator::applyConfig(const AppConfig& config) {
    auto& monitor = services_.eventMonitor;
    const double threshold =
        std::isnan(config.dragThresholdPoints) ? 2.0 : std::max(config.dragThresholdPoints, 2.0);
    monitor.dragThreshold = threshold;
    monitor.debounceMs =
        static_cast<int>(std::clamp<std::int64_t>(config.debounceMilliseconds, 0, 1'000'000));
    if (!isStarted_) {
        return;
    }
    if (config.triggerMode != TriggerMode::auto_ || !config.autoPopupEnabled) {
        if (monitor.isRunning()) {
            monitor.stop();
            log(Level::info, Category::engine,
                "Event monitor stopped (mode: " + modeName(config.triggerMode) +
                    ", autoPopup: " + (config.autoPopupEnabled ? "true" : "false") + ")");
        }
        if (config.triggerMode == TriggerMode::paused) {
            auto& hotkeys = services_.hotkeyManager;
            if (hotkeys.currentConfig() || hotkeys.currentPaletteConfig()) {
                hotkeys.unregisterAll();
                log(Level::info, Category::engine, "Global hotkeys unregistered (paused)");
            }
            hotkeyRefused_ = false;
            paletteHotkeyRefused_ = false;
            return;
        }
    } else if (!monitor.isRunning()) {
        if (monitor.start()) {
            const double stored = config.dragThresholdPoints;
            const auto whole = std::isfinite(stored) ? static_cast<std::int64_t>(std::trunc(stored)) : 0;
            log(Level::info, Category::engine,
                "Event monitor active (threshold: " + std::to_string(whole) +
                    "pt, debounce: " + std::to_string(config.debounceMilliseconds) + "ms)");
        } else {
            log(Level::warning, Category::engine,
                "Event monitor failed to start (Accessibility permission missing)");
        }
    }
    auto& hotkeys = services_.hotkeyManager;
    if (!hotkeys.currentConfig() || !sameHotkey(*hotkeys.currentConfig(), config.hotkey)) {
        hotkeyRefused_ = !hotkeys.register_(config.hotkey);
        if (!hotkeyRefused_) {
            log(Level::info, Category::engine,
                "Global hotkey registered (" +
                    HotkeyManager::linuxDisplayLabel(config.hotkey.keyCode, config.hotkey.modifiers) + ")");
        } else {
            log(Level::warning, Category::engine,
                "Failed to register global hotkey (" +
                    HotkeyManager::linuxDisplayLabel(config.hotkey.keyCode, config.hotkey.modifiers) + ")");
        }
    }
    if (sameHotkey(config.paletteHotkey, config.hotkey)) {
        if (hotkeys.currentPaletteConfig()) {
            hotkeys.unregisterPalette();
        }
        paletteHotkeyRefused_ = false;
        return;
    }
    if (hotkeys.currentPaletteConfig() && sameHotkey(*hotkeys.currentPaletteConfig(), config.paletteHotkey)) {
        return;
    }
    paletteHotkeyRefused_ = !hotkeys.registerPalette(config.paletteHotkey);
    if (!paletteHotkeyRefused_) {
        log(Level::info, Category::engine,
            "Command Palette hotkey registered (" +
                HotkeyManager::linuxDisplayLabel(config.paletteHotkey.keyCode,
                                                 config.paletteHotkey.modifiers) +
                ")");
    } else {
        log(Level::warning, Category::engine,
            "Failed to register Command Palette hotkey (" +
                HotkeyManager::linuxDisplayLabel(config.paletteHotkey.keyCode,
                                                 config.paletteHotkey.modifiers) +
                ")");
    }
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
    if (activeEnrichment_) {
        activeEnrichment_->cancel();
        activeEnrichment_.reset();
    }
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
        if (onDismissRequested) {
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

std::optional<bool> SelectionCoordinator::knownClipboardHasText(std::int64_t count) const {
    if (clipboardTextCache_ && clipboardTextCache_->first == count) {
        return clipboardTextCache_->second;
    }
    if (silentClipboardCount_ && *silentClipboardCount_ == count) {
        return false;
    }
    return std::nullopt;
}

SelectionRect SelectionCoordinator::dragAnchor(ScreenPoint start, ScreenPoint end, double screenHeight) {
    return PointerLineBox::spanning(std::min(start.x, end.x), std::max(std::abs(end.x - start.x), 2.0),
                                    screenHeight - start.y, screenHeight - end.y);
}

SelectionRect SelectionCoordinator::clickAnchor(ScreenPoint point, double screenHeight) {
    return PointerLineBox::around(point.x, screenHeight - point.y);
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
    if (const auto front = services_.workspace.frontmostApplication()) {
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
    preflight.isTerminal =
        (preflight.bundleID && SyntheticKeyRule::kindOfName(*preflight.bundleID) == ProgramKind::terminal) ||
        services_.environment.hasTerminalEntry(preflight.bundleID);
    preflight.profile = AppCompatMatrix::profile(preflight.bundleID);
    if (preflight.isTerminal && preflight.profile.strategy != CaptureStrategy::disabled) {
        preflight.profile = AppCompatMatrix::profile(std::string_view("com.apple.terminal"));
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
                    if (preflight.targetPID && offBus_.contains(*preflight.targetPID) &&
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
    pendingPalettePreviousApp_ = palette ? palette->previousApp : std::nullopt;
    auto preflight = makePreflight(source, generation, startNs);
    if (!preflight) {
        if (palette) {
            pendingPalettePreviousApp_.reset();
            if (onPaletteSelectionCaptured) {
                onPaletteSelectionCaptured(std::nullopt, palette->previousApp);
            }
        }
        return;
    }
    if (preflight->protectedIdentity) {
        // Neither the accessibility bus nor a clipboard is asked: not even PRIMARY may be read.
        log(Level::debug, Category::rules,
            std::string(preflight->isManual ? "Manual trigger silenced in protected app"
                                            : "Auto trigger silenced in protected app") +
                " (" + *preflight->protectedIdentity + ")");
        pendingPalettePreviousApp_.reset();
        if (palette && onPaletteSelectionCaptured) {
            onPaletteSelectionCaptured(std::nullopt, palette->previousApp);
        }
        return;
    }
    activeCaptureIsMouse_ = preflight->mousePointAX.has_value();
    auto run = std::make_shared<Run>();
    run->preflight = std::move(*preflight);
    if (const auto* trigger = std::get_if<TriggerEvent>(&source); held && trigger) {
        run->heldFor = *trigger;
    } else {
        run->firedNs = startNs;
    }
    heldRun_ = run;
    activeCapture_ = run->token;
    runStage1(run);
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

void SelectionCoordinator::restoreClipboard(Run& run) {
    if (auto restore = std::exchange(run.restore, {})) {
        restore();
    }
}

bool SelectionCoordinator::hasClipboardText(const Run& run) {
    return (!run.text.empty() && run.clipboardKeepsText) ||
           run.preflight.initialHasClipboardText.value_or(false);
}

void SelectionCoordinator::runStage1(const std::shared_ptr<Run>& run) {
    const auto& preflight = run->preflight;
    // The accessibility read goes first: what the clipboards need below asks the X server, which
    // is busiest right after the release, and the read need not wait for those answers. A program
    // the bus does not know has nothing to read there: its PRIMARY alone is waited for.
    if (auto offBus = readOffBus(preflight)) {
        run->stage1 = std::move(*offBus);
        run->stage1Done = true;
        checkBusPresenceAside(*preflight.targetPID);
    } else {
        readAccessibility(run);
    }

    // The clipboards are read beside the accessibility read, where they may be wanted: CLIPBOARD
    // when it changed since the mouse went down or whether it holds text is not known, PRIMARY
    // when the gesture's program took it or, for a hotkey, when the program in front holds it
    // (one that is not on the accessibility bus has no other source). PRIMARY goes first: an
    // editable text's capture waits for its read. Each count asks the X server (a round trip,
    // behind its work for the program just selected in), so each is asked once.
    const auto& counts = preflight.mouseDownChangeCounts;
    readPrimaryBeside(run);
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
        proceedWhenReady(run);
    }
}

std::optional<SelectionCoordinator::Stage1> SelectionCoordinator::readOffBus(
    const Preflight& preflight) const {
    if (!preflight.targetPID) {
        return std::nullopt;
    }
    const auto* known = offBus_.servable(*preflight.targetPID, preflight.bundleID);
    if (known == nullptr) {
        return std::nullopt;
    }
    // The bus read looks at the windows under the gesture, which may be another program's (one
    // that did not take the focus, a prompt above): only a gesture in the program's own windows
    // skips it.
    if (preflight.mousePointAX &&
        (preflight.pointedIdentity != preflight.bundleID ||
         (preflight.secondaryMousePointAX && preflight.dragStartIdentity != preflight.bundleID))) {
        return std::nullopt;
    }
    Stage1 stage1;
    stage1.result = known->result;
    stage1.facts = known->facts;
    stage1.targetReachable = false;
    return stage1;
}

void SelectionCoordinator::noteBusPresence(const Run& run) {
    const auto& preflight = run.preflight;
    const auto& stage1 = run.stage1;
    if (!preflight.targetPID || !samePID(stage1.result.pid, preflight.targetPID)) {
        return;
    }
    offBus_.note(*preflight.targetPID, preflight.bundleID, stage1.result, stage1.facts,
                 stage1.targetReachable);
}

void SelectionCoordinator::checkBusPresenceAside(std::int32_t pid) {
    auto& environment = services_.environment;
    auto& scheduler = services_.scheduler;
    std::weak_ptr<int> alive = alive_;
    services_.captureQueue.async([self = this, pid, &environment, &scheduler, alive] {
        if (!environment.canReachApplication(pid)) {
            return;
        }
        scheduler.post([self, pid, alive] {
            if (!alive.expired()) {
                self->offBus_.forget(pid);
            }
        });
    });
}

void SelectionCoordinator::readPrimaryBeside(const std::shared_ptr<Run>& run) {
    const auto& preflight = run->preflight;
    const auto& counts = preflight.mouseDownChangeCounts;
    // A program whose bus tells a hidden field itself (GTK 3) is not sent a request for its
    // selection while it answers the bus, at the trigger or at its claim: the two wait for each
    // other in its loop. Its PRIMARY is read only where something asks for it.
    run->readsPrimaryBeside = !preflight.targetPID || !masksHiddenFields_.contains(*preflight.targetPID);
    if (counts && services_.primary.changeCount() != counts->primary) {
        run->primaryClaimed = true;
        if (run->readsPrimaryBeside) {
            withClipboardText(run, Which::primary, [] {});
        }
    } else {
        // A program that holds PRIMARY handles the gesture before it answers a request that came
        // after it: read at once. Another may still take it (see watchPrimaryClaim).
        run->primaryHeldByTarget =
            preflight.targetPID && services_.environment.primaryOwnerPID() == preflight.targetPID;
        if (run->primaryHeldByTarget && run->readsPrimaryBeside) {
            withClipboardText(run, Which::primary, [] {});
        }
        if (counts) {
            watchPrimaryClaim(run);
        }
    }
}

void SelectionCoordinator::readAccessibility(const std::shared_ptr<Run>& run) {
    const auto& preflight = run->preflight;
    const auto& rules = preflight.config.rules;
    const bool wantsDomain = rules.enableBrowserDomainRules && !rules.excludedBrowserDomains.empty() &&
                             preflight.profile.browserFamily && preflight.targetPID;
    auto& environment = services_.environment;
    auto& scheduler = services_.scheduler;
    std::weak_ptr<int> alive = alive_;
    const std::string home = services_.homeDirectory;
    // The job outlives the coordinator when the program quits during a read: it touches only the
    // run and the services, which outlive the queue.
    services_.captureQueue.async([self = this, run, wantsDomain, &environment, &scheduler, alive, home] {
        if (run->token.isCancelled()) {
            scheduler.post([] {});
            return;
        }
        const auto& preflight = run->preflight;
        AtSpiReadRequest request;
        request.enableManualAX = preflight.profile.enableManualAccessibility;
        request.mouseScreenPointAX = preflight.mousePointAX;
        request.targetPID = preflight.targetPID;
        request.targetBundleID = preflight.bundleID;
        request.targetAppName = preflight.appName;
        request.primaryScreenHeight = preflight.primaryScreenHeight;
        request.secondaryMousePointAX = preflight.secondaryMousePointAX;
        request.isManualTrigger = preflight.isManual;
        request.rulesConfig = preflight.config.rules;
        request.ignoredSelfWindowNumbers = preflight.ownWindows.ignoredWindowNumbers;
        request.selfVisibleWindowFramesAX = preflight.ownWindows.visibleFramesAX;
        const auto readStart = uptimeNs(scheduler);
        Stage1 stage1;
        stage1.result = environment.readSelection(request);
        if (stage1.result.text) {
            stage1.result.text = utf8::repaired(*stage1.result.text);
        }
        stage1.axMs = millisSince(readStart, uptimeNs(scheduler));
        const auto& result = stage1.result;
        if (!result.isProtectedOrExcluded && !result.isSecureField && !result.isExcludedChrome &&
            result.text && !isBlankText(*result.text)) {
            const auto analyzeStart = uptimeNs(scheduler);
            stage1.precomputedAnalysis = analyzeSelection(*result.text, home);
            stage1.precomputedAnalyzeMs = millisSince(analyzeStart, uptimeNs(scheduler));
        }
        if (wantsDomain) {
            stage1.browserDomain = environment.browserDomain(preflight.bundleID, *preflight.targetPID,
                                                             *preflight.profile.browserFamily);
        }
        const auto pid = result.pid ? result.pid : preflight.targetPID;
        stage1.targetReachable = !pid || environment.canReachApplication(*pid);
        stage1.facts = pid ? environment.processFacts(*pid) : std::nullopt;
        scheduler.post([self, run, alive, stage1 = std::move(stage1)]() mutable {
            if (alive.expired() || run->token.isCancelled()) {
                return;
            }
            run->stage1 = std::move(stage1);
            run->stage1Done = true;
            self->noteMasking(run->stage1.result);
            self->noteBusPresence(*run);
            self->proceedWhenReady(run);
        });
    });
}

void SelectionCoordinator::noteMasking(const AtSpiReadResult& result) {
    // A read without words tells nothing of the program.
    if (!result.pid || !result.text || isBlankText(*result.text)) {
        return;
    }
    if (!result.masksHiddenFields) {
        masksHiddenFields_.erase(*result.pid);
        return;
    }
    if (masksHiddenFields_.size() >= 64) {
        masksHiddenFields_.clear();
    }
    masksHiddenFields_.insert(*result.pid);
}

void SelectionCoordinator::watchPrimaryClaim(const std::shared_ptr<Run>& run) {
    run->watchingClaim = true;
    claimWatchedRun_ = run;
    scheduleClaimCheck(run);
}

void SelectionCoordinator::scheduleClaimCheck(const std::shared_ptr<Run>& run) {
    claimWatch_.scheduleCheck(run->preflight.startNs, [this, run] { checkPrimaryClaim(run, true); });
}

void SelectionCoordinator::primaryChanged() {
    if (const auto run = claimWatchedRun_.lock(); run && run->watchingClaim) {
        checkPrimaryClaim(run, false);
    }
}

void SelectionCoordinator::checkPrimaryClaim(const std::shared_ptr<Run>& run, bool timeUp) {
    if (isStale(*run) || !run->watchingClaim) {
        return;
    }
    if (services_.primary.changeCount() != run->preflight.mouseDownChangeCounts->primary) {
        run->primaryClaimed = true;
        readClaimedPrimary(run);
    } else if (claimWatch_.waiting(run->preflight.startNs)) {
        if (timeUp) {
            scheduleClaimCheck(run);
        }
        return;
    }
    run->watchingClaim = false;
    claimWatch_.stop();
    proceedWhenReady(run);
}

void SelectionCoordinator::proceedWhenReady(const std::shared_ptr<Run>& run) {
    if (run->proceeded || !run->stage1Done || isStale(*run)) {
        return;
    }
    // Without text from the accessibility read, PRIMARY may still be taken by the gesture.
    const auto& result = run->stage1.result;
    const bool silenced = result.isProtectedOrExcluded || result.isSecureField || result.isExcludedChrome;
    // A program off the bus that held PRIMARY already was read at the trigger.
    const bool readAlready = run->primaryHeldByTarget && !run->stage1.targetReachable;
    // An empty field the click landed in has nothing to claim: its paste-only capsule waits for none.
    const bool emptyField = result.isConfirmedEmptyEditable && result.isHitTargetEditable;
    // An editable text waits for the gesture's claim as well, unless its program holds PRIMARY
    // already and so answers with its selection now: GTK 4 shows a hidden entry's text as plain
    // text on the bus, and only the mask characters its claim puts into PRIMARY tell it, which a
    // busy machine may deliver after the bus answered. A program whose bus tells a hidden field
    // itself (GTK 3) is not waited for.
    const bool waitsForText = !result.text || isBlankText(*result.text);
    const bool waitsForMask = result.isEditable && !run->primaryHeldByTarget && !result.masksHiddenFields;
    // A browser's bus may still hold the selection it showed last time: the gesture's claim of
    // PRIMARY tells whether a new one was made (see below).
    const bool repeatsPrevious = !waitsForText && run->preflight.profile.browserFamily && result.pid &&
                                 lastBusSelection_ && lastBusSelection_->first == *result.pid &&
                                 lastBusSelection_->second == selectionFingerprint(*result.text);
    if (run->watchingClaim && !silenced && !readAlready && !emptyField &&
        (waitsForText || waitsForMask || repeatsPrevious)) {
        return;
    }
    if (!silenced && waitsForText && busLagsBehindClaim(*run)) {
        // A browser hands its selection to the bus after it took PRIMARY, and on its first
        // selections after a start that takes a while. Its PRIMARY may hold a password field's
        // plain text and cannot stand in for the bus, which is asked again.
        return readBusAgain(run);
    }
    // A browser that took PRIMARY for a new selection yet shows its previous one on the bus. Its
    // PRIMARY may hold a password field's plain text: compared, never shown.
    const bool mayBeBehind = !silenced && repeatsPrevious && run->primaryClaimed;
    // A browser's bus may take its selection while a drag still ends: PRIMARY, claimed after the
    // press, then holds more than the bus gave. Compared as well, never shown.
    const bool mayBeShort = !silenced && !waitsForText && busLagsBehindClaim(*run);
    if ((mayBeBehind || mayBeShort) && !run->primary.read) {
        return withClipboardText(run, Which::primary, [this, run] { proceedWhenReady(run); });
    }
    const bool behind = mayBeBehind && primaryHoldsOtherText(*run);
    if (mayBeShort && !behind && primarySaysMore(*run)) {
        return readBusAgain(run);
    }
    const auto app = orUnknown(result.appName ? result.appName : run->preflight.appName);
    const auto readsLine = [&](const char* outcome) {
        return "Accessibility bus read " + std::to_string(run->rereads + 1) + " times; " + app + outcome +
               number::formatFixed(millisSince(run->preflight.startNs, nowNs()), 1) + " ms)";
    };
    if (behind && busLagsBehindClaim(*run)) {
        run->gavePrevious = true;
        return readBusAgain(run);
    }
    run->proceeded = true;
    if (run->watchingClaim) {
        run->watchingClaim = false;
        claimWatch_.stop();
    }
    if (behind) {
        // Its previous selection is never shown as the new one.
        return silence(
            run, std::pair(Category::accessibility, readsLine(" still showed its previous selection (")));
    }
    if (!waitsForText && result.pid) {
        lastBusSelection_ = std::pair(*result.pid, selectionFingerprint(*result.text));
    }
    if (run->rereads > 0) {
        log(Level::debug, Category::accessibility,
            readsLine(waitsForText        ? " never showed its selection ("
                      : run->gavePrevious ? " showed its new selection late ("
                                          : " showed its selection late ("));
    }
    completeCapture(run);
}

void SelectionCoordinator::readBusAgain(const std::shared_ptr<Run>& run) {
    run->stage1Done = false;
    ++run->rereads;
    claimWatch_.after(busRereadPause, [this, run] {
        if (!isStale(*run)) {
            readAccessibility(run);
        }
    });
}

bool SelectionCoordinator::busLagsBehindClaim(const Run& run) const {
    const auto& preflight = run.preflight;
    return run.primaryClaimed && preflight.mouseDownChangeCounts && preflight.profile.browserFamily &&
           run.stage1.targetReachable && samePID(run.stage1.result.pid, preflight.targetPID) &&
           millisSince(preflight.startNs, nowNs()) < static_cast<double>(busCatchUpWait.count());
}

bool SelectionCoordinator::primarySaysMore(const Run& run) {
    const auto& primary = run.primary.read;
    if (!run.stage1.result.text || !primary || !primary->text || primary->concealed || primary->exceeded) {
        return false;
    }
    const std::string bus = visibleCharacters(*run.stage1.result.text);
    const std::string whole = visibleCharacters(*primary->text);
    return whole.size() > bus.size() && whole.find(bus) != std::string::npos;
}

bool SelectionCoordinator::primaryHoldsOtherText(const Run& run) {
    const auto& primary = run.primary.read;
    return run.stage1.result.text && primary && primary->text && !primary->concealed && !primary->exceeded &&
           !isBlankText(*primary->text) &&
           selectionFingerprint(*primary->text) != selectionFingerprint(*run.stage1.result.text);
}

void SelectionCoordinator::withClipboardText(const std::shared_ptr<Run>& run, Which which,
                                             std::function<void()> then) {
    ClipboardSlot& slot = which == Which::primary ? run->primary : run->clipboard;
    if (slot.read) {
        then();
        return;
    }
    slot.waiting.push_back(std::move(then));
    if (!slot.reading) {
        startClipboardRead(run, which);
    }
}

void SelectionCoordinator::readClaimedPrimary(const std::shared_ptr<Run>& run) {
    // What was read before the claim is the previous owner's.
    ClipboardSlot& slot = run->primary;
    if (slot.reading) {
        slot.readAgain = true;
        return;
    }
    slot.read.reset();
    if (run->readsPrimaryBeside) {
        startClipboardRead(run, Which::primary);
    }
}

void SelectionCoordinator::startClipboardRead(const std::shared_ptr<Run>& run, Which which) {
    ClipboardSlot& slot = which == Which::primary ? run->primary : run->clipboard;
    slot.reading = true;
    Clipboard& pasteboard = which == Which::primary ? services_.primary : services_.clipboard;
    const std::int64_t count = pasteboard.changeCount();
    std::weak_ptr<int> alive = alive_;
    ClipboardReader& reader = which == Which::primary && services_.primaryReader != nullptr
                                  ? *services_.primaryReader
                                  : services_.pasteboardReader;
    reader.read<ClipboardSelectionText>(
        pasteboard, ClipboardReader::limits, &readClipboardSelectionText,
        [this, alive, run, which, count](ClipboardSelectionText read) {
            if (alive.expired()) {
                return;
            }
            if (which == Which::clipboard && !read.exceeded) {
                clipboardTextCache_ = std::pair(count, read.holdsText);
            }
            if (which == Which::clipboard && read.exceeded == ClipboardReadLimit::time) {
                silentClipboardCount_ = count;
                run->clipboardSilent = true;
            }
            ClipboardSlot& slot = which == Which::primary ? run->primary : run->clipboard;
            if (std::exchange(slot.readAgain, false)) {
                startClipboardRead(run, which);
                return;
            }
            slot.read = std::move(read);
            slot.reading = false;
            for (auto& step : std::exchange(slot.waiting, {})) {
                step();
            }
        });
}

void SelectionCoordinator::silence(const std::shared_ptr<Run>& run,
                                   std::optional<std::pair<Category, std::string>> line) {
    if (line) {
        log(Level::debug, line->first, std::move(line->second));
    }
    restoreClipboard(*run);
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

void SelectionCoordinator::judgeKeys(Run& run) {
    const auto& result = run.stage1.result;
    KeyTarget target;
    target.identity = run.bundleID;
    if (const auto& facts = run.stage1.facts) {
        target.programNames = facts->programNames;
        target.toolkits = facts->toolkits;
    }
    target.terminalEntry = services_.environment.hasTerminalEntry(run.bundleID);
    target.focus = result.isFocusText        ? FocusDescription::text
                   : result.isFocusTerminal  ? FocusDescription::terminal
                   : result.isFocusDescribed ? FocusDescription::other
                                             : FocusDescription::unknown;
    run.kind = SyntheticKeyRule::kindOf(target);
    // A key goes where the keyboard focus is: to the program read only while it holds it.
    run.takesKeys = SyntheticKeyRule::keysMeanCopyAndPaste(target) && result.isTargetKeyboardFocused;
}

void SelectionCoordinator::completeCapture(const std::shared_ptr<Run>& run) {
    if (isStale(*run)) {
        return;
    }
    const auto& preflight = run->preflight;
    const auto& result = run->stage1.result;
    if (preflight.isPalette) {
        run->previousApp = std::exchange(pendingPalettePreviousApp_, std::nullopt);
    }
    run->pid = result.pid ? result.pid : preflight.targetPID;
    run->bundleID = result.bundleID ? result.bundleID : preflight.bundleID;
    run->appName = result.appName ? result.appName : preflight.appName;
    const auto bundleText = orUnknown(run->bundleID);

    if (result.isProtectedOrExcluded) {
        std::string line;
        if (AppRulePolicy::isProtectedApp(run->bundleID)) {
            line = preflight.isManual ? "Manual trigger silenced in protected app"
                                      : "Auto trigger silenced in protected app";
        } else {
            line = "Auto trigger excluded by app rules";
        }
        return silence(run, std::pair(Category::rules, line + " (" + bundleText + ")"));
    }
    if (latestActivatedApp_ && latestActivatedApp_->second >= preflight.startNs && run->pid &&
        latestActivatedApp_->first != *run->pid &&
        !samePID(latestActivatedApp_->first, preflight.targetPID)) {
        return silence(run, std::nullopt);
    }
    run->profile =
        run->bundleID == preflight.bundleID ? preflight.profile : AppCompatMatrix::profile(run->bundleID);
    judgeKeys(*run);
    if (run->kind == ProgramKind::terminal && run->profile.strategy != CaptureStrategy::disabled) {
        run->profile = AppCompatMatrix::profile(std::string_view("com.apple.terminal"));
    }
    if (run->profile.strategy == CaptureStrategy::disabled) {
        return silence(run, std::pair(Category::rules,
                                      "Capture disabled by compatibility profile (" + bundleText + ")"));
    }
    if (run->profile.browserFamily && samePID(run->pid, preflight.targetPID)) {
        run->domain = run->stage1.browserDomain;
    }
    const auto& rules = preflight.config.rules;
    if (!preflight.isManual) {
        if (!AppRulePolicy::shouldAllowAutoTrigger(run->bundleID, run->domain, rules)) {
            return silence(run, std::pair(Category::rules, "Auto trigger excluded by rule (" +
                                                               run->domain.value_or(bundleText) + ")"));
        }
    } else if (AppRulePolicy::isProtectedApp(run->bundleID)) {
        return silence(
            run, std::pair(Category::rules, "Manual trigger silenced in protected app (" + bundleText + ")"));
    }
    if (result.isSecureField) {
        return silence(run, std::pair(Category::accessibility, "Capture silenced in secure field (" +
                                                                   run->appName.value_or(bundleText) + ")"));
    }
    if (result.isExcludedChrome) {
        return silence(run, std::nullopt);
    }
    run->text = result.text.value_or("");
    run->channel =
        preflight.isManual ? SelectionCaptureChannel::manual : SelectionCaptureChannel::accessibility;
    if (!isBlankText(run->text)) {
        // GTK 4 shows an entry whose text is hidden as plain text on the bus; only its PRIMARY,
        // which it fills with mask characters, tells it from a plain field. GTK 3's bus tells one
        // itself (its role, and mask characters for its words).
        if (result.isEditable && (run->primaryClaimed || run->primaryHeldByTarget) &&
            !result.masksHiddenFields) {
            return withClipboardText(run, Which::primary, [this, run] {
                if (isStale(*run)) {
                    return;
                }
                // A field that did not answer for its PRIMARY cannot be told from a hidden one.
                if (const auto exceeded = run->primary.read->exceeded) {
                    return dropOverLimit(run, *exceeded);
                }
                if (HiddenTextMask::masksText(*run->primary.read, run->text)) {
                    return silence(run, std::pair(Category::accessibility,
                                                  "Capture silenced in secure field (" +
                                                      run->appName.value_or(orUnknown(run->bundleID)) + ")"));
                }
                afterFallbacks(run);
            });
        }
        return afterFallbacks(run);
    }

    const bool sameTarget = samePID(run->pid, preflight.targetPID);
    const bool directCopy = (sameTarget || result.isTargetKeyboardFocused)
                                ? AppCompatMatrix::prefersDirectClipboardCopy(run->bundleID)
                                : true;
    const bool confirmedEmpty =
        result.isConfirmedEmptyEditable && result.isHitTargetEditable && preflight.allowsEmptyEditablePaste;
    if (run->profile.strategy == CaptureStrategy::accessibilityOnly || directCopy ||
        (confirmedEmpty && !run->profile.alwaysAttemptCopyFallback)) {
        return afterFallbacks(run);
    }
    if (run->profile.browserFamily || (run->stage1.facts && run->stage1.facts->toolkits.chromiumEngine)) {
        // A browser, and any program on Chromium's engine, puts the plain text of a password field
        // into PRIMARY and its copy as well: where its page said nothing over the accessibility
        // bus, no clipboard can tell a password from a word.
        return afterFallbacks(run);
    }
    run->pbStartNs = nowNs();
    fallBackToPrimary(run);
}

bool SelectionCoordinator::takeClipboardText(const std::shared_ptr<Run>& run,
                                             const ClipboardSelectionText& read) {
    if (read.concealed || !read.text || isBlankText(*read.text)) {
        return false;
    }
    run->text = *read.text;
    run->channel =
        run->preflight.isManual ? SelectionCaptureChannel::manual : SelectionCaptureChannel::copyFallback;
    run->fromClipboard = true;
    return true;
}

void SelectionCoordinator::dropOverLimit(const std::shared_ptr<Run>& run, ClipboardReadLimit limit) {
    const auto& limits = ClipboardReader::limits;
    log(Level::warning, Category::clipboard,
        limit == ClipboardReadLimit::time
            ? "Selection read stopped at the time limit (" + std::to_string(limits.time.count()) + " ms)"
            : "Selection read stopped at the size limit (" + std::to_string(limits.bytes) + " bytes)");
    silence(run, std::nullopt);
}

void SelectionCoordinator::fallBackToPrimary(const std::shared_ptr<Run>& run) {
    // PRIMARY first: X11's copy-on-select. After a mouse gesture it counts when its owner changed
    // since mouse-down; otherwise when the target owns it and the accessibility bus cannot reach
    // the target (an answer of "no selection" from a reachable application stands).
    const auto& preflight = run->preflight;
    bool primaryQualifies = run->primaryClaimed;
    if (!primaryQualifies && preflight.mouseDownChangeCounts) {
        primaryQualifies = services_.primary.changeCount() != preflight.mouseDownChangeCounts->primary;
    }
    // The gesture's program may have taken PRIMARY before the mouse-down was seen here, so an
    // owner that is not on the bus counts after a gesture too.
    if (!primaryQualifies && !run->stage1.targetReachable && preflight.mouseDownChangeCounts && run->pid) {
        primaryQualifies = services_.environment.primaryOwnerPID() == run->pid;
    }
    // A hotkey or a request: the program in front holds PRIMARY for the selection it shows, unless
    // its focused text told the bus it shows none, or a click in it since cleared the selection.
    if (!primaryQualifies && !preflight.mouseDownChangeCounts && run->pid &&
        !run->stage1.result.focusShowsNoSelection) {
        primaryQualifies =
            services_.environment.primaryOwnerPID() == run->pid && !primaryClearedByClick(*run);
    }
    if (!primaryQualifies) {
        return fallBackToClipboard(run);
    }
    withClipboardText(run, Which::primary, [this, run] {
        if (isStale(*run)) {
            return;
        }
        const auto& read = *run->primary.read;
        if (read.exceeded) {
            return dropOverLimit(run, *read.exceeded);
        }
        if (takeClipboardText(run, read)) {
            run->pbMs = millisSince(run->pbStartNs, nowNs());
            return afterFallbacks(run);
        }
        fallBackToClipboard(run);
    });
}

bool SelectionCoordinator::primaryClearedByClick(const Run& run) {
    const auto& click = services_.eventMonitor.lastPlainClick();
    if (!click) {
        return false;
    }
    // A program that keeps a cleared selection in PRIMARY (Emacs, Vim) claims it again as it
    // handles the click; a claim later than that is a selection made since (by the keyboard).
    const bool claimedSince = click->primaryChangeCount != services_.primary.changeCount();
    const auto changedAt = claimWatch_.changedAt();
    const bool claimedWithTheClick =
        changedAt && *changedAt >= click->at && *changedAt - click->at < clickClaimWindow;
    if (claimedSince && !claimedWithTheClick) {
        return false;
    }
    const auto clicked = services_.environment.pointerWindowIdentity(click->point);
    return clicked && run.bundleID && utf8::asciiLowercased(*clicked) == utf8::asciiLowercased(*run.bundleID);
}

void SelectionCoordinator::fallBackToClipboard(const std::shared_ptr<Run>& run) {
    // Copy-on-select into CLIPBOARD: the program wrote there since the mouse went down.
    const auto& counts = run->preflight.mouseDownChangeCounts;
    if (!counts || services_.clipboard.changeCount() == counts->pasteboard) {
        return fallBackToCopy(run);
    }
    withClipboardText(run, Which::clipboard, [this, run] {
        if (isStale(*run)) {
            return;
        }
        const auto& read = *run->clipboard.read;
        if (read.exceeded) {
            return dropOverLimit(run, *read.exceeded);
        }
        if (!read.autoGenerated && takeClipboardText(run, read)) {
            run->clipboardKeepsText = true;
            run->pbMs = millisSince(run->pbStartNs, nowNs());
            return afterFallbacks(run);
        }
        fallBackToCopy(run);
    });
}

void SelectionCoordinator::fallBackToCopy(const std::shared_ptr<Run>& run) {
    const auto& preflight = run->preflight;
    // Every road but the copy key is spent; where the key may do harm, the capture ends with none.
    const auto withoutCopy = [this, &run](std::optional<std::string> why) {
        if (why) {
            log(Level::debug, Category::accessibility, "No synthetic copy: " + *why);
        }
        run->pbMs = millisSince(run->pbStartNs, nowNs());
        return afterFallbacks(run);
    };
    const std::string app = run->appName.value_or(orUnknown(run->bundleID));
    if (preflight.isTerminal || run->kind != ProgramKind::ordinary || run->profile.supportsCopyOnSelect) {
        // Control+C interrupts a terminal, is a prefix key in Emacs and goes on to the machine a
        // viewer shows: PRIMARY was the only source.
        return withoutCopy(std::nullopt);
    }
    if (run->clipboardSilent) {
        // The clipboard's owner does not answer: its content could not be put back after a copy.
        return withoutCopy(std::nullopt);
    }
    const auto& result = run->stage1.result;
    if (run->stage1.targetReachable && !result.isFocusDescribed) {
        // The program is on the bus but its read failed or ran out before the focused element's
        // role was known: the key could land in a password field.
        return withoutCopy("the focused element of " + app + " was not described");
    }
    if (!run->takesKeys) {
        // Only a text the bus describes, in a toolkit that binds the key to copy, takes it as one.
        return withoutCopy("nothing tells that Ctrl+C copies in " + app);
    }
    if (result.focusShowsNoSelection) {
        // Its text told the bus it shows no selection: a copy would take nothing, or a whole line.
        return withoutCopy(app + " shows no selection");
    }
    if (services_.environment.clipboardManagerRuns()) {
        // The text the program copies would stay in the manager's history after the clipboard is
        // put back.
        return withoutCopy("a clipboard manager keeps what " + app + " would copy");
    }
    const bool claimsEverySelection = run->stage1.facts && run->stage1.facts->toolkits.claimsEverySelection();
    if (preflight.mouseDownChangeCounts && !run->primaryClaimed && claimsEverySelection) {
        // Its text widgets claim PRIMARY for every selection of visible text: without a claim the
        // gesture selected hidden text (a password field off the bus) or nothing, and a copy can
        // only do harm.
        return withoutCopy(app + " made no selection of visible text");
    }
    if (run->heldFor) {
        // No key goes to another program while its gesture may still go on.
        return whenFired(run, [this, run] {
            if (!isStale(*run)) {
                fallBackToCopy(run);
            }
        });
    }
    const auto clipboardChannel =
        preflight.isManual ? SelectionCaptureChannel::manual : SelectionCaptureChannel::copyFallback;
    const bool protect = preflight.config.clipboardProtectionEnabled;
    std::weak_ptr<int> alive = alive_;
    auto onRestored = [this, alive, protect](bool restored) {
        if (alive.expired() || !protect) {
            return;
        }
        if (onClipboardRestoreRecorded) {
            onClipboardRestoreRecorded(restored);
        }
        if (!restored) {
            log(Level::warning, Category::clipboard,
                "Clipboard snapshot restoration failed after fallback capture");
        }
    };
    services_.snapshotter.readSelectedTextViaCopyDeferredRestore(
        // Not cancelled with the run: a copy that is under way must finish so its restore can put
        // the user's clipboard back.
        protect, simulatedCopyTimeoutMs, SyntheticKeyProfile{false}, std::move(onRestored),
        CancellationToken{},
        [this, alive, run, clipboardChannel](ClipboardSnapshotter::CopyReadResult copied) {
            if (alive.expired() || isStale(*run)) {
                if (copied.restoreTask) {
                    copied.restoreTask();
                }
                return;
            }
            if (copied.text) {
                auto text = utf8::repaired(*copied.text);
                if (!isBlankText(text)) {
                    run->text = std::move(text);
                    run->channel = clipboardChannel;
                    run->fromClipboard = true;
                    run->clipboardKeepsText = !copied.restoreTask;
                }
            }
            run->pbMs = millisSince(run->pbStartNs, nowNs());
            // The user's clipboard comes back at once, before anything else may look at it.
            if (copied.restoreTask) {
                copied.restoreTask();
                services_.snapshotter.runPendingRestore();
            }
            afterFallbacks(run);
        });
}

void SelectionCoordinator::afterFallbacks(const std::shared_ptr<Run>& run) {
    if (isStale(*run)) {
        restoreClipboard(*run);
        return;
    }
    if (HiddenTextMask::isMaskOnly(run->text)) {
        // The mask a hidden field shows for its text, from whichever road: the selection lies in
        // a password field that the bus did not describe.
        return silence(run, std::pair(Category::accessibility,
                                      "Capture silenced in secure field (" +
                                          run->appName.value_or(orUnknown(run->bundleID)) + ")"));
    }
    // Whether the clipboard held text matters where a paste may be offered: an editable place or
    // an empty field. Its read began with the capture.
    // With a selection the capsule does not wait for it: a late answer adds Paste to the capsule.
    auto& preflight = run->preflight;
    if (!preflight.initialHasClipboardText && run->clipboard.read) {
        preflight.initialHasClipboardText = run->clipboard.read->holdsText;
    }
    if (!preflight.initialHasClipboardText && isBlankText(run->text)) {
        return withClipboardText(run, Which::clipboard, [this, run] {
            run->preflight.initialHasClipboardText = run->clipboard.read->holdsText;
            decideEmptySelection(run);
        });
    }
    decideEmptySelection(run);
}

void SelectionCoordinator::decideEmptySelection(const std::shared_ptr<Run>& run) {
    if (isStale(*run)) {
        restoreClipboard(*run);
        return;
    }
    const auto& preflight = run->preflight;
    const auto& result = run->stage1.result;
    if (isBlankText(run->text)) {
        const bool pasteOnly = hasClipboardText(*run) && preflight.allowsEmptyEditablePaste &&
                               result.isHitTargetEditable && result.isEditable &&
                               preflight.config.showPasteInEmptyEditable;
        if (!pasteOnly) {
            // A gesture without a capsule says so, or a round with none would leave no trace.
            return silence(
                run, std::pair(Category::engine,
                               "Capture found no selection (" +
                                   orUnknown(run->appName ? run->appName : run->bundleID) + ", " +
                                   number::formatFixed(millisSince(preflight.startNs, nowNs()), 1) + " ms)"));
        }
        run->text.clear();
        run->channel = SelectionCaptureChannel::emptyEditable;
    }
    run->analysis = TextAnalysis::empty();
    if (run->text.empty()) {
        run->analyzeMs = 0;
    } else if (!run->fromClipboard && run->stage1.precomputedAnalysis) {
        run->analysis = *run->stage1.precomputedAnalysis;
        run->analyzeMs = run->stage1.precomputedAnalyzeMs;
    } else if (run->text.size() > mainThreadAnalysisLimit &&
               unicode::graphemeCountUpTo(run->text, mainThreadAnalysisLimit) > mainThreadAnalysisLimit) {
        // Every character takes a byte at least: a short text needs no count at all.
        std::weak_ptr<int> alive = alive_;
        auto& scheduler = services_.scheduler;
        const std::string home = services_.homeDirectory;
        services_.captureQueue.async([this, run, alive, &scheduler, home] {
            const auto start = uptimeNs(scheduler);
            auto analysis = analyzeSelection(run->text, home);
            const auto ms = millisSince(start, uptimeNs(scheduler));
            scheduler.post([this, run, alive, analysis = std::move(analysis), ms]() mutable {
                if (alive.expired()) {
                    restoreClipboard(*run);
                    return;
                }
                run->analysis = std::move(analysis);
                run->analyzeMs = ms;
                deliver(run);
            });
        });
        return;
    } else {
        const auto start = nowNs();
        run->analysis = analyzeSelection(run->text, services_.homeDirectory);
        run->analyzeMs = millisSince(start, nowNs());
    }
    deliver(run);
}

void SelectionCoordinator::deliver(const std::shared_ptr<Run>& run) {
    if (isStale(*run)) {
        restoreClipboard(*run);
        return;
    }
    // The enrichment need not wait for a held trigger: what it finds by then shows with the
    // capsule instead of widening it a moment later.
    if (!run->text.empty()) {
        startEnrichment(run);
    }
    whenFired(run, [this, run] { deliverFired(run); });
}

void SelectionCoordinator::deliverFired(const std::shared_ptr<Run>& run) {
    if (isStale(*run)) {
        restoreClipboard(*run);
        return;
    }
    const auto& preflight = run->preflight;
    const auto& result = run->stage1.result;
    const auto deliveredNs = nowNs();
    // What the user waited for beyond the gesture's own wait.
    const double totalMs = millisSince(run->firedNs, deliveredNs);
    SelectionContext context;
    context.id = Uuid::random();
    context.text = run->text;
    context.isEditable = result.isEditable;
    context.hasClipboardText = hasClipboardText(*run);
    context.takesClipboardKeys = run->takesKeys;
    context.sourcePID = run->pid;
    context.sourceBundleID = run->bundleID;
    context.sourceAppName = run->appName;
    if (result.targetWindowLayer) {
        context.sourceWindowLayer = *result.targetWindowLayer;
    }
    context.browserDomain = run->domain;
    const bool isGesture = !preflight.isManual && !preflight.isKeyboardSelection;
    if (run->profile.prefersMouseAnchorFallback && isGesture) {
        context.selectionRect = preflight.fallbackAnchorRect;
    } else if (run->kind == ProgramKind::terminal || run->fromClipboard) {
        // A terminal's bus gives no rectangle worth trusting (Konsole's is its window's corner), and
        // a text from a clipboard has none of its own: the gesture's place, else the pointer.
        context.selectionRect = preflight.fallbackAnchorRect;
    } else {
        context.selectionRect = result.selectionRect.value_or(preflight.fallbackAnchorRect);
    }
    context.mouseLocation = preflight.fallbackAnchorRect;
    context.captureChannel = run->channel;
    context.captureLatencyMs = totalMs;
    context.analysis = run->analysis;
    context.timestamp = services_.scheduler.wallNow();
    if (auto found = std::exchange(run->enrichment, std::nullopt)) {
        SelectionEnrichment::apply(context, std::move(*found));
    }
    run->delivered = context;

    activePresentedPID_ = run->pid;
    if (preflight.isPalette) {
        if (onPaletteSelectionCaptured) {
            onPaletteSelectionCaptured(context, run->previousApp);
        }
    } else if (onSelectionCaptured) {
        onSelectionCaptured(context);
    }
    restoreClipboard(*run);
    const auto appText = run->appName.value_or(run->bundleID.value_or("Unknown"));
    const auto channel = channelName(run->channel);
    const auto capturedLine = [appText, channel, totalMs](std::size_t characters) {
        return "Captured " + std::to_string(characters) + " chars from " + appText + " via " + channel +
               " in " + number::formatFixed(totalMs, 1) + "ms";
    };
    if (!run->analysis.isTruncatedForScanning) {
        log(Level::info, Category::engine,
            capturedLine(static_cast<std::size_t>(run->analysis.characterCount)));
    } else {
        // The analysis stopped counting at its limit; the whole count waits until the capsule is up.
        std::weak_ptr<int> alive = alive_;
        auto& scheduler = services_.scheduler;
        services_.captureQueue.async([this, run, alive, &scheduler, capturedLine] {
            const std::size_t characters = unicode::graphemeCount(run->text);
            scheduler.post([this, alive, line = capturedLine(characters)]() mutable {
                if (!alive.expired()) {
                    log(Level::info, Category::engine, std::move(line));
                }
            });
        });
    }
    log(Level::debug, Category::engine,
        "Capture timings (" + appText + ", " + channel + "): axMs=" +
            number::formatFixed(run->stage1.axMs, 2) + " pbMs=" + number::formatFixed(run->pbMs, 2) +
            " analyzeMs=" + number::formatFixed(run->analyzeMs, 2) +
            " totalMs=" + number::formatFixed(totalMs, 2));
    if (preflight.triggerInput) {
        log(Level::debug, Category::engine,
            gestureTimingsLine(*preflight.triggerInput, preflight.startNs, run->firedNs, deliveredNs));
    }
    if (!preflight.initialHasClipboardText && !context.hasClipboardText && context.isEditable) {
        withClipboardText(run, Which::clipboard, [this, run] {
            if (isStale(*run) || !run->clipboard.read->holdsText) {
                return;
            }
            // Joins what the enrichment may have added already.
            run->delivered->hasClipboardText = true;
            if (onContextEnriched) {
                onContextEnriched(*run->delivered);
            }
        });
    }
    finish(run);
}

void SelectionCoordinator::startEnrichment(const std::shared_ptr<Run>& run) {
    const auto questions =
        SelectionEnrichment::questionsFor(run->analysis, run->preflight.config, run->stage1.result.isEditable,
                                          run->profile, run->fromClipboard, run->pid, run->bundleID);
    if (questions.asksNothing()) {
        return;
    }
    if (activeEnrichment_) {
        activeEnrichment_->cancel();
    }
    CancellationToken token;
    activeEnrichment_ = token;
    const auto generation = run->preflight.generation;
    std::weak_ptr<int> alive = alive_;
    auto& scheduler = services_.scheduler;
    const auto selfPID = services_.workspace.selfPID();
    auto& environment = services_.environment;
    auto& dictionary = services_.dictionary;
    // The spell checker loads its dictionaries at its first word: off the main thread, as the
    // probe and the lookup.
    auto& spelling = services_.spellChecker;
    services_.enrichmentQueue.async([=, this, &environment, &dictionary, &spelling, &scheduler] {
        auto answers =
            SelectionEnrichment::find(questions, selfPID, environment, dictionary, spelling, token);
        if (!answers) {
            return;
        }
        scheduler.post([=, this, found = std::move(*answers)]() mutable {
            if (!alive.expired() && !token.isCancelled() && generation == captureGeneration_) {
                takeEnrichment(run, std::move(found));
            }
        });
    });
}

void SelectionCoordinator::takeEnrichment(const std::shared_ptr<Run>& run, SelectionEnrichment::Found found) {
    if (!run->delivered) {
        run->enrichment = std::move(found);
        return;
    }
    auto copy = *run->delivered;
    if (!SelectionEnrichment::apply(copy, std::move(found))) {
        return;
    }
    run->delivered = copy;
    if (onContextEnriched) {
        onContextEnriched(copy);
    }
}

}  // namespace glimmet
