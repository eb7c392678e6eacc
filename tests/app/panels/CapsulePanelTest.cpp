/*
 * Tests the floating capsule window: its flags, frames, fades and showings, and how its look
 * follows the colour scheme and the compositor. A view model feeds the panel, while fakes stand in
 * for the screens, the native window calls, the desktop's appearance and the compositor. Tests
 * change the model or a fake, usually bring the panel to its fitting size and run pending events,
 * then read the window's state or the rendered pixels. The last part repeats the compositor check
 * for each common font and with titles in two languages.
 */
#include <gtest/gtest.h>

#include <QWindow>
#include <cstdint>
#include <vector>

#include "../CommonFonts.h"
#include "../QtApplicationEnvironment.h"
#include "../models/CapsuleTestPlans.h"
#include "../panels/PanelPixels.h"
#include "app/panels/CapsulePanel.h"
#include "app/platform/fake/FakeCompositorWatch.h"
#include "app/platform/fake/FakeFloatingWindowSupport.h"
#include "app/platform/fake/FakeScreenList.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

class CapsulePanelTest : public ::testing::Test {
  protected:
    // One screen with its origin at 0,0; its height of 900 is the number that the frame conversion
    // below relies on.
    CapsulePanelTest() { screens.screenList = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}}; }

    // The model and the panel are built from the members above them, so this order must stay. The
    // panel comes last and is destroyed first.
    VirtualScheduler scheduler;
    FakeScreenList screens;
    FakeFloatingWindowSupport windowSupport;
    ActionCapsuleViewModel model{scheduler,
                                 testing_support::capsuleTestPlan(),
                                 CapsuleSkin::deepNavy,
                                 CapsuleSize::standard,
                                 CapsuleDisplayMode::iconAndText,
                                 CapsuleArrowDirection::down,
                                 0,
                                 {},
                                 false,
                                 std::nullopt,
                                 false};
    CapsulePanel panel{model, scheduler, screens, &windowSupport, {}};
};

TEST_F(CapsulePanelTest, WindowFloatsWithoutTakingTheFocus) {
    const Qt::WindowFlags flags = panel.window().windowFlags();
    for (const Qt::WindowType flag :
         {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus}) {
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    }
    EXPECT_TRUE(panel.window().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.window().testAttribute(Qt::WA_TranslucentBackground));

    // Override-redirect: no window manager withdraws it and drops its states, so they are set
    // once, not again before each showing.
    EXPECT_TRUE(flags.testFlag(Qt::BypassWindowManagerHint));
    panel.orderFront();
    panel.orderOut();
    panel.orderFront();
    // Two showings with a hide in between must leave a single preparation of the native window.
    EXPECT_EQ(windowSupport.prepared.size(), 1u);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(QApplication::activeWindow() == &panel.window());
}

TEST_F(CapsulePanelTest, FramesAreFlippedOnceAtTheBoundary) {
    // Panel frames count y upwards from the bottom of the screen, Qt counts downwards from the
    // top. The top edge is therefore 900 - 422 - 90 = 388, and frame() has to convert it back to
    // 422.
    panel.setFrame({620, 422, 260, 90});
    EXPECT_EQ(panel.window().geometry(), QRect(620, 900 - 422 - 90, 260, 90));
    EXPECT_EQ(panel.frame(), (SelectionRect{620, 422, 260, 90}));
    EXPECT_EQ(panel.view().geometry(), QRect(0, 0, 260, 90));
}

TEST_F(CapsulePanelTest, FittingSizeIsTheViewsAndAlphaIsTheTargetValue) {
    const PanelContentSize size = panel.fittingContentSize();
    EXPECT_EQ(size.width, panel.view().fittingSize().width());
    // The window is 50 pixels higher than the bar asks for, so a change to the room around the bar
    // has to be matched here.
    EXPECT_EQ(size.height, panel.view().bar().sizeHint().height() + 50);

    panel.orderFront();
    panel.startFadeOut(0.11);
    // No time has been advanced since the fade began, so a value that followed the animation would
    // not have reached 0 yet.
    EXPECT_EQ(panel.alpha(), 0);  // the target; the fade itself only shows
    panel.cancelFade();
    EXPECT_EQ(panel.alpha(), 1);
    panel.setIgnoresMouseEvents(true);
    EXPECT_TRUE(panel.window().testAttribute(Qt::WA_TransparentForMouseEvents));
    panel.setIgnoresMouseEvents(false);
    EXPECT_FALSE(panel.window().testAttribute(Qt::WA_TransparentForMouseEvents));
}

// xcompmgr kept a rectangular shadow it had judged before the window was mapped: each showing
// writes the window's opacity again, to the value it has, and has the window resized after the map.
TEST_F(CapsulePanelTest, EachShowingHasTheCompositorLookAtTheWindowAgain) {
    // The refresh helper is found as a child object of the window, so this lookup depends on that
    // parentage.
    auto* refresh = panel.window().findChild<MappedWindowRefresh*>();
    ASSERT_NE(refresh, nullptr);
    model.setPresented(true);
    // The count has to equal the number of showings: one refresh for the first, two in total after
    // the second, so neither a skipped nor a doubled refresh passes.
    for (int showing = 1; showing <= 2; ++showing) {
        panel.orderFront();
        // The refresh follows the mapping of the window, so events are run before its effects are
        // read.
        QApplication::processEvents();
        EXPECT_EQ(refresh->refreshes(), showing);
        EXPECT_EQ(panel.window().windowHandle()->opacity(), panel.window().windowOpacity());
        // Parentheses make a vector of that many copies of the window id; braces would make a list
        // of the two numbers. It also requires the id to stay the same across showings.
        EXPECT_EQ(windowSupport.resizedAfterMap,
                  std::vector<std::uint64_t>(static_cast<std::size_t>(showing), panel.window().winId()));
        // Its size as the panel made it: the display is not asked for it.
        EXPECT_EQ(windowSupport.resizedSizes.back(),
                  std::pair(panel.window().width(), panel.window().height()));
        panel.orderOut();
        QApplication::processEvents();
    }
}

TEST_F(CapsulePanelTest, UnpresentedCapsuleIsInvisibleUntilPresented) {
    panel.orderFront();
    EXPECT_EQ(panel.window().windowOpacity(), 0);
    panel.orderOut();
    // The clock is not advanced anywhere in this test, so the full opacity and progress below must
    // be reached without animation.
    model.setPresented(true);  // hidden: no animation to wait for
    panel.orderFront();
    EXPECT_EQ(panel.window().windowOpacity(), 1);
    EXPECT_EQ(panel.view().presentationProgress(), 1);
}

TEST_F(CapsulePanelTest, AutomaticSkinFollowsTheProgramsSchemeWhileShown) {
    model.setSkin(CapsuleSkin::autoFollowSystem);
    // A change on the desktop passes through the monitor to the scheme, and from there to the
    // panel.
    FakeSystemAppearance desktop(SystemColorScheme::dark);
    SystemAppearanceMonitor monitor(desktop);
    ProgramColorScheme scheme(&monitor);
    panel.followAppearance(scheme);
    panel.orderFront();
    panel.fittingContentSize();
    // Resolves the skin from the inputs the bar has been given, since the model's own setting
    // stays at automatic throughout. It is read after fittingContentSize each time, so that the
    // view can bring the bar up to date first.
    const auto barColors = [&] {
        const CapsuleBarInputs& in = panel.view().bar().inputs();
        return CapsuleLook(in.size, in.skin, in.darkAppearance).colors.skin;
    };
    EXPECT_EQ(barColors(), ResolvedCapsuleSkin::deepNavy);
    desktop.setColorScheme(SystemColorScheme::light);
    panel.fittingContentSize();
    EXPECT_EQ(barColors(), ResolvedCapsuleSkin::porcelainLight);
    // A fixed appearance setting holds for the capsule as for the bubbles, whatever the desktop says.
    scheme.setScheme(AppearanceScheme::dark);
    panel.fittingContentSize();
    EXPECT_EQ(barColors(), ResolvedCapsuleSkin::deepNavy);
    desktop.setColorScheme(SystemColorScheme::dark);
    scheme.setScheme(AppearanceScheme::light);
    panel.fittingContentSize();
    EXPECT_EQ(barColors(), ResolvedCapsuleSkin::porcelainLight);
}

// X11 blurs nothing behind a window: every skin's body is opaque, so its labels read on any
// background.
TEST_F(CapsulePanelTest, WithACompositorEverySkinsBodyIsOpaque) {
    FakeCompositorWatch compositor(true);
    const CompositorMonitor monitor(compositor);
    panel.followCompositor(monitor);
    model.setPresented(true);
    // The automatic skin is not listed; the test above shows it resolving to two of these.
    for (const CapsuleSkin skin :
         {CapsuleSkin::deepNavy, CapsuleSkin::porcelainLight, CapsuleSkin::liquidGlass}) {
        for (const bool dark : {false, true}) {
            model.setSkin(skin);
            panel.view().setDarkAppearance(dark);
            const PanelContentSize size = panel.fittingContentSize();
            panel.setFrame({600, 400, size.width, size.height});
            panel.orderFront();
            QApplication::processEvents();
            // The outer two pixels are left out because a smoothed edge is partly transparent even
            // on an opaque body.
            const QRegion inside =
                testing_support::insetRegion(FloatingPanelWindow::bodyRegion(panel.view().bodyShape()), 2);
            // An empty region holds no see-through pixels, so without this check the count of 0
            // could pass without testing anything.
            ASSERT_FALSE(inside.isEmpty());
            EXPECT_EQ(testing_support::seeThroughWithin(panel.view(), inside), 0)
                << rawValue(skin) << (dark ? " dark" : " light");
        }
    }
}

// The capsule's width follows its titles' widths in the desktop's font, in both languages.
class CapsulePanelInEveryFontTest : public CapsulePanelTest,
                                    public ::testing::WithParamInterface<testing_support::CommonFont> {};

// The loop runs over the plan's actions and indexes titles with the same number, so the plan may
// have at most three primary actions unless titles are added here.
ActionBarPlan capsulePlanInChinese() {
    ActionBarPlan plan = testing_support::capsuleTestPlan();
    const char* const titles[] = {"复制", "搜索", "终端运行"};
    for (std::size_t i = 0; i < plan.primaryActions.size(); ++i) {
        plan.primaryActions[i].title = titles[i];
    }
    return plan;
}

TEST_P(CapsulePanelInEveryFontTest, WithoutACompositorTheWindowIsCutToTheCapsuleWhichCastsNoShadow) {
    if (!testing_support::runsInFont(GetParam())) {
        return;
    }
    FakeCompositorWatch compositor(true);
    const CompositorMonitor monitor(compositor);
    panel.followCompositor(monitor);
    model.setPresented(true);
    struct Case {
        ActionBarPlan plan;
        const char* tooltip;
    };
    // The tooltip is in the same language as the titles and also names the case in failure
    // messages.
    for (const Case& c : {Case{testing_support::capsuleTestPlan(), "More actions"},
                          Case{capsulePlanInChinese(), "更多操作"}}) {
        SCOPED_TRACE(c.tooltip);
        // Each round starts with compositing on, whatever state the one before it left.
        compositor.setCompositing(true);
        model.setPlan(c.plan);
        const PanelContentSize size = panel.fittingContentSize();
        panel.setFrame({600, 400, size.width, size.height});
        panel.orderFront();
        QApplication::processEvents();
        // The body is taken after the frame is set and events have run, so it belongs to this
        // plan's size. It is then the reference for the masks and pixel counts below.
        const QRegion body = FloatingPanelWindow::bodyRegion(panel.view().bodyShape());
        // An empty mask means that Qt does not cut the window, which leaves room for the shadow to
        // be painted outside the body.
        EXPECT_TRUE(panel.window().mask().isEmpty());
        EXPECT_GT(testing_support::panelPixels(panel.view(), body).paintedOutside, 100) << "its shadow";

        compositor.setCompositing(false);
        QApplication::processEvents();
        EXPECT_EQ(panel.window().mask(), body);
        // The mask equals the body, so a body narrower than the window means that the margins at
        // the sides are cut away.
        EXPECT_LT(body.boundingRect().width(), panel.window().width()) << "no margin at the sides";
        const testing_support::PanelPixels cut = testing_support::panelPixels(panel.view(), body);
        EXPECT_EQ(cut.paintedOutside, 0) << "no shadow";
        EXPECT_EQ(cut.seeThroughInside, 0) << "the edge lies on an opaque ground";

        // A tooltip shown grows the cut by its plate, and gives it back when it goes.
        model.tooltipState().setAuxiliaryTooltip(c.tooltip);
        QApplication::processEvents();
        const QRegion withTooltip = panel.window().mask();
        EXPECT_GT(withTooltip.boundingRect().height(), body.boundingRect().height());
        // Besides growing, the mask must cover all that is painted: a tooltip reaching past it
        // would appear clipped on the screen.
        EXPECT_EQ(testing_support::panelPixels(panel.view(), withTooltip).paintedOutside, 0);
        model.tooltipState().setAuxiliaryTooltip(std::nullopt);
        QApplication::processEvents();
        // Comparing with the original body shows that the mask shrinks back exactly and keeps no
        // trace of the tooltip.
        EXPECT_EQ(panel.window().mask(), body);

        // The compositor comes back: the window is whole again, the shadow back.
        compositor.setCompositing(true);
        QApplication::processEvents();
        EXPECT_TRUE(panel.window().mask().isEmpty());
        // The same threshold as at the start of the round, so the shadow has to return and not
        // merely the window's full shape.
        EXPECT_GT(testing_support::panelPixels(panel.view(), body).paintedOutside, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(CommonFonts, CapsulePanelInEveryFontTest,
                         ::testing::ValuesIn(testing_support::commonUIFonts), testing_support::fontTestName);

}  // namespace
}  // namespace glimmet
