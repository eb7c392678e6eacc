/*
 * Tests the assembled palette, with its real window, root view and view model, over fake screens,
 * workspace and window support. Changes of colour scheme and compositor enter through the monitors
 * it follows, and the outcome is read from the root view's dark flag, the window's mask and the
 * pixels of its content. Symbol drawing is read from a running counter, so a test compares two
 * readings of it instead of expecting a fixed number.
 */
#include <gtest/gtest.h>

#include "../QtApplicationEnvironment.h"
#include "../panels/PanelPixels.h"
#include "app/panels/FloatingPanelWindow.h"
#include "app/panels/PaletteSymbolCache.h"
#include "app/panels/QuickPalettePanel.h"
#include "app/platform/fake/FakeCompositorWatch.h"
#include "app/platform/fake/FakeFloatingWindowSupport.h"
#include "app/platform/fake/FakeScreenList.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "core/text/TextContextDetector.h"

namespace glimmet {
namespace {

class QuickPalettePanelTest : public ::testing::Test {
  protected:
    QuickPalettePanelTest() { screens.screenList = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}}; }

    // Opens without a selection and with a run handler that does nothing, for tests that look at
    // the window and not at the actions.
    void open() {
        palette.show(std::nullopt, AppConfig::defaultConfig(), false, std::nullopt,
                     [](const PaletteItem&, ActionModifierState, const std::optional<SelectionContext>&) {},
                     {});
    }

    VirtualScheduler scheduler;
    FakeScreenList screens;
    FakeWorkspace workspace;
    FakeFloatingWindowSupport windowSupport;
    // Built last from the fakes above it, so that they are destroyed after it.
    QuickPalettePanel palette{{.workspace = workspace,
                               .screens = screens,
                               .scheduler = scheduler,
                               .windowSupport = &windowSupport,
                               .homeDirectory = "/home/user",
                               .fileExists = [](const std::string&) { return false; },
                               .mouseLocation =
                                   [] {
                                       return std::optional<PalettePoint>(PalettePoint{10, 10});
                                   }}};
};

TEST_F(QuickPalettePanelTest, AnOpenPaletteFollowsTheProgramsColourScheme) {
    FakeSystemAppearance desktop(SystemColorScheme::dark);
    SystemAppearanceMonitor monitor(desktop);
    ProgramColorScheme scheme(&monitor);
    palette.followAppearance(scheme);
    // The palette takes on the current scheme as soon as it follows it, before it has ever been
    // shown.
    EXPECT_TRUE(palette.window().rootView().isDarkAppearance());
    open();
    ASSERT_TRUE(palette.isVisible());
    // Left to the desktop, it follows the desktop.
    desktop.setColorScheme(SystemColorScheme::light);
    EXPECT_FALSE(palette.window().rootView().isDarkAppearance());
    desktop.setColorScheme(SystemColorScheme::dark);
    EXPECT_TRUE(palette.window().rootView().isDarkAppearance());
    // The program's own setting wins over a light desktop, as in the bubble and the pages.
    desktop.setColorScheme(SystemColorScheme::light);
    scheme.setScheme(AppearanceScheme::dark);
    EXPECT_TRUE(palette.window().rootView().isDarkAppearance());
    scheme.setScheme(AppearanceScheme::light);
    EXPECT_FALSE(palette.window().rootView().isDarkAppearance());
}

TEST_F(QuickPalettePanelTest, TheKeyPressTimeActivatesTheNextShowOnly) {
    palette.setActivationTime(4242);
    open();
    ASSERT_FALSE(windowSupport.activated.empty());
    // Checks the whole list, since one opening may activate the window more than once and a single
    // call without the time of the press would be a failure.
    for (const auto& [window, time] : windowSupport.activated) {
        EXPECT_EQ(time, 4242U);
    }
    palette.dismiss(false);
    // Leaves only the second opening's calls, which must not carry 4242 again: the first show used
    // it up.
    windowSupport.activated.clear();
    open();
    ASSERT_FALSE(windowSupport.activated.empty());
    EXPECT_EQ(windowSupport.activated.back().second, 0U) << "the server's time for an unknown press";
}

// What the coordinator tells the palette through its interface reaches the list it builds.
TEST_F(QuickPalettePanelTest, TheSessionsActionAvailabilityReachesThePalettesList) {
    // Called through the base class, so the test covers the path a caller takes that knows just
    // the interface.
    QuickPalettePresenting& presenting = palette;
    presenting.setActionAvailability(ActionAvailability{.reminders = false, .appleScript = false});
    EXPECT_EQ(palette.viewModel().actionAvailability(),
              (ActionAvailability{.reminders = false, .appleScript = false}));
}

// Drawn ahead both without a selection and with a word selected: the first opening over a selected
// word then draws no symbol of its own, in either language and appearance.
TEST_F(QuickPalettePanelTest, ThePrewarmDrawsWhatAWordSelectedShows) {
    for (const bool chinese : {false, true}) {
        for (const bool dark : {false, true}) {
            // Set before the prewarm, so that the symbols are drawn ahead in the appearance that
            // the opening below will use.
            palette.setDarkAppearance(dark);
            palette.prewarm(AppConfig::defaultConfig(), chinese);
            // Read after the prewarm: symbols it drew are already counted, and growth from here on
            // means one it missed.
            const std::size_t drawn = paletteSymbolsDrawn();
            SelectionContext word;
            word.text = "serendipity";
            word.isEditable = true;
            word.analysis = TextContextDetector::analyzeWithoutFiles(word.text);
            palette.show(
                word, AppConfig::defaultConfig(), chinese, std::nullopt,
                [](const PaletteItem&, ActionModifierState, const std::optional<SelectionContext>&) {}, {});
            ASSERT_FALSE(palette.viewModel().items().empty());
            // Forces the drawing to happen now. If nothing were painted, the counter could not
            // grow and the comparison would prove nothing.
            palette.window().drawUnseen();
            EXPECT_EQ(paletteSymbolsDrawn(), drawn) << "chinese " << chinese << ", dark " << dark;
            palette.dismiss(false);
        }
    }
}

// The panel is opaque in every scheme, so no text of the window below shows through it; without a
// compositor the window is cut to the panel and casts no shadow.
TEST_F(QuickPalettePanelTest, ThePanelIsOpaqueAndWithoutACompositorItsWindowIsCutToIt) {
    FakeCompositorWatch compositor(true);
    const CompositorMonitor monitor(compositor);
    palette.followCompositor(monitor);
    open();
    // Runs what show left for a later turn, so that the pixels are those of a palette fully open.
    scheduler.runPosted();
    QApplication::processEvents();
    const QRegion body = FloatingPanelWindow::bodyRegion(QuickPaletteRootView::bodyShape());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        palette.setDarkAppearance(dark);
        compositor.setCompositing(true);
        QApplication::processEvents();
        // An empty mask means the window is not cut, which leaves room for the shadow around the
        // body.
        EXPECT_TRUE(palette.window().mask().isEmpty());
        const testing_support::PanelPixels composited =
            testing_support::panelPixels(palette.window().rootView(), body);
        EXPECT_GT(composited.paintedOutside, 100) << "its shadow";
        // Inside its antialiased edge.
        QPainterPath innerShape;
        // Two pixels in from each side, with corners of radius 14. The antialiased outline is
        // partly see-through while there is a compositor, and counting it would fail an otherwise
        // opaque panel.
        innerShape.addRoundedRect(QuickPaletteRootView::bodyShape().boundingRect().adjusted(2, 2, -2, -2), 14,
                                  14);
        const QRegion inner = FloatingPanelWindow::bodyRegion(innerShape);
        EXPECT_EQ(testing_support::panelPixels(palette.window().rootView(), inner).seeThroughInside, 0)
            << "the list and the panel are opaque";

        compositor.setCompositing(false);
        QApplication::processEvents();
        // Without a compositor nothing can blend the shadow or the margin, so the window is cut to
        // exactly the body.
        EXPECT_EQ(palette.window().mask(), body);
        const testing_support::PanelPixels cut =
            testing_support::panelPixels(palette.window().rootView(), body);
        EXPECT_EQ(cut.paintedOutside, 0) << "no shadow";
        // Measured over the whole body this time, edge included: a half-transparent edge pixel
        // would have nothing to blend with.
        EXPECT_EQ(cut.seeThroughInside, 0);
    }
}

}  // namespace
}  // namespace glimmet
