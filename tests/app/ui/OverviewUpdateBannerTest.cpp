/*
 * Clicks the update banner's button in three update states and checks that the click reaches the
 * control surface as the one call fitting that state: install a ready package, reveal an installer
 * that has to be run by hand, or open the settings page for an update not yet downloaded.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "app/ui/GlimmetButton.h"
#include "app/ui/OverviewUpdateBanner.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

AvailableUpdateInfo bannerOffer() {
    AvailableUpdateInfo info;
    info.manifest.version = "0.4.0";
    info.manifest.build = 12;
    info.platformKey = "linux-x86_64";
    return info;
}

TEST(OverviewUpdateBannerTest, TheButtonRunsTheUpdatersOwnStepForTheState) {
    UpdateState::manualInstallRequired manual;
    manual.info = bannerOffer();
    const std::vector<std::pair<UpdateState, std::string>> table{
        {UpdateState::readyToInstall{bannerOffer(), "/tmp/p.tar.gz"}, "installAndRelaunch"},
        {manual, "revealDownloadedInstaller"},
        {UpdateState::available{bannerOffer()}, "selectPage:settings"},
    };
    for (const auto& [state, call] : table) {
        testing_support::FakeControlSurface surface;
        surface.update = state;
        OverviewUpdateBanner banner(surface, SurfaceTexts(std::nullopt, "en"), GlimmetTheme(false));
        ASSERT_TRUE(banner.isOffered()) << call;
        ASSERT_NE(banner.button(), nullptr) << call;
        // Forgets anything recorded while the banner was built, so the exact comparison below sees
        // the click alone.
        surface.calls.clear();
        banner.button()->click();
        EXPECT_EQ(surface.calls, std::vector<std::string>{call});
    }
}

}  // namespace
}  // namespace glimmet
