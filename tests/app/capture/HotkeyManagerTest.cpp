/*
 * Checks two things: how a recorded key and its modifier flags turn into a stored hotkey with its
 * labels, and how HotkeyManager binds such hotkeys, hears them and lets them go. The format tests
 * call static functions and need no system. The others drive a fake hotkey system: a press or key
 * down enters through the handler the manager installed, is posted to the scheduler and reaches
 * the callback when the test runs the posted work. A count read before scheduler.runPosted()
 * therefore still shows the old value.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/capture/HotkeyManager.h"
#include "app/platform/fake/FakeGlobalHotkeys.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

// Modifier bits as a recorded key event carries them. Stored configs use other bits: Control
// becomes 0x1000, Option 0x800, Shift 0x200 and Command 0x100, so Option with Command is stored as
// 0x900.
constexpr std::uint64_t cocoaControl = 0x40000;
constexpr std::uint64_t cocoaOption = 0x80000;
constexpr std::uint64_t cocoaShift = 0x20000;
constexpr std::uint64_t cocoaCommand = 0x100000;

TEST(HotkeyFormatTest, RecordedKeysBecomeStoredConfigs) {
    struct Case {
        std::uint32_t keyCode;
        std::uint64_t flags;
        std::uint32_t modifiers;
        const char* label;
        const char* linuxLabel;
    };
    // A key shown by one character joins the modifier signs directly ("⌥⌘C"), while a longer name
    // is set off by a space ("⌥ Space"). Key code 0 is the A key, so zero must not be taken for
    // "no key".
    for (const Case c : {
             Case{8, cocoaOption | cocoaCommand, 0x900, "⌥⌘C", "Ctrl+Alt+C"},
             Case{49, cocoaOption, 0x800, "⌥ Space", "Alt+Space"},
             Case{122, cocoaControl | cocoaShift, 0x1200, "⌃⇧ F1", "Shift+Super+F1"},
             Case{0, cocoaControl | cocoaShift, 0x1200, "⌃⇧A", "Shift+Super+A"},
             Case{10, cocoaCommand, 0x100, "⌘ Key(10)", "Ctrl+Key(10)"},
             Case{123, cocoaCommand | cocoaShift, 0x300, "⇧⌘←", "Ctrl+Shift+Left"},
             Case{36, 0, 0, "↩", "Return"},
             Case{82, cocoaOption, 0x800, "⌥ Num0", "Alt+Num0"},
             // Device-dependent low bits, Caps Lock, numeric pad, help and function flags.
             Case{8, cocoaCommand | 0xFFFF | 0x10000 | 0x200000 | 0x400000 | 0x800000, 0x100, "⌘C", "Ctrl+C"},
         }) {
        SCOPED_TRACE(c.label);
        const HotkeyConfig config = HotkeyManager::formatHotkey(c.keyCode, c.flags);
        EXPECT_EQ(config, (HotkeyConfig{c.keyCode, c.modifiers, c.label}));
        // The Linux label is worked out from the stored code and modifiers alone. Command reads as
        // Ctrl there and Control as Super, so 0x1200 gives "Shift+Super".
        EXPECT_EQ(HotkeyManager::linuxDisplayLabel(config.keyCode, config.modifiers), c.linuxLabel);
    }
    EXPECT_EQ(HotkeyManager::formatHotkey(49, cocoaOption), HotkeyConfig::defaultOptionSpace());
    EXPECT_EQ(HotkeyManager::formatHotkey(8, cocoaOption | cocoaCommand),
              HotkeyConfig::defaultPaletteHotkey());
}

TEST(HotkeyFormatTest, KeyNamesCoverTheTable) {
    EXPECT_EQ(HotkeyManager::keyName(42), "\\");
    EXPECT_EQ(HotkeyManager::keyName(50), "`");
    EXPECT_EQ(HotkeyManager::keyName(92), "Num9");
    EXPECT_EQ(HotkeyManager::keyName(90), "F20");
    EXPECT_EQ(HotkeyManager::keyName(117), "⌦");
    // Codes without a name fall back to their decimal number, so a hotkey on such a key still has
    // a label to show.
    for (const std::uint32_t unnamed : {10u, 52u, 54u, 63u, 66u, 93u, 114u}) {
        EXPECT_EQ(HotkeyManager::keyName(unnamed), "Key(" + std::to_string(unnamed) + ")");
    }
}

class HotkeyManagerTest : public ::testing::Test {
  protected:
    HotkeyManagerTest() {
        manager.onHotkeyTriggered = [this] { ++mainPresses; };
        manager.onPaletteHotkeyTriggered = [this](std::uint32_t pressTime) {
            ++palettePresses;
            paletteTimes.push_back(pressTime);
        };
    }

    VirtualScheduler scheduler;
    FakeGlobalHotkeys system;
    // Declared after the scheduler and the system it refers to, so it is destroyed before them and
    // can still unbind while they exist.
    HotkeyManager manager{system, scheduler};
    int mainPresses = 0;
    int palettePresses = 0;
    std::vector<std::uint32_t> paletteTimes;
};

TEST_F(HotkeyManagerTest, PressesReachTheirCallbacksOnALaterTurn) {
    ASSERT_TRUE(manager.register_(HotkeyConfig::defaultOptionSpace()));
    ASSERT_TRUE(manager.registerPalette(HotkeyConfig::defaultPaletteHotkey()));
    EXPECT_TRUE(system.press(49, 0x800));
    // The press was accepted but its callback is only posted; it must not run inside the system's
    // handler.
    EXPECT_EQ(mainPresses, 0);
    scheduler.runPosted();
    EXPECT_EQ(mainPresses, 1);
    EXPECT_TRUE(system.press(8, 0x900, 912345));
    scheduler.runPosted();
    EXPECT_EQ(palettePresses, 1);
    EXPECT_EQ(paletteTimes, std::vector<std::uint32_t>{912345}) << "the press time goes with it";

    EXPECT_FALSE(system.handler(GlobalHotkeys::Identifier{0x41424344, 1}, 1)) << "a foreign signature";
    // The manager's own signature with a number that neither hotkey uses is refused too. The sum
    // below stays at 2, the one real press of each hotkey.
    EXPECT_FALSE(system.handler(GlobalHotkeys::Identifier{HotkeyManager::signature, 3}, 1));
    scheduler.runPosted();
    EXPECT_EQ(mainPresses + palettePresses, 2);
}

// The palette hotkey's key going down is told apart from its press, which comes with the release;
// the main hotkey's is not: nothing readies ahead for it.
TEST_F(HotkeyManagerTest, ThePaletteKeyGoingDownIsToldOnALaterTurnBeforeItsPress) {
    int downs = 0;
    manager.onPaletteHotkeyDown = [&downs] { ++downs; };
    ASSERT_TRUE(manager.register_(HotkeyConfig::defaultOptionSpace()));
    ASSERT_TRUE(manager.registerPalette(HotkeyConfig::defaultPaletteHotkey()));
    system.keyDown(8, 0x900);
    EXPECT_EQ(downs, 0);
    scheduler.runPosted();
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(palettePresses, 0) << "opened by the release alone";
    system.keyDown(49, 0x800);
    ASSERT_TRUE(system.downHandler);
    // The identifier carries the palette's own number, so the signature is the only thing that can
    // turn it away.
    system.downHandler(GlobalHotkeys::Identifier{0x41424344, HotkeyManager::paletteHotkeyNumber});
    scheduler.runPosted();
    EXPECT_EQ(downs, 1) << "the main hotkey and a foreign signature";
    EXPECT_EQ(mainPresses, 0);
}

TEST_F(HotkeyManagerTest, RegisteringAgainRebindsAndAFailureLeavesNothingBound) {
    const HotkeyConfig first = HotkeyConfig::defaultOptionSpace();
    ASSERT_TRUE(manager.register_(first));
    // Binding the same combination again replaces the first binding, so one is left and not two.
    ASSERT_TRUE(manager.register_(first));
    EXPECT_EQ(system.bound.size(), 1u);
    EXPECT_EQ(manager.currentConfig(), first);

    // The fake now refuses this combination. The old binding is already given up when the new one
    // fails, so a caller that wants Option+Space back has to register it again.
    system.taken.insert({8, 0x100});
    EXPECT_FALSE(manager.register_(HotkeyConfig{8, 0x100, "⌘C"}));
    EXPECT_EQ(manager.currentConfig(), std::nullopt);
    EXPECT_TRUE(system.bound.empty());
    EXPECT_FALSE(system.press(49, 0x800));
}

TEST_F(HotkeyManagerTest, TheHandlerIsInstalledOnceAndOutlivesUnregisterAll) {
    ASSERT_TRUE(manager.register_(HotkeyConfig::defaultOptionSpace()));
    ASSERT_TRUE(manager.registerPalette(HotkeyConfig::defaultPaletteHotkey()));
    manager.unregisterAll();
    EXPECT_TRUE(system.bound.empty());
    EXPECT_EQ(manager.currentPaletteConfig(), std::nullopt);
    ASSERT_TRUE(manager.register_(HotkeyConfig::defaultOptionSpace()));
    // Both hotkeys share the handler from the first registration. unregisterAll drops the bindings
    // but keeps it, so registering later adds no second install.
    EXPECT_EQ(system.handlerInstalls, 1);
    EXPECT_TRUE(system.handler);
}

TEST_F(HotkeyManagerTest, AHandlerThatCannotBeInstalledFailsTheRegistration) {
    system.handlerInstallable = false;
    EXPECT_FALSE(manager.register_(HotkeyConfig::defaultOptionSpace()));
    EXPECT_TRUE(system.bound.empty());
    system.handlerInstallable = true;
    EXPECT_TRUE(manager.registerPalette(HotkeyConfig::defaultPaletteHotkey()));
    // A refused install is not remembered as done: the next registration tries again, and the
    // count holds both attempts.
    EXPECT_EQ(system.handlerInstalls, 2);
}

TEST_F(HotkeyManagerTest, OnlyBoundCombinationsAreHotkeyPresses) {
    ASSERT_TRUE(manager.register_(HotkeyConfig::defaultOptionSpace()));
    EXPECT_TRUE(manager.isRegisteredPress(49, cocoaOption));
    // The modifiers must match exactly; one more Shift makes it another combination.
    EXPECT_FALSE(manager.isRegisteredPress(49, cocoaOption | cocoaShift));
    EXPECT_FALSE(manager.isRegisteredPress(8, cocoaOption | cocoaCommand));
    ASSERT_TRUE(manager.registerPalette(HotkeyConfig::defaultPaletteHotkey()));
    EXPECT_TRUE(manager.isRegisteredPress(8, cocoaOption | cocoaCommand));
    manager.unregister();
    EXPECT_FALSE(manager.isRegisteredPress(49, cocoaOption));
}

TEST_F(HotkeyManagerTest, DestroyingTheManagerUnbindsAndSilencesQueuedPresses) {
    int presses = 0;
    {
        // The inner scope destroys this manager while a press and a palette key down are still
        // posted. Running them afterwards must neither call back nor touch the destroyed object.
        HotkeyManager local(system, scheduler);
        local.onHotkeyTriggered = [&] { ++presses; };
        local.onPaletteHotkeyDown = [&] { ++presses; };
        ASSERT_TRUE(local.register_(HotkeyConfig::defaultOptionSpace()));
        ASSERT_TRUE(local.registerPalette(HotkeyConfig::defaultPaletteHotkey()));
        system.press(49, 0x800);
        system.keyDown(8, 0x900);
    }
    scheduler.runPosted();
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(system.bound.empty());
    // Both handlers are taken out of the system as well, since a later key event would otherwise
    // call into a manager that is gone.
    EXPECT_FALSE(system.handler);
    EXPECT_FALSE(system.downHandler);
}

}  // namespace
}  // namespace glimmet
