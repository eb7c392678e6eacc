/*
 * Drives the hotkey recorder through a fake key monitor. Starting a recording installs the
 * monitor, each press is offered to it and returns whether it was consumed, and the outcome
 * arrives through a capture or a cancel callback. An accepted key or a bare Escape ends the
 * recording and removes the monitor, while a refused key leaves a hint and keeps listening. The
 * fixture gathers outcomes in captured and cancels, which a test with several recordings must
 * reset itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/models/HotkeyRecorderController.h"
#include "app/platform/fake/FakeLocalKeyMonitor.h"

namespace glimmet {
namespace {

// These are the flags of incoming key events, not the bits a HotkeyConfig stores. The cases below
// show the mapping: shift 0x20000 is recorded as 0x200, option 0x80000 as 0x800, and command with
// option as 0x900.
constexpr std::uint64_t shift = 0x20000;
constexpr std::uint64_t control = 0x40000;
constexpr std::uint64_t option = 0x80000;
constexpr std::uint64_t command = 0x100000;
constexpr std::uint64_t capsLock = 0x10000;
constexpr std::uint64_t function = 0x800000;
constexpr std::uint32_t keyK = 40;
constexpr std::uint32_t keyF5 = 96;

class HotkeyRecorderControllerTest : public ::testing::Test {
  protected:
    void start() {
        recorder.startRecording([this](const HotkeyConfig& value) { captured.push_back(value); },
                                [this] { ++cancels; });
    }

    // Declared before the recorder, which is built on it. Members are destroyed in reverse order,
    // so the monitor is still alive when the recorder's destruction takes its key monitor away.
    FakeLocalKeyMonitor keys;
    HotkeyRecorderController recorder{keys};
    std::vector<HotkeyConfig> captured;
    int cancels = 0;
};

TEST_F(HotkeyRecorderControllerTest, DecidesEachKeyAndConsumesEveryOne) {
    struct Case {
        const char* name;
        std::uint32_t keyCode;
        std::uint64_t flags;
        bool stillRecording;
        bool hint;
        std::optional<HotkeyConfig> recorded;
        int cancels;
    };
    // Only shift, control, option and command count as modifiers. Command, option and Caps Lock
    // with K therefore give 0x100 + 0x800 = 0x900, with Caps Lock dropped, and K with Caps Lock
    // alone is refused. Function keys need no modifier, and Escape cancels only when pressed bare.
    // Labels put a space before a named key ("⌥ F5") but not before a letter ("⌥⌘K").
    const Case cases[] = {
        {"Escape alone cancels", 53, 0, false, false, std::nullopt, 1},
        {"Escape with Shift is recorded", 53, shift, false, false, HotkeyConfig{53, 0x200, "⇧⎋"}, 0},
        {"a modifier key is swallowed", 55, command, true, false, std::nullopt, 0},
        {"Caps Lock key is swallowed", 57, capsLock, true, false, std::nullopt, 0},
        {"a letter alone asks for a modifier", keyK, 0, true, true, std::nullopt, 0},
        {"a letter with Caps Lock has no modifier", keyK, capsLock, true, true, std::nullopt, 0},
        {"a letter with Function has no modifier", keyK, function, true, true, std::nullopt, 0},
        {"F5 alone is accepted", keyF5, 0, false, false, HotkeyConfig{keyF5, 0, "F5"}, 0},
        {"F5 with Option", keyF5, option, false, false, HotkeyConfig{keyF5, 0x800, "⌥ F5"}, 0},
        {"Command Option K", keyK, command | option | capsLock, false, false,
         HotkeyConfig{keyK, 0x900, "⌥⌘K"}, 0},
        {"Control Shift K", keyK, control | shift, false, false, HotkeyConfig{keyK, 0x1200, "⌃⇧K"}, 0},
    };
    for (const auto& c : cases) {
        // One fixture serves the whole loop, so results of the previous case must be cleared or
        // the size and count checks below would add up.
        captured.clear();
        cancels = 0;
        start();
        EXPECT_TRUE(keys.press(c.keyCode, c.flags)) << c.name << ": consumed";
        EXPECT_EQ(recorder.isRecording(), c.stillRecording) << c.name;
        EXPECT_EQ(recorder.hintMessage().has_value(), c.hint) << c.name;
        EXPECT_EQ(keys.isInstalled(), c.stillRecording) << c.name << ": the monitor goes with the recording";
        if (c.recorded) {
            ASSERT_EQ(captured.size(), 1U) << c.name;
            EXPECT_EQ(captured.front(), *c.recorded) << c.name;
        } else {
            EXPECT_TRUE(captured.empty()) << c.name;
        }
        EXPECT_EQ(cancels, c.cancels) << c.name;
        // Cases that keep recording still hold a monitor here; this brings the recorder back to
        // idle before the next start.
        recorder.stopRecording();
    }
}

TEST_F(HotkeyRecorderControllerTest, ARejectedLetterKeepsRecordingUntilAModifierIsAdded) {
    start();
    keys.press(keyK);
    EXPECT_EQ(recorder.hintMessage(), "modifier_required");
    keys.press(56, shift);
    EXPECT_EQ(recorder.hintMessage(), "modifier_required") << "a modifier key alone keeps the hint";
    // Left empty until the callback runs, so the final comparison with false also fails if the
    // callback was never called.
    std::optional<bool> recordingInCallback;
    recorder.startRecording([&](const HotkeyConfig& value) {
        recordingInCallback = recorder.isRecording() || recorder.hintMessage().has_value();
        captured.push_back(value);
    });
    // The bare K is refused under the new callbacks too, which raises the hint that the accepted
    // press must have cleared before it reports.
    keys.press(keyK);
    keys.press(keyK, shift);
    ASSERT_EQ(captured.size(), 1U);
    EXPECT_EQ(captured.front(), (HotkeyConfig{keyK, 0x200, "⇧K"}));
    EXPECT_EQ(recordingInCallback, false) << "the callback runs idle, hint cleared";
}

TEST_F(HotkeyRecorderControllerTest, StartingAgainReplacesTheMonitorAndItsCallbacks) {
    int firstCaptures = 0;
    recorder.startRecording([&](const HotkeyConfig&) { ++firstCaptures; });
    start();
    EXPECT_EQ(keys.installs, 2);
    EXPECT_EQ(keys.removals, 1) << "the first monitor is removed before the second is installed";
    // One press reaches a single recording: the second start's callback gets it and the first one
    // stays at zero.
    keys.press(keyK, command);
    EXPECT_EQ(firstCaptures, 0);
    EXPECT_EQ(captured.size(), 1U);
}

TEST_F(HotkeyRecorderControllerTest, StoppingIsSilentAndIdleStopsChangeNothing) {
    int changes = 0;
    recorder.onChange = [&] { ++changes; };
    // Nothing is being recorded yet, so this stop must not notify. The stop after the hint does,
    // which makes three changes in all.
    recorder.stopRecording();
    EXPECT_EQ(changes, 0);
    start();
    keys.press(keyK);
    recorder.stopRecording();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.hintMessage());
    EXPECT_FALSE(keys.isInstalled());
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(changes, 3) << "start, hint, stop";
    EXPECT_FALSE(keys.press(keyK, command)) << "no monitor: keys pass";
}

TEST_F(HotkeyRecorderControllerTest, WithoutAMonitorItShowsRecordingUntilStopped) {
    // Makes the fake refuse the installation. Recording state and monitor are separate facts, so
    // isRecording can be true while hasMonitor is false.
    keys.installable = false;
    start();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(recorder.hasMonitor());
    recorder.stopRecording();
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(HotkeyRecorderControllerTest, AReleasedControllerLetsKeysPass) {
    // A controller of its own, because the fixture's recorder lives until the test ends. That one
    // is never started here, so the only monitor in play belongs to owned.
    auto owned = std::make_unique<HotkeyRecorderController>(keys);
    owned->startRecording([this](const HotkeyConfig& value) { captured.push_back(value); });
    owned.reset();
    EXPECT_FALSE(keys.isInstalled());
    EXPECT_FALSE(keys.press(keyK, command));
    EXPECT_TRUE(captured.empty());
}

}  // namespace
}  // namespace glimmet
