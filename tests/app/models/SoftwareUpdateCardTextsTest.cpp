/*
 * Pins the texts and flags shown for a software update. Tests build update states, many through
 * the three helpers at the top, pass them to free functions taken from the update_card namespace,
 * and compare the exact result in Chinese or English. The functions are called directly with a
 * state, a config and texts, so no test here needs a running updater. The two text sets below are
 * shared constants; the tests on the last check build their own, because there the config's
 * language must agree with the texts.
 */
#include <gtest/gtest.h>

#include "app/models/SoftwareUpdateCardTexts.h"

namespace glimmet {
namespace {

using namespace update_card;

// The digest is 64 characters long because a SHA-256 in hex has that length. No test here checks
// it against data, so a run of one letter will do.
AvailableUpdateInfo offer(std::string version = "0.4.0") {
    AvailableUpdateInfo info;
    info.manifest.version = std::move(version);
    info.sha256 = std::string(64, 'a');
    return info;
}

// The state is filled by assignment and then converts to UpdateState on return, so the caller can
// put it straight into a table row.
UpdateState manualInstall(AvailableUpdateInfo info) {
    UpdateState::manualInstallRequired state;
    state.info = std::move(info);
    return state;
}

// The parsed page is dereferenced without a check, so a caller that passes its own page must pass
// one that UpdateURL::parse accepts.
UpdateState failure(UpdateErrorStage stage, std::string message = {},
                    std::optional<AvailableUpdateInfo> release = std::nullopt,
                    const char* page = "https://glimmet.test/download") {
    UpdateState::error state;
    state.stage = stage;
    state.message = std::move(message);
    state.release = std::move(release);
    state.downloadPageURL = *UpdateURL::parse(page);
    return state;
}

// Both sets are built once for the whole test program and are const, so no test can change the
// wording another test sees.
const SurfaceTexts english(std::string("en"), "en");
const SurfaceTexts chinese(std::string("zh-Hans"), "zh-Hans");

TEST(SoftwareUpdateCardTextsTest, BadgeOfEveryState) {
    struct Case {
        UpdateState state;
        std::string text;
        bool muted;
        bool dot;
        Badge::Look look;
    };
    // Each row holds the state, the text, then muted, dot and look. The download row expects 13%
    // from a progress of 0.125: 12.5 is rounded up. Manual installation is the warning row and a
    // failed verification the danger row; the others stay plain.
    const std::vector<Case> table{
        {UpdateState::idle{}, "待检查", true, false, Badge::Look::plain},
        {UpdateState::checking{}, "正在检查…", false, true, Badge::Look::plain},
        {UpdateState::upToDate{}, "已是最新", false, true, Badge::Look::plain},
        {UpdateState::available{offer()}, "新版本 v0.4.0", false, true, Badge::Look::plain},
        {UpdateState::comingSoon{}, "即将发布", true, true, Badge::Look::plain},
        {UpdateState::incompatibleOS{}, "系统版本不兼容", true, false, Badge::Look::plain},
        {UpdateState::downloading{.info = offer(), .progress = 0.125}, "下载中 13%", false, true,
         Badge::Look::plain},
        {UpdateState::verifying{offer()}, "正在校验 SHA-256", false, true, Badge::Look::plain},
        {UpdateState::readyToInstall{offer(), {}}, "已就绪", false, true, Badge::Look::plain},
        {UpdateState::installing{offer()}, "正在安装…", false, true, Badge::Look::plain},
        {manualInstall(offer()), "需手动安装", false, true, Badge::Look::warning},
        {failure(UpdateErrorStage::verify), "校验失败", false, true, Badge::Look::danger},
    };
    for (const Case& c : table) {
        const Badge b = badge(c.state, chinese);
        EXPECT_EQ(b.text, c.text);
        // The text is added to the message because a bare true or false would not tell which row
        // failed.
        EXPECT_EQ(b.muted, c.muted) << c.text;
        EXPECT_EQ(b.dot, c.dot) << c.text;
        EXPECT_EQ(b.look, c.look) << c.text;
    }
    EXPECT_EQ(badge(UpdateState::downloading{.info = offer(), .progress = 0.125}, english).text,
              "Downloading 13%");
    // A failed automatic check leaves the card idle: the badge says the check failed, not that none
    // was made; a check that succeeded later clears it.
    const Badge failed = badge(UpdateState::idle{}, english, true);
    EXPECT_EQ(failed.text, "Check Failed");
    EXPECT_EQ(failed.look, Badge::Look::danger);
    AppConfig config;
    // The failure is at 2000. With no answer on record it counts as the latest result; an answer
    // at 1000 is older, so the failure still stands; an answer at 3000 is newer and clears it.
    const FailedUpdateCheck check{Date::fromUnixSeconds(2000), "offline"};
    EXPECT_TRUE(lastCheckFailed(config, check));
    config.lastUpdateCheckAt = Date::fromUnixSeconds(1000);
    EXPECT_TRUE(lastCheckFailed(config, check));
    config.lastUpdateCheckAt = Date::fromUnixSeconds(3000);
    EXPECT_FALSE(lastCheckFailed(config, check));
    EXPECT_FALSE(lastCheckFailed(config, std::nullopt));
}

TEST(SoftwareUpdateCardTextsTest, CheckIsOffExactlyWhileBusyOrChecking) {
    // The four states that turn the button off are checking, downloading, verifying and
    // installing. A package that is ready to install, or one that needs a manual installation,
    // leaves it on, since no work is running then.
    const std::vector<std::pair<UpdateState, bool>> table{
        {UpdateState::idle{}, true},
        {UpdateState::checking{}, false},
        {UpdateState::upToDate{}, true},
        {UpdateState::available{offer()}, true},
        {UpdateState::comingSoon{}, true},
        {UpdateState::incompatibleOS{}, true},
        {UpdateState::downloading{.info = offer()}, false},
        {UpdateState::verifying{offer()}, false},
        {UpdateState::readyToInstall{offer(), {}}, true},
        {UpdateState::installing{offer()}, false},
        {manualInstall(offer()), true},
        {failure(UpdateErrorStage::check), true},
    };
    for (const auto& [state, enabled] : table) {
        // The variant's index is printed so that a failure tells which alternative of the state
        // was being tested.
        EXPECT_EQ(checkEnabled(state), enabled) << state.value.index();
    }
}

TEST(SoftwareUpdateCardTextsTest, ProgressIsLimitedAndRoundedHalfAway) {
    EXPECT_EQ(progressPercent(-0.2), 0);
    // 0.125 is exact in binary, so this is a true tie at 12.5. Rounding half to even would give
    // 12; half away from zero gives 13.
    EXPECT_EQ(progressPercent(0.125), 13);
    EXPECT_EQ(progressPercent(1.7), 100);
    // NaN compares false with both limits, so a plain pair of comparisons would let it through. It
    // has to come out as 0.
    EXPECT_EQ(progressPercent(std::nan("")), 0);
    EXPECT_DOUBLE_EQ(clampedProgress(1.7), 1.0);
}

TEST(SoftwareUpdateCardTextsTest, SizesAreThousandBasedAndAZeroTotalShowsOnlyTheDownloadedSize) {
    EXPECT_EQ(byteCount(0), "0 KB");
    // 300 bytes are less than half a kilobyte but still read as 1 KB; 0 KB is what an empty size
    // gives.
    EXPECT_EQ(byteCount(300), "1 KB");
    // This value tells the two bases apart: 512000 / 1000 is 512, while 512000 / 1024 would be
    // 500. The next two lines fix the decimals, one for MB and two for GB.
    EXPECT_EQ(byteCount(512000), "512 KB");
    EXPECT_EQ(byteCount(12345678), "12.3 MB");
    EXPECT_EQ(byteCount(1234567890), "1.23 GB");
    EXPECT_EQ(downloadProgressText(2000000, 8000000, 25), "2.0 MB / 8.0 MB · 25%");
    // Without a positive total there is nothing to divide by, so the total and the percentage are
    // both left out. A total of -1 is treated like 0.
    EXPECT_EQ(downloadProgressText(2000000, 0, 0), "2.0 MB");
    EXPECT_EQ(downloadProgressText(2000000, -1, 0), "2.0 MB");
}

TEST(SoftwareUpdateCardTextsTest, LongReleaseNotesByLinesOrCharacters) {
    // Six lines are long and five are not.
    EXPECT_TRUE(isLongReleaseNotes("1\n2\n3\n4\n5\n6"));
    EXPECT_FALSE(isLongReleaseNotes("1\n2\n3\n4\n5"));
    // These are six lines as well, yet they do not count as long: a CRLF pair is not taken as a
    // line break here.
    EXPECT_FALSE(isLongReleaseNotes("1\r\n2\r\n3\r\n4\r\n5\r\n6"));
    // The limit on characters is inclusive: 260 is still short and 261 is long.
    EXPECT_FALSE(isLongReleaseNotes(std::string(260, 'x')));
    EXPECT_TRUE(isLongReleaseNotes(std::string(261, 'x')));
    // Characters as a person counts them: 200 CJK characters are 600 bytes but not long.
    std::string cjk;
    // Each of these characters takes three bytes in UTF-8, so a count of bytes would give 600 and
    // pass the limit of 260.
    for (int i = 0; i < 200; ++i) {
        cjk += "新";
    }
    EXPECT_FALSE(isLongReleaseNotes(cjk));
}

TEST(SoftwareUpdateCardTextsTest, ChecksumShortForm) {
    const std::string digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // The short form is the first 12 characters, an ellipsis and the last 8.
    EXPECT_EQ(checksumShortForm(digest), "0123456789ab…89abcdef");
    EXPECT_EQ(checksumShortForm(""), "…");
    // A text shorter than both cuts is used whole on each side, so its characters appear twice
    // instead of being read out of range.
    EXPECT_EQ(checksumShortForm("abc"), "abc…abc");
}

TEST(SoftwareUpdateCardTextsTest, SkippedRowOnlyWhenIdleOrUpToDateWithAVersion) {
    AppConfig config;
    config.skippedUpdateVersion = "0.4.0";
    EXPECT_TRUE(showsSkippedVersionRow(UpdateState::idle{}, config));
    EXPECT_TRUE(showsSkippedVersionRow(UpdateState::upToDate{}, config));
    EXPECT_FALSE(showsSkippedVersionRow(UpdateState::downloading{.info = offer()}, config));
    EXPECT_FALSE(showsSkippedVersionRow(UpdateState::available{offer()}, config));
    // An empty version counts as none, the same as the unset value tested next.
    config.skippedUpdateVersion = "";
    EXPECT_FALSE(showsSkippedVersionRow(UpdateState::idle{}, config));
    config.skippedUpdateVersion.reset();
    EXPECT_FALSE(showsSkippedVersionRow(UpdateState::upToDate{}, config));
}

TEST(SoftwareUpdateCardTextsTest, LastCheckedLineFollowsTheLanguage) {
    AppConfig config;
    config.language = "en";
    EXPECT_EQ(lastCheckedText(config, std::nullopt, SurfaceTexts(std::string("en"), "en")),
              "Last checked: never");
    config.lastUpdateCheckAt = Date::fromUnixSeconds(1767225600);  // 2026-01-01 00:00 UTC
    const std::string english = lastCheckedText(config, std::nullopt, SurfaceTexts(std::string("en"), "en"));
    // Only the start is compared, so the time of day that follows is not pinned. The instant is
    // midnight UTC; in a time zone west of UTC the line would name December 31, so the test
    // depends on the zone it runs in.
    EXPECT_TRUE(english.starts_with("Last checked: Jan 1, 2026")) << english;
    config.language = "zh-Hans";
    const std::string chinese =
        lastCheckedText(config, std::nullopt, SurfaceTexts(std::string("zh-Hans"), "zh-Hans"));
    EXPECT_TRUE(chinese.starts_with("上次检查：2026年1月1日")) << chinese;
    // A blank code formats as Simplified Chinese, behind the English prefix.
    config.language = "  ";
    const std::string blank = lastCheckedText(config, std::nullopt, SurfaceTexts(std::string("  "), "  "));
    EXPECT_TRUE(blank.starts_with("Last checked: 2026年1月1日")) << blank;
}

// A check that failed after the last answer (or with none before it) is what the line names.
TEST(SoftwareUpdateCardTextsTest, LastCheckedLineNamesAFailedCheck) {
    const Date answered = Date::fromUnixSeconds(1767225600);  // 2026-01-01 00:00 UTC
    // One day is 86400 seconds, so the failure falls on January 2 and the answer on January 1. The
    // date in the line therefore shows which of the two was used. The message carries a Chinese
    // and an English text, and the language picks one.
    const FailedUpdateCheck failed{answered.addingSeconds(86400),
                                   {"服务器返回错误", "The server answered with an error"}};
    struct Case {
        std::optional<Date> lastAnswer;
        std::string language;
        std::string expectedStart;
        std::string expectedEnd;
    };
    // The first two rows have no earlier answer; the last has one that is a day older than the
    // failure and must not hide it.
    const Case cases[] = {
        {std::nullopt, "en", "Last checked: Jan 2, 2026", ", failed: The server answered with an error"},
        {std::nullopt, "zh-Hans", "上次检查：2026年1月2日", "，检查失败：服务器返回错误"},
        {answered, "en", "Last checked: Jan 2, 2026", ", failed: The server answered with an error"},
    };
    for (const Case& c : cases) {
        AppConfig config;
        config.language = c.language;
        config.lastUpdateCheckAt = c.lastAnswer;
        const std::string text = lastCheckedText(config, failed, SurfaceTexts(c.language, c.language));
        EXPECT_TRUE(text.starts_with(c.expectedStart)) << text;
        EXPECT_TRUE(text.ends_with(c.expectedEnd)) << text;
    }
    // An answer after the failure wins.
    AppConfig config;
    config.language = "en";
    // 60 seconds after the failure is enough for the answer to count as the newer result.
    config.lastUpdateCheckAt = failed.at.addingSeconds(60);
    EXPECT_EQ(lastCheckedText(config, failed, SurfaceTexts(std::string("en"), "en")).find("failed"),
              std::string::npos);
}

TEST(SoftwareUpdateCardTextsTest, ReadyNoticeTakesTheFirstRuleThatApplies) {
    using L = ControlSurface::UpdateLocation;
    // A default location has nothing to report, so the result is empty.
    EXPECT_FALSE(readyLocationNoticeKey(L{}));
    // All three conditions for a notice hold here, and the one for development mode is expected.
    // The next check removes that condition and gets the translocation notice, and the last is
    // left with the missing write permission. Swapping the rules would change the first two
    // results.
    EXPECT_EQ(
        readyLocationNoticeKey(L{.runningFromAppBundle = false, .translocated = true, .writable = false}),
        "当前以开发模式运行，点击安装将在 Finder 中定位已校验的安装包。");
    EXPECT_NE(readyLocationNoticeKey(L{.runningFromAppBundle = true, .translocated = true, .writable = false})
                  ->find("App Translocation"),
              std::string::npos);
    EXPECT_EQ(
        readyLocationNoticeKey(L{.runningFromAppBundle = true, .translocated = false, .writable = false}),
        "当前应用所在目录无写入权限，点击安装将在 Finder 中定位已校验的安装包供手动替换。");
}

}  // namespace
}  // namespace glimmet
