#include <gtest/gtest.h>

#include "../QtApplicationEnvironment.h"
#include "app/panels/PaletteSymbolCache.h"
#include "app/panels/QuickPalettePanel.h"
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

    void open() {
        palette.show(std::nullopt, AppConfig::defaultConfig(), false, std::nullopt,
                     [](const PaletteItem&, ActionModifierState, const std::optional<SelectionContext>&) {},
                     {});
    }

    VirtualScheduler scheduler;
    FakeScreenList screens;
    FakeWorkspace workspace;
    FakeFloatingWindowSupport windowSupport;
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

TEST_F(QuickPalettePanelTest, AnOpenPaletteFollowsTheDesktopsColourScheme) {
    FakeSystemAppearance desktop(SystemColorScheme::dark);
    SystemAppearanceMonitor monitor(desktop);
    palette.followAppearance(monitor);
    EXPECT_TRUE(palette.window().rootView().isDarkAppearance());
    open();
    ASSERT_TRUE(palette.isVisible());
    desktop.setColorScheme(SystemColorScheme::light);
    EXPECT_FALSE(palette.window().rootView().isDarkAppearance());
    desktop.setColorScheme(SystemColorScheme::dark);
    EXPECT_TRUE(palette.window().rootView().isDarkAppearance());
}

TEST_F(QuickPalettePanelTest, TheKeyPressTimeActivatesTheNextShowOnly) {
    palette.setActivationTime(4242);
    open();
    ASSERT_FALSE(windowSupport.activated.empty());
    for (const auto& [window, time] : windowSupport.activated) {
        EXPECT_EQ(time, 4242U);
    }
    palette.dismiss(false);
    windowSupport.activated.clear();
    open();
    ASSERT_FALSE(windowSupport.activated.empty());
    EXPECT_EQ(windowSupport.activated.back().second, 0U) << "the server's time for an unknown press";
}

// Drawn ahead both without a selection and with a word selected: the first opening over a selected
// word then draws no symbol of its own, in either language and appearance.
TEST_F(QuickPalettePanelTest, ThePrewarmDrawsWhatAWordSelectedShows) {
    for (const bool chinese : {false, true}) {
        for (const bool dark : {false, true}) {
            palette.setDarkAppearance(dark);
            palette.prewarm(AppConfig::defaultConfig(), chinese);
            const std::size_t drawn = paletteSymbolsDrawn();
            SelectionContext word;
            word.text = "serendipity";
            word.isEditable = true;
            word.analysis = TextContextDetector::analyzeWithoutFiles(word.text);
            palette.show(
                word, AppConfig::defaultConfig(), chinese, std::nullopt,
                [](const PaletteItem&, ActionModifierState, const std::optional<SelectionContext>&) {}, {});
            ASSERT_FALSE(palette.viewModel().items().empty());
            palette.window().drawUnseen();
            EXPECT_EQ(paletteSymbolsDrawn(), drawn) << "chinese " << chinese << ", dark " << dark;
            palette.dismiss(false);
        }
    }
}

}  // namespace
}  // namespace glimmet
