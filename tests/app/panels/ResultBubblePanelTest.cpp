#include <gtest/gtest.h>

#include <QApplication>

#include "../QtApplicationEnvironment.h"
#include "../panels/PanelPixels.h"
#include "app/models/BubbleSpeechController.h"
#include "app/models/ResultBubbleViewModel.h"
#include "app/panels/BubbleShimmerBars.h"
#include "app/panels/ResultBubblePanel.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeCompositorWatch.h"
#include "app/platform/fake/FakeFloatingWindowSupport.h"
#include "app/platform/fake/FakePasteboard.h"
#include "app/platform/fake/FakeScreenList.h"
#include "app/platform/fake/FakeSpeechSynthesizer.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

class ResultBubblePanelTest : public ::testing::Test {
  protected:
    ResultBubblePanelTest() { screens.screenList = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}}; }

    VirtualScheduler scheduler;
    FakePasteboard pasteboard;
    MemoryUserDefaults defaults;
    FakeSpeechSynthesizer synthesizer;
    FakeScreenList screens;
    FakeFloatingWindowSupport windowSupport;
    BubbleSpeechController speech{synthesizer, scheduler};
    ResultBubbleViewModel model{scheduler};
    ResultBubblePanel panel{model, speech, {}, scheduler, pasteboard, defaults, screens, &windowSupport};
};

TEST_F(ResultBubblePanelTest, AShownBubbleFollowsTheDesktopsSchemeAndMotionSetting) {
    FakeSystemAppearance desktop(SystemColorScheme::dark);
    SystemAppearanceMonitor monitor(desktop);
    panel.followAppearance(monitor);
    EXPECT_TRUE(panel.card().isDark());

    BubbleContent loading;
    loading.kind = BubbleContentKind::translation;
    loading.title = "Translate";
    loading.isLoading = true;
    model.setHostedContentActive(true);
    model.setAnimating(true);
    model.setContent(loading);
    panel.setFrame({100, 100, 392, 240});
    panel.orderFront();
    ASSERT_NE(panel.card().shimmer(), nullptr);
    EXPECT_TRUE(panel.card().shimmer()->isSweepActive());

    desktop.setColorScheme(SystemColorScheme::light);
    EXPECT_FALSE(panel.card().isDark());
    desktop.setReduceMotion(true);
    ASSERT_NE(panel.card().shimmer(), nullptr);
    EXPECT_FALSE(panel.card().shimmer()->isSweepActive()) << "the bars stand still";
    desktop.setColorScheme(SystemColorScheme::dark);
    EXPECT_TRUE(panel.card().isDark());
    ASSERT_NE(panel.card().shimmer(), nullptr);
    EXPECT_FALSE(panel.card().shimmer()->isSweepActive()) << "a rebuilt body keeps the setting";
}

TEST_F(ResultBubblePanelTest, WithoutACompositorTheWindowIsCutToTheCardWhichCastsNoShadow) {
    FakeCompositorWatch compositor(false);
    const CompositorMonitor monitor(compositor);
    panel.followCompositor(monitor);
    BubbleContent content;
    content.kind = BubbleContentKind::translation;
    content.title = "Translate";
    content.bodyText = "Ein kurzer Satz.";
    model.setHostedContentActive(true);
    model.setContent(content);
    const PanelContentSize size = panel.fittingContentSize();
    panel.setFrame({100, 100, size.width, size.height});
    panel.orderFront();
    QApplication::processEvents();
    const QRegion body = FloatingPanelWindow::bodyRegion(panel.card().bodyShape());
    EXPECT_EQ(panel.window().mask(), body);
    EXPECT_FALSE(body.contains(QPoint(ResultBubbleCardView::outerLeft, ResultBubbleCardView::outerTop)))
        << "the corners are rounded";
    const testing_support::PanelPixels cut = testing_support::panelPixels(panel.card(), body);
    EXPECT_EQ(cut.paintedOutside, 0) << "no shadow";
    EXPECT_EQ(cut.seeThroughInside, 0) << "the card and its edge are opaque";

    // A new size is cut anew.
    panel.setFrame({100, 100, size.width, size.height + 60});
    QApplication::processEvents();
    EXPECT_EQ(panel.window().mask(), FloatingPanelWindow::bodyRegion(panel.card().bodyShape()));

    compositor.setCompositing(true);
    QApplication::processEvents();
    EXPECT_TRUE(panel.window().mask().isEmpty());
    EXPECT_GT(testing_support::panelPixels(panel.card(), body).paintedOutside, 100) << "its shadow";
}

}  // namespace
}  // namespace glimmet
