/*
 * Feeds made-up input events into an EventMonitor and checks which triggers, announcements and
 * dismissals come out, in what order and after what delay. The fixture wires the monitor to a fake
 * tap, two fake clipboards and a virtual clock, and its callbacks append what they are told to
 * vectors. Emitting an event only queues the outcome, so a test has to run or advance the
 * scheduler before it reads those vectors. The monitor must be started before input has an effect,
 * and its panel state is set by hand or through a provider. Two short tests at the end cover the
 * screen height cache and the names of the dismissal reasons.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/capture/EventMonitor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeInputEventTap.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using std::chrono::milliseconds;
using Kind = InputEvent::Kind;

constexpr std::uint64_t shift = InputEvent::shiftFlag;
constexpr std::uint64_t control = InputEvent::controlFlag;
constexpr std::uint64_t option = InputEvent::optionFlag;
constexpr std::uint64_t command = InputEvent::commandFlag;
constexpr std::uint16_t leftArrow = 123;
constexpr std::uint16_t rightArrow = 124;
constexpr std::uint16_t letterA = 0;
constexpr std::uint16_t shiftKey = 56;

// Leaves seenAt, serverTime, the key code and the scroll deltas as InputEvent sets them up; a test
// that depends on one of them fills it in before emitting.
InputEvent eventOf(Kind kind, ScreenPoint location = {}, std::uint64_t flags = 0, std::int64_t clicks = 0) {
    InputEvent event;
    event.kind = kind;
    event.location = location;
    event.flags = flags;
    event.clickState = clicks;
    return event;
}

class EventMonitorTest : public ::testing::Test {
  protected:
    EventMonitorTest() {
        monitor.onTrigger = [this](const TriggerEvent& event) {
            triggers.push_back(event);
            // Only the last time is ever read, so a test may clear triggers alone without
            // upsetting msUntilTrigger.
            triggerTimes.push_back(scheduler.now());
        };
        monitor.onDismiss = [this](DismissReason reason) {
            dismissals.push_back(reason);
            // Sampled inside the callback, because the order matters: a test can tell whether the
            // scroll tap was already off when the dismissal was delivered.
            scrollEnabledAtDismiss.push_back(tap.scrollEnabled);
        };
    }

    void down(double x, double y, std::int64_t clicks = 1, std::uint64_t flags = 0) {
        tap.emit(eventOf(Kind::leftMouseDown, {x, y}, flags, clicks));
    }
    // The release carries click state 0, so a multi-click's count has to come from the press
    // before it.
    void up(double x, double y, std::uint64_t flags = 0) {
        tap.emit(eventOf(Kind::leftMouseUp, {x, y}, flags));
    }
    void key(std::uint16_t code, std::uint64_t flags = 0, bool own = false) {
        InputEvent event = eventOf(Kind::keyDown);
        event.keyCode = code;
        event.flags = flags;
        event.isOwnSynthetic = own;
        tap.emit(event);
    }
    // Sets one pixel delta and one line delta on different axes, so scroll(0.5, 0) and scroll(0,
    // 1) each exercise a single field while the rest stay still.
    void scroll(double pointDelta, std::int64_t lineDelta) {
        InputEvent event = eventOf(Kind::scrollWheel);
        event.pointDelta1 = pointDelta;
        event.lineDelta2 = lineDelta;
        tap.emit(event);
    }
    // Milliseconds from now until the next trigger, or -1 when none comes within a second.
    long msUntilTrigger() {
        // Steps the virtual clock a millisecond at a time and stops at the first new trigger. That
        // also flushes the trigger, so the caller's next press has nothing left to cancel. A
        // result of -1 leaves the clock a full second later.
        const auto from = scheduler.now();
        const std::size_t before = triggers.size();
        scheduler.runPosted();
        // The first pass advances by 0 to catch work due right now, and the later passes add 1 ms
        // each. A trigger due in 16 ms is thus found on the pass with ms == 16, after exactly 16
        // ms.
        for (int ms = 0; ms <= 1000 && triggers.size() == before; ++ms) {
            scheduler.advance(milliseconds(ms == 0 ? 0 : 1));
        }
        if (triggers.size() == before) {
            return -1;
        }
        // Uses the time recorded in the callback, not the loop counter, so a trigger run by
        // runPosted counts as 0.
        return static_cast<long>(
            std::chrono::duration_cast<milliseconds>(triggerTimes.back() - from).count());
    }

    VirtualScheduler scheduler;
    FakeInputEventTap tap;
    FakeClipboard pasteboard;
    FakeClipboard primary;
    // The fixed height of 1000 makes the flipped coordinates easy to check: y = 300 from the top
    // becomes 700 from the bottom.
    ScreenHeightCache screen{[] { return std::optional<double>(1000); }};
    // Built from the members above it, so it has to stay below them: members are constructed in
    // declaration order and destroyed in reverse, which lets the monitor go before the tap and
    // scheduler it uses.
    EventMonitor monitor{tap, scheduler, pasteboard, primary, screen};
    std::vector<TriggerEvent> triggers;
    std::vector<Scheduler::TimePoint> triggerTimes;
    std::vector<DismissReason> dismissals;
    std::vector<bool> scrollEnabledAtDismiss;
};

// In these cases a multi-click waits for the debounce capped at 16 ms and a Shift click for the
// debounce capped at 12, with a negative value counting as 0. A debounce of 20 therefore gives 16
// and 12. A drag does not wait at all up to 30, then 3 ms at 31 and 12 ms at 200.
TEST_F(EventMonitorTest, GestureDelaysFollowTheDebounce) {
    struct Case {
        int debounce;
        long drag, multi, shiftClick;
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{8, 0, 8, 8}, Case{20, 0, 16, 12}, Case{30, 0, 16, 12},
                         Case{31, 3, 16, 12}, Case{200, 12, 16, 12}, Case{-5, 0, 0, 0}}) {
        SCOPED_TRACE(c.debounce);
        monitor.debounceMs = c.debounce;
        ASSERT_TRUE(monitor.start());
        down(10, 10);
        up(60, 10);
        // The wait has to finish before the next press, since a press cancels a trigger that is
        // still pending.
        EXPECT_EQ(msUntilTrigger(), c.drag);
        down(10, 10, 2);
        up(10, 10);
        EXPECT_EQ(msUntilTrigger(), c.multi);
        down(10, 10, 1, shift);
        up(10, 10, shift);
        EXPECT_EQ(msUntilTrigger(), c.shiftClick);
        monitor.stop();
    }
}

// A delayed trigger is announced from the next turn, so its owner may read meanwhile; a press
// within the wait cancels it and says so; a trigger without a delay is not announced. The fired
// trigger's input is the release that scheduled it.
TEST_F(EventMonitorTest, ADelayedTriggerIsAnnouncedAndItsCancellationTold) {
    std::vector<TriggerEvent> scheduled;
    int cancelled = 0;
    monitor.onTriggerScheduled = [&](const TriggerEvent& event) { scheduled.push_back(event); };
    monitor.onTriggerCancelled = [&] { ++cancelled; };
    ASSERT_TRUE(monitor.start());

    down(10, 10, 2);
    // Built by hand because up() sets neither time, and both must come back through
    // lastTriggerInput().
    InputEvent release = eventOf(Kind::leftMouseUp, {10, 10});
    release.seenAt = scheduler.now();
    release.serverTime = 4242;
    tap.emit(release);
    EXPECT_TRUE(scheduled.empty()) << "never from inside the input's own call";
    // Runs the announcement without moving the clock, so the trigger itself still has its whole 16
    // ms to wait, as the measurement below confirms.
    scheduler.runPosted();
    ASSERT_EQ(scheduled.size(), 1u);
    const MouseDownChangeCounts counts{pasteboard.changeCount(), primary.changeCount()};
    EXPECT_EQ(scheduled[0], (TriggerEvent{TriggerEvent::MultiClick{{10, 10}, 2, counts}}));
    EXPECT_EQ(msUntilTrigger(), 16);
    EXPECT_EQ(monitor.lastTriggerInput().serverTime, 4242u);
    EXPECT_EQ(monitor.lastTriggerInput().seenAt, release.seenAt);
    // Gives a wrongly queued cancellation one more turn to show up before the count is checked.
    scheduler.runPosted();
    EXPECT_EQ(cancelled, 0) << "a trigger that fired was not cancelled";

    down(10, 10, 2);
    up(10, 10);
    scheduler.runPosted();
    ASSERT_EQ(scheduled.size(), 2u);
    down(10, 10, 3);  // the third click comes within the wait
    scheduler.runPosted();
    EXPECT_EQ(cancelled, 1);

    // Cancelled before its announcement ran: neither is told.
    up(10, 10);
    // This press follows the triple click's release within the same turn, so the trigger is gone
    // before its announcement could run. Both counts therefore stay where they were.
    down(40, 40, 1);
    scheduler.runPosted();
    EXPECT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(cancelled, 1);

    up(90, 40);  // a drag: no delay, no announcement
    scheduler.runPosted();
    EXPECT_EQ(scheduled.size(), 2u);
    // One from the first double click and one from this drag; the two cancelled multi-clicks add
    // nothing.
    EXPECT_EQ(triggers.size(), 2u);
}

TEST_F(EventMonitorTest, ADebounceOfZeroFiresOnTheNextTurnNeverInsideTheEvent) {
    monitor.debounceMs = 0;
    ASSERT_TRUE(monitor.start());
    down(0, 0);
    up(50, 0);
    EXPECT_TRUE(triggers.empty());
    // The clock does not move here: with a debounce of 0 the trigger is queued work for the next
    // turn, not a timer that needs time to pass.
    scheduler.runPosted();
    EXPECT_EQ(triggers.size(), 1u);
}

// A press that may begin a selection is told from a later turn, before its release; a press on
// one of the program's own panels begins none.
TEST_F(EventMonitorTest, APressThatMayBeginASelectionIsToldOnTheNextTurn) {
    int presses = 0;
    monitor.onPointerPressed = [&] { ++presses; };
    ASSERT_TRUE(monitor.start());
    down(10, 10);
    EXPECT_EQ(presses, 0) << "never inside the event";
    scheduler.runPosted();
    EXPECT_EQ(presses, 1);
    up(10, 10);

    monitor.isPanelVisibleProvider = [] { return true; };
    monitor.isPointInsidePanelProvider = [](ScreenPoint) { return true; };
    down(20, 20);
    scheduler.runPosted();
    EXPECT_EQ(presses, 1);
}

TEST_F(EventMonitorTest, GesturesAreClassifiedWithTheirPointsAndMouseDownCounts) {
    ASSERT_TRUE(monitor.start());
    // Two different counts, so that swapping the clipboards in the trigger would fail the
    // comparison.
    pasteboard.count = 7;
    primary.count = 40;
    down(100, 200);
    pasteboard.count = 8;  // the gesture's own changes do not count
    up(104, 200);
    EXPECT_NE(msUntilTrigger(), -1) << "exactly the threshold is a drag";
    EXPECT_EQ(
        triggers.back(),
        (TriggerEvent{TriggerEvent::DragSelection{{100, 200}, {104, 200}, MouseDownChangeCounts{7, 40}}}));

    struct Case {
        const char* name;
        std::int64_t clicks;
        std::uint64_t downFlags, upFlags;
        double travel;
        std::optional<TriggerEvent> expected;
    };
    // The first gesture raised the pasteboard's count to 8 after its press, so the presses below
    // start from 8 and 40.
    const MouseDownChangeCounts counts{8, 40};
    // The cases settle which rule wins: enough travel turns a double click into a drag, Shift at
    // the press alone is sufficient for a Shift click, and Command or Control beside it rules the
    // gesture out. A travel of 3.99 stays below the threshold of 4 that the drag above just met.
    const std::vector<Case> cases = {
        {"just under the threshold, one click", 1, 0, 0, 3.99, std::nullopt},
        {"triple click", 3, 0, 0, 1, TriggerEvent{TriggerEvent::MultiClick{{11, 10}, 3, counts}}},
        {"double click ending in a drag", 2, 0, 0, 30,
         TriggerEvent{TriggerEvent::DragSelection{{10, 10}, {40, 10}, counts}}},
        {"shift-click", 1, shift, shift, 0,
         TriggerEvent{TriggerEvent::ShiftClickSelection{{10, 10}, counts}}},
        {"shift held only at mouse-down", 1, shift, 0, 0,
         TriggerEvent{TriggerEvent::ShiftClickSelection{{10, 10}, counts}}},
        {"shift-command click", 1, shift | command, shift | command, 0, std::nullopt},
        {"shift-control click", 1, shift | control, shift | control, 0, std::nullopt},
        {"plain click", 1, 0, 0, 0, std::nullopt},
        {"click state 0", 0, shift, shift, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case so that index 0 is this case's own trigger.
        triggers.clear();
        down(10, 10, c.clicks, c.downFlags);
        // The travel goes on the release, and a multi-click reports the release point: pressed at
        // x = 10 with a travel of 1, the triple click is expected at 11.
        up(10 + c.travel, 10, c.upFlags);
        if (c.expected) {
            EXPECT_NE(msUntilTrigger(), -1);
            ASSERT_EQ(triggers.size(), 1u);
            EXPECT_EQ(triggers[0], *c.expected);
        } else {
            EXPECT_EQ(msUntilTrigger(), -1);
        }
    }
    // Clicks dismiss nothing here because no panel was ever shown.
    EXPECT_TRUE(dismissals.empty());
}

// The counts stand as they did at the press by the display server's clock: a program that took
// PRIMARY for the click before the monitor read the click took it for the gesture.
TEST_F(EventMonitorTest, TheMouseDownCountsAreThoseAtThePressesServerTime) {
    ASSERT_TRUE(monitor.start());
    struct Case {
        const char* name;
        std::uint32_t claimedAt;  // by the server's clock; the press is at 5000
        std::int64_t primaryAtPress;
    };
    const std::vector<Case> cases = {
        {"claimed before the press", 4990, 2},
        {"claimed for the press, before it was read", 5003, 1},
        {"claimed in the press's millisecond", 5000, 1},
        {"the clock wrapped between press and claim", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        triggers.clear();
        // Count and change times both start afresh, so a claim from an earlier case cannot affect
        // the count looked up for this press.
        primary.count = 1;
        primary.changeTimes.clear();
        // The claim time 2 marks the wrapped case: measured from a press at 0xFFFFFFF0 it lies 18
        // ticks later, although the plain number is smaller.
        const std::uint32_t pressAt = c.claimedAt == 2 ? 0xFFFFFFF0U : 5000;
        // The claim raises the count from 1 to 2 before the press is emitted in every case. Only
        // its server time decides the outcome: 4990 is before the press at 5000 and gives 2, while
        // 5000 and 5003 give the earlier count of 1.
        primary.replaceByOther({{{"text/plain", "word"}}}, c.claimedAt);
        InputEvent press = eventOf(Kind::leftMouseDown, {10, 10}, 0, 2);
        press.serverTime = pressAt;
        tap.emit(press);
        up(10, 10);
        EXPECT_NE(msUntilTrigger(), -1);
        ASSERT_EQ(triggers.size(), 1u);
        const MouseDownChangeCounts counts{pasteboard.changeCount(), c.primaryAtPress};
        EXPECT_EQ(triggers[0], (TriggerEvent{TriggerEvent::MultiClick{{10, 10}, 2, counts}}));
    }
}

TEST_F(EventMonitorTest, ShiftWithArrowsTriggersOnce140MsAfterTheLastPress) {
    ASSERT_TRUE(monitor.start());
    // The presses come at 0, 100, 200, 300 and 400 ms and each restarts the wait. The loop ends
    // 100 ms after the last one, so the 39 ms below reach 139 and one more reaches 140.
    for (int i = 0; i < 5; ++i) {
        key(rightArrow, shift);
        scheduler.advance(milliseconds(100));
    }
    EXPECT_TRUE(triggers.empty());
    scheduler.advance(milliseconds(39));
    EXPECT_TRUE(triggers.empty());
    scheduler.advance(milliseconds(1));
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0], TriggerEvent{TriggerEvent::KeyboardSelection{}});
    scheduler.advance(milliseconds(1000));
    EXPECT_EQ(triggers.size(), 1u);
}

TEST_F(EventMonitorTest, ALetterCancelsAPendingKeyboardSelectionAModifierDoesNot) {
    ASSERT_TRUE(monitor.start());
    key(rightArrow, shift);
    scheduler.advance(milliseconds(50));
    key(shiftKey, shift);
    // Now 150 ms after the arrow but only 100 after the Shift key. The trigger has fired, so the
    // modifier neither cancelled the 140 ms wait nor restarted it.
    scheduler.advance(milliseconds(100));
    EXPECT_EQ(triggers.size(), 1u) << "a modifier key-down leaves the pending trigger";

    key(rightArrow, shift);
    scheduler.advance(milliseconds(50));
    key(letterA);
    scheduler.advance(milliseconds(1000));
    EXPECT_EQ(triggers.size(), 1u);
    EXPECT_TRUE(dismissals.empty());
}

TEST_F(EventMonitorTest, OnlyShiftWithoutControlExtendsASelection) {
    ASSERT_TRUE(monitor.start());
    key(leftArrow, shift | control);
    key(leftArrow);
    key(letterA, shift);
    // Well past the 140 ms wait, so a selection started by one of the keys above would have shown
    // by now.
    scheduler.advance(milliseconds(500));
    EXPECT_TRUE(triggers.empty());
    key(leftArrow, shift | option);
    scheduler.advance(milliseconds(140));
    EXPECT_EQ(triggers.size(), 1u);
}

TEST_F(EventMonitorTest, OwnKeystrokesAndHotkeyPressesAreNotTyping) {
    monitor.isHotkeyProvider = [](std::uint16_t code, std::uint64_t flags) {
        return code == 49 && flags == option;  // Alt+Space
    };
    bool panel = false;
    monitor.isPanelVisibleProvider = [&] { return panel; };
    ASSERT_TRUE(monitor.start());

    key(rightArrow, shift, true);
    scheduler.advance(milliseconds(500));
    EXPECT_TRUE(triggers.empty()) << "an own key starts no keyboard selection";

    down(0, 0);
    up(100, 0);
    // The drag's trigger is queued but has not run yet, so these two keys arrive exactly while an
    // ordinary key could cancel it.
    key(8, command, true);
    key(49, option);
    scheduler.runPosted();
    EXPECT_EQ(triggers.size(), 1u) << "neither cancels the pending trigger";

    // Only the provider's answer changes and setPanelVisible is not called, so the monitor has to
    // learn of the panel by asking again after its start.
    panel = true;
    key(8, command, true);
    key(49, option);
    scheduler.runPosted();
    EXPECT_TRUE(dismissals.empty()) << "neither dismisses the panel";
    key(letterA);
    scheduler.runPosted();
    EXPECT_EQ(dismissals, std::vector<DismissReason>{DismissReason::keyDown});
}

// The watch and the program's windows read each key apart: the Enter that ran a palette entry can
// reach the watch after the palette read it, closed and opened the entry's bubble.
TEST_F(EventMonitorTest, AKeyOneOfTheProgramsWindowsReadDismissesNothing) {
    std::optional<std::uint32_t> ownWindowsReadUntil;
    monitor.isOwnWindowKeyProvider = [&](std::uint32_t serverTime) {
        // The signed difference keeps the order right across the clock's wrap, as long as the two
        // times are less than half the range apart. For a key at 0xFFFFFFF0 read up to 0x10 it is
        // -32, so a window had read it; for a key at 0x20 read up to 0xFFFFFFF0 it is 48, so it
        // was typed later.
        return ownWindowsReadUntil && static_cast<std::int32_t>(serverTime - *ownWindowsReadUntil) <= 0;
    };
    bool panel = true;
    monitor.isPanelVisibleProvider = [&] { return panel; };
    ASSERT_TRUE(monitor.start());
    struct Case {
        const char* name;
        std::uint32_t keyTime;
        // What our windows had read when the watch's dismissal is delivered.
        std::optional<std::uint32_t> readUntil;
        bool dismissed;
    };
    const Case cases[] = {
        {"the key a window read first", 1000, 1000, false},
        {"a key a window read later", 1000, 1200, false},
        {"a key typed elsewhere after the window's last", 1300, 1200, true},
        {"no key read by a window yet", 1000, std::nullopt, true},
        {"read before the server clock wrapped", 0xFFFFFFF0u, 0x10u, false},
        {"typed after the server clock wrapped", 0x20u, 0xFFFFFFF0u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dismissals.clear();
        ownWindowsReadUntil.reset();
        // Shown again for each case, since a dismissal in the case before turns the monitor's
        // panel state off.
        monitor.setPanelVisible(true);
        InputEvent event = eventOf(Kind::keyDown);
        event.keyCode = letterA;
        event.serverTime = c.keyTime;
        tap.emit(event);
        // Set only after the key was emitted: the monitor must ask when it delivers the dismissal,
        // because the window may read the key later than the watch does.
        ownWindowsReadUntil = c.readUntil;
        scheduler.runPosted();
        EXPECT_EQ(dismissals.size(), c.dismissed ? 1u : 0u);
        if (!c.dismissed) {
            EXPECT_TRUE(tap.scrollEnabled) << "the bubble the key opened still counts as shown";
        }
    }
}

TEST_F(EventMonitorTest, AClickInsideAPanelIsIgnoredUntilItsMouseUp) {
    std::vector<ScreenPoint> asked;
    monitor.isPointInsidePanelProvider = [&](ScreenPoint p) {
        asked.push_back(p);
        return p.x < 50;
    };
    ASSERT_TRUE(monitor.start());
    monitor.setPanelVisible(true);
    down(10, 300);
    // The release lies outside the panel and 490 points away, which would otherwise make a drag.
    // The press alone settles that the whole click belongs to the panel, so the provider is asked
    // just once.
    up(500, 300);
    scheduler.advance(milliseconds(100));
    EXPECT_TRUE(triggers.empty());
    EXPECT_TRUE(dismissals.empty());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (ScreenPoint{10, 700})) << "the provider gets bottom-left coordinates";
}

TEST_F(EventMonitorTest, AnOutsideClickDismissesAndMayStartADrag) {
    monitor.isPointInsidePanelProvider = [](ScreenPoint) { return false; };
    ASSERT_TRUE(monitor.start());
    monitor.setPanelVisible(true);
    EXPECT_TRUE(tap.scrollEnabled);
    // The same press closes the panel and begins the drag, so this one gesture yields both a
    // dismissal and a trigger.
    down(100, 100);
    up(200, 100);
    scheduler.runPosted();
    EXPECT_EQ(dismissals, std::vector<DismissReason>{DismissReason::outsideClick});
    EXPECT_EQ(triggers.size(), 1u);
    EXPECT_FALSE(tap.scrollEnabled);

    // With no inside-provider every click while a panel shows is outside.
    monitor.isPointInsidePanelProvider = nullptr;
    // Needed again because the first dismissal already marked the panel as gone, and a click with
    // no panel up dismisses nothing.
    monitor.setPanelVisible(true);
    down(0, 0);
    up(0, 0);
    scheduler.runPosted();
    EXPECT_EQ(dismissals.size(), 2u);
}

TEST_F(EventMonitorTest, ATripleClickKeepsTheDoubleClicksCapsuleUpForTheLinesToReplaceIt) {
    monitor.isPointInsidePanelProvider = [](ScreenPoint) { return false; };
    ASSERT_TRUE(monitor.start());
    down(100, 100, 1);
    up(100, 100);
    down(100, 100, 2);
    up(100, 100);
    ASSERT_GE(msUntilTrigger(), 0);
    // The word's capsule is up when the third press arrives.
    monitor.setPanelVisible(true);
    // The press is outside the panel by the provider's answer; it is spared because it continues
    // the click sequence at the same point.
    down(100, 100, 3);
    up(100, 100);
    ASSERT_GE(msUntilTrigger(), 0);
    EXPECT_TRUE(dismissals.empty()) << "closing it would show a second capsule for the line";
    ASSERT_EQ(triggers.size(), 2u);
    const auto* line = std::get_if<TriggerEvent::MultiClick>(&triggers.back().value);
    // get_if returns null when the trigger is of another type, so this has to stop the test before
    // the dereference below.
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->clickCount, 3);
    EXPECT_TRUE(tap.scrollEnabled) << "the panel is still up";

    // A new click elsewhere starts over and closes it.
    down(400, 400, 1);
    scheduler.runPosted();
    EXPECT_EQ(dismissals, std::vector<DismissReason>{DismissReason::outsideClick});
}

TEST_F(EventMonitorTest, RightClicksKeysAndScrollsCloseAVisiblePanel) {
    ASSERT_TRUE(monitor.start());
    tap.emit(eventOf(Kind::rightMouseDown));
    key(letterA);
    scheduler.runPosted();
    EXPECT_TRUE(dismissals.empty()) << "nothing to close";

    monitor.setPanelVisible(true);
    tap.emit(eventOf(Kind::rightMouseDown));
    // A dismissal marks the panel as hidden as soon as the input arrives, so it must be shown
    // again before each input that is meant to close it.
    monitor.setPanelVisible(true);
    key(letterA);
    monitor.setPanelVisible(true);
    scroll(0, 0);
    scheduler.runPosted();
    EXPECT_EQ(dismissals.size(), 2u) << "a scroll without movement does not close";
    // No setPanelVisible is needed before this one: the scroll without movement left the panel up.
    scroll(0, 1);
    monitor.setPanelVisible(true);
    scroll(0.5, 0);
    scheduler.runPosted();
    EXPECT_EQ(dismissals, (std::vector<DismissReason>{DismissReason::rightClick, DismissReason::keyDown,
                                                      DismissReason::scroll, DismissReason::scroll}));
    EXPECT_EQ(scrollEnabledAtDismiss.back(), false) << "the scroll tap goes off before the request";
}

// The bubble's long text and its row of chips scroll under the wheel, downwards and sideways:
// only a turn of the wheel outside every panel closes them.
TEST_F(EventMonitorTest, AScrollInsideAPanelKeepsItAndOneOutsideClosesIt) {
    std::vector<ScreenPoint> asked;
    monitor.isPointInsidePanelProvider = [&asked](ScreenPoint p) {
        asked.push_back(p);
        return p.x < 50;
    };
    ASSERT_TRUE(monitor.start());
    monitor.setPanelVisible(true);
    struct Turn {
        const char* name;
        double x;
        double pointDelta1;
        double pointDelta2;
        std::int64_t lineDelta1;
        std::int64_t lineDelta2;
    };
    const Turn inside[] = {
        {"a notch down", 10, 0, 0, -1, 0},
        {"a notch up", 10, 0, 0, 1, 0},
        {"sideways over the chips", 10, 0, 0, 0, -1},
        {"a touchpad's pixels", 10, 3.5, 1.5, 0, 0},
    };
    // The panel is shown once before the loop, so each turn also proves that the one before it
    // left the panel up.
    for (const Turn& turn : inside) {
        SCOPED_TRACE(turn.name);
        InputEvent event = eventOf(Kind::scrollWheel, {turn.x, 300});
        event.pointDelta1 = turn.pointDelta1;
        event.pointDelta2 = turn.pointDelta2;
        event.lineDelta1 = turn.lineDelta1;
        event.lineDelta2 = turn.lineDelta2;
        tap.emit(event);
        scheduler.runPosted();
        EXPECT_TRUE(dismissals.empty());
        EXPECT_TRUE(tap.scrollEnabled) << "still watching for a scroll outside";
    }
    // The point is asked in the panels' own coordinates (origin bottom left).
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), (ScreenPoint{10, 700}));

    InputEvent outside = eventOf(Kind::scrollWheel, {400, 300});
    // The same delta as the first turn inside the panel, so only the place of the pointer makes
    // the difference.
    outside.lineDelta1 = -1;
    tap.emit(outside);
    scheduler.runPosted();
    EXPECT_EQ(dismissals, std::vector<DismissReason>{DismissReason::scroll});
}

TEST_F(EventMonitorTest, ARightClickOnAPanelKeepsItForThePanelsOwnMenu) {
    monitor.isPointInsidePanelProvider = [](ScreenPoint p) { return p.x < 50; };
    ASSERT_TRUE(monitor.start());
    monitor.setPanelVisible(true);
    tap.emit(eventOf(Kind::rightMouseDown, {10, 300}));
    scheduler.runPosted();
    EXPECT_TRUE(dismissals.empty());
    // The panel is not shown again in between, so this dismissal also confirms that the first
    // right click left it counted as visible.
    tap.emit(eventOf(Kind::rightMouseDown, {500, 300}));
    scheduler.runPosted();
    EXPECT_EQ(dismissals, std::vector<DismissReason>{DismissReason::rightClick});
}

TEST_F(EventMonitorTest, ARightClickCancelsAPendingTrigger) {
    monitor.debounceMs = 20;
    ASSERT_TRUE(monitor.start());
    down(0, 0, 2);
    up(0, 0);
    // Arrives at the same virtual time as the release, while the double click's 16 ms wait is
    // still running; the 100 ms below would have let it fire.
    tap.emit(eventOf(Kind::rightMouseDown));
    scheduler.advance(milliseconds(100));
    EXPECT_TRUE(triggers.empty());
}

TEST_F(EventMonitorTest, PanelStateFollowsStartAndStop) {
    monitor.setPanelVisible(true);
    EXPECT_FALSE(tap.scrollEnabled) << "while stopped only recorded";
    ASSERT_TRUE(monitor.start());
    EXPECT_FALSE(tap.scrollEnabled) << "start asks the provider; none means no panel";
    monitor.stop();
    // A second stop in a row must do no harm.
    monitor.stop();

    monitor.isPanelVisibleProvider = [] { return true; };
    ASSERT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.start());
    // One start from before the stop and one from after it; calling start on a running monitor
    // returns true without starting the tap again.
    EXPECT_EQ(tap.mainStarts, 2);
    EXPECT_TRUE(tap.scrollEnabled);
    down(0, 0);
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(tap.main);
    // The press was made while the monitor ran and the release comes after the stop, so the
    // half-finished drag must not survive.
    up(100, 0);
    scheduler.advance(milliseconds(100));
    EXPECT_TRUE(triggers.empty());
}

// The modes without the automatic pop-up: a panel the hotkey opened closes as in the gesture mode,
// plain clicks are still known, and no gesture triggers anything.
TEST_F(EventMonitorTest, TheDismissalWatchClosesPanelsAndKnowsClicksButRaisesNoGesture) {
    int pressesTold = 0;
    monitor.onPointerPressed = [&] { ++pressesTold; };
    monitor.debounceMs = 0;
    ASSERT_TRUE(monitor.start(EventMonitor::Watch::dismissals));
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_FALSE(monitor.watchesGestures());
    EXPECT_FALSE(tap.keysEnabled) << "no panel: the keyboard is not read";

    down(10, 10);
    up(300, 10);  // a drag
    down(50, 50, 2);
    up(50, 50);  // a double click
    key(rightArrow, shift);
    down(60, 60);
    up(60, 60);  // a plain click
    scheduler.advance(milliseconds(500));
    EXPECT_TRUE(triggers.empty());
    EXPECT_EQ(pressesTold, 0) << "no gesture begins";
    // Checked first because the optional is dereferenced on the next line.
    ASSERT_TRUE(monitor.lastPlainClick());
    EXPECT_EQ(monitor.lastPlainClick()->point, (ScreenPoint{60, 60}));

    struct Case {
        const char* what;
        std::function<void()> input;
        DismissReason reason;
    };
    const Case cases[] = {
        {"a click elsewhere", [&] { down(400, 400); }, DismissReason::outsideClick},
        {"Escape", [&] { key(53); }, DismissReason::keyDown},
        {"a right click", [&] { tap.emit(eventOf(Kind::rightMouseDown)); }, DismissReason::rightClick},
        {"a scroll", [&] { scroll(0, 1); }, DismissReason::scroll},
    };
    for (const auto& c : cases) {
        dismissals.clear();
        // Each case closes the panel, so the next has to show it again, which also turns the
        // keyboard reading back on.
        monitor.setPanelVisible(true);
        EXPECT_TRUE(tap.keysEnabled) << c.what << ": a panel shows, keys are read";
        c.input();
        scheduler.runPosted();
        EXPECT_EQ(dismissals, std::vector<DismissReason>{c.reason}) << c.what;
        EXPECT_FALSE(tap.keysEnabled) << c.what << ": the panel went, and the keyboard with it";
    }
    scheduler.advance(milliseconds(500));
    EXPECT_TRUE(triggers.empty());
}

// Every left press and release outside the panels is told as it ended, from a later turn, in both
// watches: where, whether it was a plain click, PRIMARY's count at the release. One inside a panel
// is not.
TEST_F(EventMonitorTest, EveryReleaseOutsideThePanelsIsToldWithWhetherItWasAPlainClick) {
    struct Told {
        ScreenPoint point;
        bool plain;
        std::int64_t primaryCount;
    };
    std::vector<Told> told;
    // The release data has the same type for every gesture, so the flag is what separates a plain
    // click from the end of a drag, a multi-click or a Shift click.
    monitor.onLeftReleased = [&](const EventMonitor::PlainClick& release, bool plain) {
        told.push_back({release.point, plain, release.primaryChangeCount});
    };
    monitor.isPointInsidePanelProvider = [](ScreenPoint p) { return p.x < 5; };
    monitor.debounceMs = 0;
    for (const auto watch : {EventMonitor::Watch::gestures, EventMonitor::Watch::dismissals}) {
        SCOPED_TRACE(watch == EventMonitor::Watch::gestures ? "gestures" : "dismissals");
        ASSERT_TRUE(monitor.start(watch));
        told.clear();
        down(60, 60);
        up(60, 60);
        EXPECT_TRUE(told.empty()) << "never from inside the input's callback";
        scheduler.runPosted();
        // Raises PRIMARY's count by one between the first click and the drag, which shows that
        // each release carries the count of its own moment.
        primary.replaceByOther({});
        down(10, 10);
        up(300, 10);
        down(50, 50, 2);
        up(50, 50);
        down(70, 70, 1, InputEvent::shiftFlag);
        up(70, 70, InputEvent::shiftFlag);
        // The panel is up only for the click at x = 1, which the provider puts inside. That click
        // is not told, which leaves four releases from five clicks.
        monitor.setPanelVisible(true);
        down(1, 1);
        up(1, 1);
        monitor.setPanelVisible(false);
        scheduler.advance(milliseconds(100));
        ASSERT_EQ(told.size(), 4u);
        EXPECT_EQ(told[0].point, (ScreenPoint{60, 60}));
        EXPECT_TRUE(told[0].plain);
        EXPECT_EQ(told[1].primaryCount, told[0].primaryCount + 1);
        // Starts at 1 because entry 0 is the plain click.
        for (std::size_t i = 1; i < told.size(); ++i) {
            EXPECT_FALSE(told[i].plain) << "a drag, a double click, a Shift click";
        }
        monitor.stop();
    }
}

TEST_F(EventMonitorTest, ARunningMonitorTakesANewWatch) {
    monitor.debounceMs = 0;
    ASSERT_TRUE(monitor.start());
    EXPECT_TRUE(tap.keysEnabled);
    down(10, 10);
    // Switches the watch between a press and its release, without a stop, so that the drag ends
    // under rules that raise no gestures.
    ASSERT_TRUE(monitor.start(EventMonitor::Watch::dismissals));
    up(300, 10);
    scheduler.advance(milliseconds(100));
    EXPECT_TRUE(triggers.empty()) << "a drag begun under the gesture watch ends under the other";
    EXPECT_FALSE(tap.keysEnabled);
    EXPECT_EQ(tap.mainStarts, 1) << "the same tap, no second connection";

    ASSERT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.watchesGestures());
    EXPECT_TRUE(tap.keysEnabled);
    // A fresh press is made after switching back, so the trigger comes from a gesture that lies
    // wholly under this watch.
    down(10, 10);
    up(300, 10);
    EXPECT_NE(msUntilTrigger(), -1);
}

TEST_F(EventMonitorTest, StartFailsWithoutTheMainTapAndRunsWithoutTheScrollTap) {
    tap.mainAvailable = false;
    EXPECT_FALSE(monitor.start());
    EXPECT_FALSE(monitor.isRunning());

    // The failed start leaves nothing behind that would keep a later one from succeeding.
    tap.mainAvailable = true;
    tap.scrollAvailable = false;
    EXPECT_TRUE(monitor.start());
    // With no scroll tap the monitor still tracks the panel, so a key can close it although a
    // scroll would not be seen.
    monitor.setPanelVisible(true);
    EXPECT_FALSE(tap.scrollEnabled);
    key(letterA);
    scheduler.runPosted();
    EXPECT_EQ(dismissals, std::vector<DismissReason>{DismissReason::keyDown});
}

TEST_F(EventMonitorTest, APendingTriggerDiesWithTheMonitor) {
    // A second monitor on the same tap; the fixture's own is never started here, so this one alone
    // reacts to the input.
    auto owned = std::make_unique<EventMonitor>(tap, scheduler, pasteboard, primary, screen);
    int fired = 0;
    owned->onTrigger = [&](const TriggerEvent&) { ++fired; };
    owned->debounceMs = 0;
    ASSERT_TRUE(owned->start());
    down(0, 0);
    up(100, 0);
    // Destroyed after the release queued its trigger and before the scheduler ran it: the queued
    // work must notice that its monitor is gone instead of calling onTrigger.
    owned.reset();
    scheduler.advance(milliseconds(100));
    EXPECT_EQ(fired, 0);
}

TEST(ScreenHeightCacheTest, CachesAPositiveHeightAndFallsBackTo900) {
    int reads = 0;
    std::optional<double> answer = 0.0;
    ScreenHeightCache cache([&] {
        ++reads;
        return answer;
    });
    EXPECT_EQ(cache.height(), 900);
    answer = std::nullopt;
    EXPECT_EQ(cache.height(), 900);
    answer = 1080;
    // The first usable answer is kept, and the flip gives 1080 - 80 = 1000.
    EXPECT_EQ(cache.toBottomLeft({5, 80}), (ScreenPoint{5, 1000}));
    answer = 768;
    EXPECT_EQ(cache.height(), 1080);
    // A zero height and a missing one are not cached, so each was asked for again: two reads that
    // fell back and the one that returned 1080. The later 768 is ignored until invalidate().
    EXPECT_EQ(reads, 3);
    cache.invalidate();
    EXPECT_EQ(cache.height(), 768);
}

TEST(DismissReasonTest, RawValuesAreTheCaseNames) {
    EXPECT_EQ(rawValue(DismissReason::outsideClick), "outsideClick");
    EXPECT_EQ(fromRawValue<DismissReason>("rightClick"), DismissReason::rightClick);
    // The name must match in full; being the end of a valid name is not enough.
    EXPECT_EQ(fromRawValue<DismissReason>("click"), std::nullopt);
    EXPECT_EQ(allCases<DismissReason>().size(), 4u);
}

}  // namespace
}  // namespace glimmet
