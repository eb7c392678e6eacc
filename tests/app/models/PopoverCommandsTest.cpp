/*
 * Checks what happens when a row of the tray popover is chosen, and how the rows are labelled. The
 * runner closes the popover first, then acts through the surface at once or, for the two capturing
 * commands, after a delay. Dismissals and surface calls go into one log, so comparing that log
 * checks their order as well as their presence. The row tests read titles and shortcuts straight
 * from the configuration.
 */
#include <gtest/gtest.h>

#include "app/models/PopoverCommands.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

class PopoverCommandsTest : public ::testing::Test {
  protected:
    VirtualScheduler scheduler;
    testing_support::FakeControlSurface surface;
    int dismissals = 0;
    // Logs into the surface's own list, since separate lists could not show that the popover
    // closed before the action ran. The runner comes after the members this callback uses.
    PopoverCommandRunner runner{surface, scheduler, [this] {
                                    ++dismissals;
                                    surface.calls.push_back("dismiss");
                                }};
};

TEST_F(PopoverCommandsTest, CaptureWaitsEightyMillisecondsAfterThePopoverClosed) {
    runner.run(PopoverCommand::manualCapture);
    EXPECT_EQ(surface.calls, Calls{"dismiss"});
    // At 79 ms the capture is still waiting; the next millisecond completes the 80 and lets it
    // run.
    scheduler.advance(79ms);
    EXPECT_EQ(surface.calls, Calls{"dismiss"});
    scheduler.advance(1ms);
    EXPECT_EQ(surface.calls, (Calls{"dismiss", "beginManualCapture"}));
    // A task that has run must also leave the pending list.
    EXPECT_EQ(runner.pendingCount(), 0u);
}

TEST_F(PopoverCommandsTest, ThePaletteRowClosesAnOpenPaletteInsteadOfCapturingAgain) {
    surface.paletteOpen = true;
    runner.run(PopoverCommand::commandPalette);
    scheduler.advance(80ms);
    EXPECT_EQ(surface.calls, (Calls{"dismiss", "closePalette"}));

    // The log is emptied between the rounds, as each one compares it as a whole.
    surface.calls.clear();
    surface.paletteOpen = false;
    runner.run(PopoverCommand::commandPalette);
    surface.paletteOpen = true;  // decided when the time is up, not when clicked
    scheduler.advance(80ms);
    EXPECT_EQ(surface.calls, (Calls{"dismiss", "closePalette"}));

    surface.calls.clear();
    surface.paletteOpen = false;
    runner.run(PopoverCommand::commandPalette);
    scheduler.advance(80ms);
    EXPECT_EQ(surface.calls, (Calls{"dismiss", "beginPaletteCapture"}));
}

TEST_F(PopoverCommandsTest, EveryRowButQuitClosesThePopoverFirst) {
    struct Case {
        PopoverCommand command;
        bool verifiedDownload;
        Calls expected;
    };
    // With a verified download at hand, the update row opens the settings and starts no new check.
    // Quit is the one command that skips the dismissal.
    const Case cases[] = {
        {PopoverCommand::showMainWindow, false, {"dismiss", "showMainWindow"}},
        {PopoverCommand::settings, false, {"dismiss", "openSettings"}},
        {PopoverCommand::checkForUpdates, false, {"dismiss", "openSettings", "checkForUpdates"}},
        {PopoverCommand::checkForUpdates, true, {"dismiss", "openSettings"}},
        {PopoverCommand::quit, false, {"quit"}},
    };
    for (const Case& c : cases) {
        surface.calls.clear();
        surface.verifiedDownload = c.verifiedDownload;
        runner.run(c.command);
        EXPECT_EQ(surface.calls, c.expected) << rawValue(c.command);
    }
}

TEST_F(PopoverCommandsTest, RowsCarryTheConfiguredHotkeysAsLinuxLabelsOnly) {
    // The stored labels use Mac symbols, while the rows show Linux names: ⌥ comes out as Alt, and
    // the ⌃ of the second hotkey as Super, not Ctrl.
    surface.configValue.hotkey = {49, 2048, "⌥Space"};
    surface.configValue.paletteHotkey = {8, 4096 | 2048, "⌃⌥C"};
    const auto rows = popoverMenuRows(surface, SurfaceTexts(std::string("en"), "en"));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].title, "Show Main Window");
    EXPECT_EQ(rows[0].shortcut, "Ctrl+0");
    EXPECT_EQ(rows[1].shortcut, "Alt+Space");
    EXPECT_EQ(rows[2].shortcut, "Alt+Super+C");
    // A row without a shortcut carries an empty string.
    EXPECT_EQ(rows[3].shortcut, "");
    EXPECT_TRUE(rows[5].isDestructive);
    EXPECT_TRUE(rows[5].separatorBefore);
    EXPECT_EQ(rows[5].command, PopoverCommand::quit);
    EXPECT_FALSE(rows[1].shortcutTaken);

    // A hotkey another program holds says so, in either language.
    surface.hotkeyRefused = true;
    const auto taken = popoverMenuRows(surface, SurfaceTexts(std::string("en"), "en"));
    EXPECT_EQ(taken[1].shortcut, "Alt+Space (taken)");
    EXPECT_TRUE(taken[1].shortcutTaken);
    EXPECT_FALSE(taken[2].shortcutTaken);
    surface.configValue.language = "zh-Hans";
    EXPECT_EQ(popoverMenuRows(surface, SurfaceTexts(std::string("zh-Hans"), "zh-Hans"))[1].shortcut,
              "Alt+Space（已被占用）");
}

}  // namespace
}  // namespace glimmet
