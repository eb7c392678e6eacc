#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/capture/ScreenHeightCache.h"
#include "app/capture/TriggerEvent.h"
#include "app/platform/Clipboard.h"
#include "app/platform/InputEventTap.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

// Watches the mouse and keyboard in every application for the gestures that usually end a text
// selection and raises a trigger after a short debounce; reports the input that must close the
// floating panels. Never consumes an event. Main thread only; callbacks always run from a later
// turn of the main loop, never from inside an input callback.
class EventMonitor {
  public:
    EventMonitor(InputEventTap& tap, Scheduler& scheduler, Clipboard& pasteboard, Clipboard& primary,
                 ScreenHeightCache& screenHeight);
    ~EventMonitor();
    EventMonitor(const EventMonitor&) = delete;
    EventMonitor& operator=(const EventMonitor&) = delete;

    // Minimum pointer travel in points between mouse-down and mouse-up for a drag.
    double dragThreshold = 4.0;
    // The gesture delays derive from it; a negative value counts as 0.
    int debounceMs = 20;
    std::function<bool()> isPanelVisibleProvider;
    // The point is in bottom-left-origin screen coordinates.
    std::function<bool(ScreenPoint)> isPointInsidePanelProvider;
    // Whether a key-down is the press of a registered global hotkey, which is not typing.
    std::function<bool(std::uint16_t keyCode, std::uint64_t flags)> isHotkeyProvider;
    // Whether the key pressed at this display-server time went to one of the program's own windows
    // (the palette reads its keys itself); asked as a key's dismissal is delivered.
    std::function<bool(std::uint32_t serverTime)> isOwnWindowKeyProvider;
    std::function<void(const TriggerEvent&)> onTrigger;
    std::function<void(DismissReason)> onDismiss;
    // A left press that may begin a selection: the gesture's release is still to come.
    std::function<void()> onPointerPressed;
    // A trigger that waits out a delay (a double click waiting for a possible third click) is told
    // when it is scheduled, and again when it is then cancelled, so that the owner may read the
    // selection meanwhile. Both from a later turn; neither for a trigger without a delay.
    std::function<void(const TriggerEvent&)> onTriggerScheduled;
    std::function<void()> onTriggerCancelled;

    // What a running monitor raises. `gestures`: the gestures that end a selection, and the input
    // that closes the panels. `dismissals`: only that input and the plain clicks, for the modes
    // without the automatic pop-up (a panel the hotkey opened still goes with a click elsewhere,
    // and a click that cleared a selection is still known); the keyboard is read only while a
    // panel shows.
    enum class Watch { gestures, dismissals };

    // True when the monitor runs afterwards (also when it already ran); a running monitor takes
    // the new watch.
    bool start(Watch watch = Watch::gestures);
    void stop();
    void setPanelVisible(bool visible);
    bool isRunning() const { return isRunning_; }
    bool watchesGestures() const { return isRunning_ && watch_ == Watch::gestures; }

    // When the input that raised the latest trigger (a release, a key) was read, and the display
    // server's time of it: the start of the gesture's timings.
    struct TriggerInput {
        std::chrono::steady_clock::time_point seenAt{};
        std::uint32_t serverTime = 0;
    };
    const TriggerInput& lastTriggerInput() const { return triggerInput_; }

    // The latest press outside the panels when it was a plain click (one press and release, no
    // drag, no Shift), with PRIMARY's change count and the time at its release: a terminal or a Qt
    // text clears its selection on one yet keeps PRIMARY, which then holds no selection the
    // program shows.
    struct PlainClick {
        ScreenPoint point;
        std::int64_t primaryChangeCount = 0;
        Scheduler::TimePoint at;
    };
    const std::optional<PlainClick>& lastPlainClick() const { return lastPlainClick_; }
    // Every left press and release outside the panels, as it ended: where, PRIMARY's change count
    // and the time at its release, and whether it was a plain click. Told from a later turn.
    std::function<void(const PlainClick& release, bool plain)> onLeftReleased;

    static constexpr std::uint32_t modifierKeyCodes[] = {54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    static constexpr std::uint32_t selectionKeyCodes[] = {115, 116, 119, 121, 123, 124, 125, 126};

  private:
    void handleMainEvent(const InputEvent& event);
    void handleMouseDown(const InputEvent& event);
    void handleMouseUp(const InputEvent& event);
    void handleRightMouseDown(const InputEvent& event);
    void handleKeyDown(const InputEvent& event);
    void handleScrollWheel(const InputEvent& event);

    bool panelIsVisible() const;
    void hidePanelState();
    // Keys are read while gestures are watched or a panel shows.
    void updateKeys();
    void resetGesture();
    void scheduleTrigger(const TriggerEvent& event, int delayMs, const InputEvent& input);
    void cancelPendingTrigger();
    // `keyTime`: the display server's time of the key press that asks for it.
    void requestDismiss(DismissReason reason, std::optional<std::uint32_t> keyTime = std::nullopt);
    void tellRelease(const PlainClick& release, bool plain);
    void fire(std::uint64_t generation, const TriggerEvent& event);

    InputEventTap& tap_;
    Scheduler& scheduler_;
    Clipboard& pasteboard_;
    Clipboard& primary_;
    ScreenHeightCache& screenHeight_;

    bool isRunning_ = false;
    Watch watch_ = Watch::gestures;
    bool scrollTapInstalled_ = false;
    bool isPanelVisible_ = false;
    std::optional<ScreenPoint> mouseDownLocation_;
    MouseDownChangeCounts mouseDownChangeCounts_;
    bool mouseDownHadShift_ = false;
    std::int64_t clickCount_ = 0;
    bool ignoringCurrentMouseSequence_ = false;
    std::unique_ptr<ScheduledCall> debounceWorkItem_;
    bool hasPendingTrigger_ = false;
    std::uint64_t triggerGeneration_ = 0;
    TriggerInput pendingInput_;
    // The generation of the pending trigger whose scheduling was told.
    std::optional<std::uint64_t> announcedGeneration_;
    TriggerInput triggerInput_;
    std::optional<PlainClick> lastPlainClick_;
    // Queued blocks hold this weakly, so they do nothing once the monitor is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
