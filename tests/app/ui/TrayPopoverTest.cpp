/*
 * Drives a real popover widget against a recording control surface and a virtual clock, so that
 * both what is shown and what is asked of the app can be checked without waiting. A test sets the
 * surface's state, then has the popover take it up with popUp, rebuildNow or the surface's
 * publish, finds child widgets by object name and clicks them. The surface's call list is compared
 * in order, so it is cleared once the opening calls have been made. Widgets are looked up again
 * after a rebuild where their presence or size is what counts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>

#include "app/models/CompositorMonitor.h"
#include "app/platform/fake/FakeCompositorWatch.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/ui/MenuBarUpdateBanner.h"
#include "app/ui/TrayPopover.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

class TrayPopoverTest : public ::testing::Test {
  protected:
    // Gives null when there is no such label, which several tests use to prove that a line is
    // absent.
    QLabel* label(const char* name) { return popover.findChild<QLabel*>(QString::fromLatin1(name)); }
    QAbstractButton* button(const QString& name) { return popover.findChild<QAbstractButton*>(name); }

    // Declared ahead of the popover because it is built with references to both: members are
    // destroyed in reverse order, so the popover goes first.
    VirtualScheduler scheduler;
    testing_support::FakeControlSurface surface;
    TrayPopover popover{surface, scheduler, nullptr};
};

TEST_F(TrayPopoverTest, ShowingAndHidingDriveThePopoverFlag) {
    popover.popUp(QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(popover.width(), TrayPopover::popoverWidth);
    // The list is compared whole: opening raises the flag first, then asks for the permissions
    // once.
    EXPECT_EQ(surface.calls, (Calls{"popoverVisible", "refreshPermissions"}));
    popover.dismiss();
    EXPECT_EQ(surface.calls.back(), "popoverHidden");
}

TEST_F(TrayPopoverTest, CommandRowsCloseThePopoverThenAct) {
    popover.popUp(QPoint(10, 10));
    surface.calls.clear();
    button(QStringLiteral("command.manualCapture"))->click();
    EXPECT_FALSE(popover.isVisible());
    // The capture may start a little after the hiding, so the virtual clock is moved before the
    // calls are compared. The order matters: the popover has to be gone before the capture begins.
    scheduler.advance(80ms);
    EXPECT_EQ(surface.calls, (Calls{"popoverHidden", "beginManualCapture"}));

    popover.popUp(QPoint(10, 10));
    surface.calls.clear();
    button(QStringLiteral("command.quit"))->click();
    // No time is advanced here, so quitting has to reach the surface within the click itself, with
    // no popoverHidden before it.
    EXPECT_EQ(surface.calls, Calls{"quit"}) << "quitting leaves the popover as it is";
}

// Without a compositor the transparent corners of the rounded popover would show black: it is cut
// to its body then, and whole again when a compositor comes.
TEST_F(TrayPopoverTest, WithoutACompositorThePopoverIsCutToItsRoundedBody) {
    FakeCompositorWatch watch(false);
    CompositorMonitor monitor(watch);
    popover.followCompositor(monitor);
    popover.popUp(QPoint(10, 10));
    QApplication::processEvents();
    // Checks two opposite corners for being cut off, and the centre and the middles of the top and
    // left edges for being kept, so a mask that is merely too small fails as well. QRect::right()
    // and bottom() name the last pixel inside, not one past it. An empty mask is how a widget
    // reports that it is not cut at all.
    const auto cut = [this] {
        const QRegion mask = popover.mask();
        const QRect body = popover.rect();
        return !mask.isEmpty() && !mask.contains(QPoint(0, 0)) &&
               !mask.contains(QPoint(body.right(), body.bottom())) && mask.contains(body.center()) &&
               mask.contains(QPoint(body.center().x(), 0)) && mask.contains(QPoint(0, body.center().y()));
    };
    EXPECT_TRUE(cut());
    // Taller with a line more: the cut follows the new size.
    popover.resize(popover.width(), popover.height() + 40);
    EXPECT_TRUE(cut());
    // No events are processed between the change and the check: the mask has to follow the
    // compositor within the call.
    watch.setCompositing(true);
    EXPECT_TRUE(popover.mask().isEmpty());
    watch.setCompositing(false);
    EXPECT_TRUE(cut());
}

// The manual-hotkey tile says when another program holds the key, and then records another.
TEST_F(TrayPopoverTest, ATakenHotkeyTileSaysSoAndRecordsAnother) {
    // Set before popUp, so the tile is checked as it first appears, with its English texts.
    surface.configValue.language = "en";
    surface.hotkeyRefused = true;
    popover.popUp(QPoint(10, 10));
    QApplication::processEvents();
    QAbstractButton* tile = button(QStringLiteral("hotkeyTile"));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->toolTip().startsWith(QStringLiteral("The trigger hotkey Ctrl+Alt+Space is taken")));
    bool shown = false;
    // The text is looked for in all the tile's labels, so the test does not depend on which of
    // them carries it.
    for (const QLabel* text : tile->findChildren<QLabel*>()) {
        shown = shown || text->text() == QStringLiteral("Ctrl+Alt+Space (taken)");
    }
    EXPECT_TRUE(shown);
    surface.calls.clear();
    tile->click();
    EXPECT_FALSE(popover.isVisible());
    // Compared without advancing the clock: the recording is asked for within the click, after the
    // hiding.
    EXPECT_EQ(surface.calls, (Calls{"popoverHidden", "recordAnotherHotkey:main"}));
}

TEST_F(TrayPopoverTest, TheSelectedSegmentDoesNothingAndSettingsEditsKeepThePopoverOpen) {
    popover.popUp(QPoint(10, 10));
    surface.calls.clear();
    // The surface starts in automatic mode, so this segment is already selected and a click must
    // not store the same mode again.
    button(QStringLiteral("triggerMode.自动"))->click();
    EXPECT_TRUE(surface.calls.empty());
    button(QStringLiteral("triggerMode.暂停"))->click();
    EXPECT_EQ(surface.calls, Calls{"setTriggerMode:paused"});
    EXPECT_TRUE(popover.isVisible());

    surface.calls.clear();
    button(QStringLiteral("capsuleStyle.图文"))->click();
    EXPECT_TRUE(surface.calls.empty()) << "icon and text is the default";
    button(QStringLiteral("capsuleStyle.仅图标"))->click();
    EXPECT_EQ(surface.configValue.capsuleDisplayMode, CapsuleDisplayMode::iconOnly);
}

// Switching automatic popups on while the trigger mode is paused would otherwise have no visible
// effect, so the one click has to change both settings. The popover is never shown here:
// rebuildNow fills it, and a hidden button still takes click().
TEST_F(TrayPopoverTest, TheAutoPopupSwitchLeavesAPauseWhenSwitchedOn) {
    surface.configValue.autoPopupEnabled = false;
    surface.configValue.triggerMode = TriggerMode::paused;
    popover.rebuildNow();
    button(QStringLiteral("switch.autoPopup"))->click();
    EXPECT_TRUE(surface.configValue.autoPopupEnabled);
    EXPECT_EQ(surface.configValue.triggerMode, TriggerMode::auto_);
}

TEST_F(TrayPopoverTest, ATimedPauseShowsItsEndAndTheMenuOffersResumeNow) {
    surface.configValue.triggerMode = TriggerMode::paused;
    // These seconds fall 900 past a midnight in UTC, hence 00:15 in the text below; the
    // expectation holds where times are shown in UTC.
    surface.resumeDate = Date::fromUnixSeconds(1767312900);
    popover.rebuildNow();
    ASSERT_NE(label("pausedUntilText"), nullptr);
    EXPECT_EQ(label("pausedUntilText")->text(), "定时暂停至 00:15");
    button(QStringLiteral("timedPause"))->click();
    ASSERT_NE(popover.pauseMenu(), nullptr);
    const auto actions = popover.pauseMenu()->actions();
    // Stops the test before actions[5] is read out of range. QMenu counts separators among its
    // actions, so an added one would shift the indexes used here.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[5]->text(), "立即恢复");
    actions[1]->trigger();
    EXPECT_EQ(surface.calls.back(), "pauseTemporarily:30");
    // Triggering an action from code does not close the menu as a user's click would.
    popover.pauseMenu()->close();

    surface.resumeDate.reset();
    surface.configValue.triggerMode = TriggerMode::auto_;
    popover.rebuildNow();
    EXPECT_EQ(label("pausedUntilText"), nullptr);
}

TEST_F(TrayPopoverTest, AfterATimedPauseAndResumeThePopoverIsAsTallAsBefore) {
    // Runs with and without the permission banner, because the banner is what could take up the
    // height left over when the pause line goes.
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "with the permission banner");
        surface.trusted = trusted;
        popover.popUp(QPoint(10, 10));
        QApplication::processEvents();
        const int height = popover.height();
        QWidget* banner = popover.findChild<QWidget*>(QStringLiteral("accessibilityWarning"));
        // Zero stands for no banner; the value is only compared in the untrusted round.
        const int bannerHeight = banner != nullptr ? banner->height() : 0;

        surface.configValue.triggerMode = TriggerMode::paused;
        surface.resumeDate = Date::fromUnixSeconds(1767312900);
        // Publishing updates the popover while it is open, unlike the rebuildNow of other tests;
        // events are then processed so that the layout has settled before the height is read.
        surface.publish();
        QApplication::processEvents();
        ASSERT_NE(label("pausedUntilText"), nullptr);
        EXPECT_GT(popover.height(), height) << "the pause adds its line";

        surface.resumeDate.reset();
        surface.configValue.triggerMode = TriggerMode::auto_;
        surface.publish();
        QApplication::processEvents();
        EXPECT_EQ(label("pausedUntilText"), nullptr);
        EXPECT_EQ(popover.height(), height);
        if (!trusted) {
            // Looked up afresh, since the updates may have replaced the widget found earlier and
            // left that pointer dangling.
            banner = popover.findChild<QWidget*>(QStringLiteral("accessibilityWarning"));
            ASSERT_NE(banner, nullptr);
            EXPECT_EQ(banner->height(), bannerHeight) << "the banner is not stretched";
        }
        // Closed so that the next round opens the popover anew and measures its own starting
        // height.
        popover.dismiss();
    }
}

TEST_F(TrayPopoverTest, TheFrontmostRowFollowsTheLiveIdentityForProtection) {
    surface.frontmostID = "org.example.editor";
    // The leading blanks and the small letter are deliberate: the initial comes from the trimmed
    // name, in upper case, so this gives "E".
    surface.frontmostName = "  editor";
    popover.rebuildNow();
    EXPECT_EQ(label("frontmostInitial")->text(), "E");
    EXPECT_EQ(label("frontmostStatus")->text(), "前景应用 · 允许自动弹出");
    EXPECT_NE(button(QStringLiteral("exclude")), nullptr);

    surface.frontmostName = "   ";
    surface.excluded = true;
    popover.rebuildNow();
    EXPECT_EQ(label("frontmostInitial"), nullptr) << "a blank name has no initial";
    EXPECT_EQ(label("frontmostStatus")->text(), "前景应用 · 已在此 App 暂停");

    surface.frontmostID.reset();
    surface.frontmostName.reset();
    popover.rebuildNow();
    // With no frontmost app the button stays in place but is disabled, so there is nothing to
    // exclude by mistake.
    EXPECT_FALSE(button(QStringLiteral("exclude"))->isEnabled());
    EXPECT_EQ(label("frontmostName")->text(), "当前无前景应用");
}

TEST_F(TrayPopoverTest, TheUpdateBannerShowsOnlyWhileAnUpdateIsOffered) {
    popover.rebuildNow();
    EXPECT_EQ(button(QStringLiteral("menuBarUpdateBanner")), nullptr);
    AvailableUpdateInfo info;
    info.manifest.version = "0.4.0";
    surface.update = UpdateState{UpdateState::manualInstallRequired{info, "/tmp/x", {}, {}}};
    popover.rebuildNow();
    // This pointer is clicked after popUp, so the test relies on popUp leaving the widget alive.
    auto* banner = button(QStringLiteral("menuBarUpdateBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("bannerAction"))->text(), "安装");
    popover.popUp(QPoint(0, 0));
    surface.calls.clear();
    banner->click();
    EXPECT_EQ(surface.calls, (Calls{"popoverHidden", "openSettings"})) << "the pill only opens the settings";
}

}  // namespace
}  // namespace glimmet
