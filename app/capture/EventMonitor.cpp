/*
 * Turns raw mouse, key and scroll events into selection triggers and requests to close the panels.
 * A left press stores its place, Shift state, click count and clipboard change counts; the release
 * compares itself with them and may schedule a trigger, which a later press or key can still
 * cancel. One trigger at most is pending, and a generation number makes the blocks of a cancelled
 * one do nothing. Callbacks to the owner are posted or scheduled, never run inside an input event,
 * while the provider functions are asked directly. The stored panel flag also decides whether the
 * tap delivers scrolling and, under `dismissals`, keys.
 */
#include "app/capture/EventMonitor.h"

#include <algorithm>
#include <cmath>

namespace glimmet {

namespace {

template <std::size_t N>
bool containsKeyCode(const std::uint32_t (&codes)[N], std::uint16_t code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// Only Control is excluded: Shift together with Option or Command still passes.
bool hasShiftAlone(std::uint64_t flags) {
    return (flags & InputEvent::shiftFlag) != 0 && (flags & InputEvent::controlFlag) == 0;
}

}  // namespace

EventMonitor::EventMonitor(InputEventTap& tap, Scheduler& scheduler, Clipboard& pasteboard,
                           Clipboard& primary, ScreenHeightCache& screenHeight)
    : tap_(tap),
      scheduler_(scheduler),
      pasteboard_(pasteboard),
      primary_(primary),
      screenHeight_(screenHeight) {}

EventMonitor::~EventMonitor() {
    stop();
}

bool EventMonitor::start(Watch watch) {
    if (isRunning_) {
        // A gesture or trigger begun under the old watch must not finish under the new one.
        // Starting again with the same watch leaves both untouched.
        if (watch != watch_) {
            cancelPendingTrigger();
            resetGesture();
            watch_ = watch;
            updateKeys();
        }
        return true;
    }
    watch_ = watch;
    screenHeight_.height();
    // Read before the taps start, because the scroll tap and the key reading are both set from
    // this flag below.
    isPanelVisible_ = isPanelVisibleProvider ? isPanelVisibleProvider() : false;
    if (!tap_.startMain([this](const InputEvent& event) { handleMainEvent(event); })) {
        isRunning_ = false;
        return false;
    }
    // Without it the monitor still runs, only scrolling no longer dismisses.
    scrollTapInstalled_ = tap_.startScroll([this](const InputEvent& event) {
        if (event.kind == InputEvent::Kind::scrollWheel) {
            handleScrollWheel(event);
        }
    });
    if (scrollTapInstalled_) {
        tap_.setScrollEnabled(isPanelVisible_);
    }
    isRunning_ = true;
    // Has to follow `isRunning_ = true`, since updateKeys does nothing for a stopped monitor.
    updateKeys();
    return true;
}

// Can be called at any time, also when not running: the tap is touched only if start succeeded.
// The tap's callbacks capture `this`, so the destructor relies on this call to end them.
void EventMonitor::stop() {
    cancelPendingTrigger();
    resetGesture();
    // Clicks while stopped go unseen: an older one tells nothing of them.
    lastPlainClick_.reset();
    ignoringCurrentMouseSequence_ = false;
    isPanelVisible_ = false;
    if (isRunning_) {
        if (scrollTapInstalled_) {
            tap_.setScrollEnabled(false);
        }
        tap_.stop();
    }
    scrollTapInstalled_ = false;
    isRunning_ = false;
}

void EventMonitor::setPanelVisible(bool visible) {
    if (visible == isPanelVisible_) {
        return;
    }
    isPanelVisible_ = visible;
    if (isRunning_ && scrollTapInstalled_) {
        tap_.setScrollEnabled(visible);
    }
    updateKeys();
}

void EventMonitor::updateKeys() {
    if (isRunning_) {
        tap_.setKeysEnabled(watch_ == Watch::gestures || isPanelVisible_);
    }
}

void EventMonitor::handleMainEvent(const InputEvent& event) {
    switch (event.kind) {
        case InputEvent::Kind::leftMouseDown:
            handleMouseDown(event);
            break;
        case InputEvent::Kind::leftMouseUp:
            handleMouseUp(event);
            break;
        case InputEvent::Kind::rightMouseDown:
            handleRightMouseDown(event);
            break;
        case InputEvent::Kind::keyDown:
            handleKeyDown(event);
            break;
        case InputEvent::Kind::scrollWheel:
            break;
    }
}

bool EventMonitor::panelIsVisible() const {
    // The stored flag can lag behind the real panels, so the provider is asked as well. After
    // hidePanelState this may therefore still be true until the owner has closed them.
    return isPanelVisible_ || (isPanelVisibleProvider && isPanelVisibleProvider());
}

// Lowers the flag at once, ahead of the posted dismissal, so that scroll events, and keys under
// `dismissals`, are switched off without waiting for the owner.
void EventMonitor::hidePanelState() {
    if (!isPanelVisible_) {
        return;
    }
    isPanelVisible_ = false;
    if (isRunning_ && scrollTapInstalled_) {
        tap_.setScrollEnabled(false);
    }
    updateKeys();
}

void EventMonitor::resetGesture() {
    mouseDownLocation_.reset();
    mouseDownChangeCounts_ = {};
    mouseDownHadShift_ = false;
    clickCount_ = 0;
}

void EventMonitor::handleMouseDown(const InputEvent& event) {
    if (panelIsVisible()) {
        const ScreenPoint appKitPoint = screenHeight_.toBottomLeft(event.location);
        // The panel test wants a bottom-left origin, while events carry the other one. The flag
        // set here makes the matching release be swallowed too, so a click or drag begun on a
        // panel never becomes a trigger.
        if (isPointInsidePanelProvider && isPointInsidePanelProvider(appKitPoint)) {
            cancelPendingTrigger();
            resetGesture();
            ignoringCurrentMouseSequence_ = true;
            return;
        }
        // An outside click closes the panels and may itself begin the next selection. The third
        // press of a triple-click continues the gesture whose capsule is up: the line's capsule
        // then replaces the word's in place instead of closing it and opening a second one.
        if (event.clickState < 2) {
            hidePanelState();
            requestDismiss(DismissReason::outsideClick);
        }
    }
    ignoringCurrentMouseSequence_ = false;
    // A new press overrides a trigger still waiting: the third press of a triple click drops the
    // double click's trigger, and its own release schedules another with a count of 3.
    cancelPendingTrigger();
    // A press outside the panels begins what may select anew.
    lastPlainClick_.reset();
    mouseDownLocation_ = event.location;
    // As they stood at the press: a program that claimed a selection before this one read the
    // press (Emacs selects a double-clicked word at the second press) claimed it for the gesture.
    mouseDownChangeCounts_ = MouseDownChangeCounts{pasteboard_.changeCountAt(event.serverTime),
                                                   primary_.changeCountAt(event.serverTime)};
    mouseDownHadShift_ = (event.flags & InputEvent::shiftFlag) != 0;
    clickCount_ = event.clickState;
    if (watch_ == Watch::gestures && onPointerPressed) {
        scheduler_.post([this, alive = std::weak_ptr<int>(alive_)] {
            if (alive.lock() && onPointerPressed) {
                onPointerPressed();
            }
        });
    }
}

void EventMonitor::handleMouseUp(const InputEvent& event) {
    if (ignoringCurrentMouseSequence_) {
        ignoringCurrentMouseSequence_ = false;
        resetGesture();
        return;
    }
    // A release without a known press, for example when the monitor was started with the button
    // already down, has nothing to be measured against.
    if (!mouseDownLocation_) {
        resetGesture();
        return;
    }
    // The press's values are copied out first, because resetGesture clears them before they are
    // used below.
    const ScreenPoint down = *mouseDownLocation_;
    const double distance = std::hypot(event.location.x - down.x, event.location.y - down.y);
    const std::int64_t clicks = clickCount_;
    const MouseDownChangeCounts counts = mouseDownChangeCounts_;
    // Shift counts if it was held at either end of the click, so letting go of it just before the
    // button does not turn the click into a plain one.
    const bool shift = (event.flags & InputEvent::shiftFlag) != 0 || mouseDownHadShift_;
    const bool commandOrControl = (event.flags & (InputEvent::commandFlag | InputEvent::controlFlag)) != 0;
    resetGesture();
    const int m = std::max(debounceMs, 0);

    const PlainClick release{event.location, primary_.changeCount(), scheduler_.now()};
    const bool plain = distance < dragThreshold && clicks == 1 && !shift;
    // Told before the watch is looked at, so both watches report every release that had a press
    // outside the panels.
    tellRelease(release, plain);
    if (watch_ == Watch::dismissals) {
        if (plain) {
            lastPlainClick_ = release;
        }
        return;
    }
    if (distance >= dragThreshold) {
        // With the default debounce of 20 a drag fires without delay. From 31 on it waits an
        // eighth, capped at 12 ms: 80 gives 10, and 200 gives 25, cut to 12.
        const int delay = debounceMs < 31 ? 0 : std::min(m / 8, 12);
        scheduleTrigger(TriggerEvent{TriggerEvent::DragSelection{down, event.location, counts}}, delay,
                        event);
    } else if (clicks >= 2) {
        // Distance is tested first, so a double click dragged past the threshold counts as a drag.
        // At the default debounce the cap makes this wait 16 ms, and the Shift click below 12 ms.
        scheduleTrigger(TriggerEvent{TriggerEvent::MultiClick{event.location, clicks, counts}},
                        std::min(m, 16), event);
    } else if (clicks == 1 && shift && !commandOrControl) {
        // A Shift click with Command or Control held raises nothing and is not remembered as a
        // plain click either.
        scheduleTrigger(TriggerEvent{TriggerEvent::ShiftClickSelection{event.location, counts}},
                        std::min(m, 12), event);
    } else if (clicks == 1 && !shift) {
        lastPlainClick_ = release;
    }
}

void EventMonitor::tellRelease(const PlainClick& release, bool plain) {
    if (!onLeftReleased) {
        return;
    }
    scheduler_.post([this, alive = std::weak_ptr<int>(alive_), release, plain] {
        if (alive.lock() && onLeftReleased) {
            onLeftReleased(release, plain);
        }
    });
}

void EventMonitor::handleRightMouseDown(const InputEvent& event) {
    // Done before the panel test, so a right press on a panel also drops a waiting trigger.
    cancelPendingTrigger();
    // A right click on a panel opens its own menu (the bubble's text can be copied in part).
    if (panelIsVisible() && isPointInsidePanelProvider &&
        isPointInsidePanelProvider(screenHeight_.toBottomLeft(event.location))) {
        return;
    }
    if (panelIsVisible()) {
        hidePanelState();
        requestDismiss(DismissReason::rightClick);
    }
}

void EventMonitor::handleKeyDown(const InputEvent& event) {
    constexpr int keyboardSelectionDelayMs = 140;
    // The program's own keystrokes and the presses of its hotkeys are not the user typing.
    const bool ownOrHotkey =
        event.isOwnSynthetic || (isHotkeyProvider && isHotkeyProvider(event.keyCode, event.flags));
    const bool extendsSelection = watch_ == Watch::gestures && hasShiftAlone(event.flags) &&
                                  containsKeyCode(selectionKeyCodes, event.keyCode);
    const bool visible = panelIsVisible();
    // With no panel to close and no trigger to cancel, the only key of interest is one that
    // extends a selection.
    if (!visible && !hasPendingTrigger_) {
        if (extendsSelection && !ownOrHotkey) {
            scheduleTrigger(TriggerEvent{TriggerEvent::KeyboardSelection{}}, keyboardSelectionDelayMs, event);
        }
        return;
    }
    // Pressing a modifier by itself neither closes a panel nor cancels a trigger; it may be the
    // start of a Shift+arrow.
    if (ownOrHotkey || containsKeyCode(modifierKeyCodes, event.keyCode)) {
        return;
    }
    if (extendsSelection) {
        // Each further extending key restarts the 140 ms, so a run of Shift+arrow presses gives
        // one trigger after the last. A panel that shows stays open meanwhile.
        scheduleTrigger(TriggerEvent{TriggerEvent::KeyboardSelection{}}, keyboardSelectionDelayMs, event);
        return;
    }
    cancelPendingTrigger();
    if (visible) {
        hidePanelState();
        requestDismiss(DismissReason::keyDown, event.serverTime);
    }
}

void EventMonitor::handleScrollWheel(const InputEvent& event) {
    if (!panelIsVisible()) {
        return;
    }
    // An event whose four deltas are all zero moved nothing and must not close a panel.
    if (event.pointDelta1 == 0 && event.pointDelta2 == 0 && event.lineDelta1 == 0 && event.lineDelta2 == 0) {
        return;
    }
    // Scrolling a panel's own text or chips, either way, is reading it, not leaving it.
    if (isPointInsidePanelProvider &&
        isPointInsidePanelProvider(screenHeight_.toBottomLeft(event.location))) {
        return;
    }
    hidePanelState();
    requestDismiss(DismissReason::scroll);
}

void EventMonitor::scheduleTrigger(const TriggerEvent& event, int delayMs, const InputEvent& input) {
    cancelPendingTrigger();
    // Read after the cancel above, which may have raised it. The blocks below carry this value and
    // compare it when they run.
    const std::uint64_t generation = triggerGeneration_;
    hasPendingTrigger_ = true;
    pendingInput_ = TriggerInput{input.seenAt, input.serverTime};
    if (delayMs <= 0) {
        // A posted block has no handle to drop, so the generation check in fire is what stops it
        // after a cancel.
        scheduler_.post([this, alive = std::weak_ptr<int>(alive_), generation, event] {
            if (alive.lock()) {
                fire(generation, event);
            }
        });
        return;
    }
    if (onTriggerScheduled) {
        scheduler_.post([this, alive = std::weak_ptr<int>(alive_), generation, event] {
            // The trigger may have fired or been cancelled before this turn came. Recording the
            // generation here, not at scheduling, means a cancel is told only to an owner who
            // heard of the trigger.
            if (alive.lock() && hasPendingTrigger_ && triggerGeneration_ == generation &&
                onTriggerScheduled) {
                announcedGeneration_ = generation;
                onTriggerScheduled(event);
            }
        });
    }
    debounceWorkItem_ = scheduler_.schedule(std::chrono::milliseconds(delayMs), [this, generation, event] {
        // Dropping the handle may free this block's captures: keep copies.
        const std::uint64_t g = generation;
        const TriggerEvent e = event;
        debounceWorkItem_.reset();
        fire(g, e);
    });
}

void EventMonitor::fire(std::uint64_t generation, const TriggerEvent& event) {
    if (triggerGeneration_ != generation) {
        return;
    }
    hasPendingTrigger_ = false;
    announcedGeneration_.reset();
    // Set before onTrigger runs, so lastTriggerInput() read inside that callback belongs to this
    // very trigger.
    triggerInput_ = pendingInput_;
    if (onTrigger) {
        onTrigger(event);
    }
}

void EventMonitor::cancelPendingTrigger() {
    if (!hasPendingTrigger_ && !debounceWorkItem_) {
        return;
    }
    // Must be compared before the generation is raised below, or an announced trigger would no
    // longer match.
    const bool announced = announcedGeneration_ == triggerGeneration_;
    announcedGeneration_.reset();
    ++triggerGeneration_;
    debounceWorkItem_.reset();
    hasPendingTrigger_ = false;
    if (announced) {
        scheduler_.post([this, alive = std::weak_ptr<int>(alive_)] {
            if (alive.lock() && onTriggerCancelled) {
                onTriggerCancelled();
            }
        });
    }
}

void EventMonitor::requestDismiss(DismissReason reason, std::optional<std::uint32_t> keyTime) {
    scheduler_.post([this, alive = std::weak_ptr<int>(alive_), reason, keyTime] {
        if (!alive.lock()) {
            return;
        }
        // This watch and the program's windows read the same key apart: the Enter that ran a
        // palette entry may come here after the palette took it, closed and opened the entry's
        // bubble. A key one of our windows read is not the user typing elsewhere.
        if (keyTime && isOwnWindowKeyProvider && isOwnWindowKeyProvider(*keyTime)) {
            // handleKeyDown had already lowered the flag for this key. Raising it again switches
            // scroll and key reading back on for the panel that still shows.
            if (panelIsVisible()) {
                setPanelVisible(true);
            }
            return;
        }
        if (onDismiss) {
            onDismiss(reason);
        }
    });
}

}  // namespace glimmet
