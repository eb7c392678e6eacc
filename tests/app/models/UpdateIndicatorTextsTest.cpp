/*
 * Checks the texts and the button action that the update banners derive from an UpdateState. The
 * states go through the same free functions, whose optional results stay empty when no update is
 * on offer. The helpers build states around one fixed offered version, and the expected texts are
 * in Simplified Chinese.
 */
#include <gtest/gtest.h>

#include "app/models/UpdateIndicatorTexts.h"

namespace glimmet {
namespace {

// The same notes go into both languages, so a test of them does not depend on which one is picked.
// Without an argument the manifest keeps its default release notes.
AvailableUpdateInfo offered(std::optional<std::string> notes = std::nullopt) {
    AvailableUpdateInfo info;
    info.manifest.version = "0.4.0-beta";
    if (notes) {
        info.manifest.releaseNotes = LocalizedReleaseNotes{.zh = notes, .en = notes};
    }
    return info;
}

UpdateState::manualInstallRequired makeManual() {
    UpdateState::manualInstallRequired manual;
    manual.info = offered();
    manual.downloadedFile = "/tmp/x";
    return manual;
}

const SurfaceTexts updateChinese(std::string("zh-Hans"), "zh-Hans");

TEST(UpdateIndicatorTextsTest, TitlesPerState) {
    struct Case {
        UpdateState state;
        std::string overview;
        std::string menuBar;
        std::string action;
        UpdateBannerAction button;
    };
    // 0.125 is 12.5 percent and shows as 13. The installing state shares its texts and button with
    // the available one. A manual install has the same button label as a ready one, but reveals
    // the download instead of installing it.
    const Case cases[] = {
        {{UpdateState::available{offered()}},
         "发现新版本可用",
         "发现新版本",
         "查看",
         UpdateBannerAction::openUpdateSettings},
        {{UpdateState::downloading{.info = offered(), .progress = 0.125}},
         "正在下载更新 13%",
         "下载中 13%",
         "查看",
         UpdateBannerAction::openUpdateSettings},
        {{UpdateState::verifying{offered()}},
         "正在校验 SHA-256",
         "正在校验 SHA-256",
         "查看",
         UpdateBannerAction::openUpdateSettings},
        {{UpdateState::readyToInstall{.info = offered(), .downloadedFile = "/tmp/x"}},
         "更新已校验就绪",
         "更新已就绪",
         "安装",
         UpdateBannerAction::installAndRelaunch},
        {{UpdateState::installing{offered()}},
         "发现新版本可用",
         "发现新版本",
         "查看",
         UpdateBannerAction::openUpdateSettings},
        {{makeManual()}, "需要手动完成安装", "需手动安装", "安装", UpdateBannerAction::revealDownload},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overviewBannerTitle(c.state, updateChinese), c.overview);
        EXPECT_EQ(menuBarBannerTitle(c.state, updateChinese), c.menuBar);
        EXPECT_EQ(menuBarBannerActionLabel(c.state, updateChinese), c.action);
        EXPECT_EQ(overviewBannerAction(c.state), c.button);
        EXPECT_EQ(offeredVersionTag(c.state), "v0.4.0-beta");
    }
}

TEST(UpdateIndicatorTextsTest, NothingShowsWithoutAnOfferedUpdate) {
    const UpdateState states[] = {
        {UpdateState::error{}},          {UpdateState::upToDate{}}, {UpdateState::comingSoon{}},
        {UpdateState::incompatibleOS{}}, {UpdateState::idle{}},     {UpdateState::checking{}},
    };
    // Each answer must be an empty optional; an empty string would count as a value here and fail.
    for (const UpdateState& state : states) {
        EXPECT_FALSE(overviewBannerTitle(state, updateChinese));
        EXPECT_FALSE(menuBarBannerTitle(state, updateChinese));
        EXPECT_FALSE(menuBarBannerActionLabel(state, updateChinese));
        EXPECT_FALSE(overviewBannerAction(state));
        EXPECT_FALSE(offeredVersionTag(state));
    }
}

TEST(UpdateIndicatorTextsTest, ProgressIsShownAsPublished) {
    // A fraction above 1 is not capped: 1.5 comes out as 150%.
    const UpdateState over{UpdateState::downloading{.info = offered(), .progress = 1.5}};
    EXPECT_EQ(menuBarBannerTitle(over, updateChinese), "下载中 150%");
}

TEST(UpdateIndicatorTextsTest, TheSummaryIsTheFirstLineOfTheNotes) {
    EXPECT_EQ(overviewBannerSummary(offered("更快\n其余"), updateChinese), "更快");
    // Notes that begin with a line break give an empty summary. The standard sentence appears only
    // when there are no notes, as in the next check.
    EXPECT_EQ(overviewBannerSummary(offered("\n以换行开头"), updateChinese), "");
    EXPECT_EQ(overviewBannerSummary(offered(), updateChinese),
              "已通过 HTTPS 发布通道发现新版本，下载时强制校验 SHA-256。");
}

}  // namespace
}  // namespace glimmet
