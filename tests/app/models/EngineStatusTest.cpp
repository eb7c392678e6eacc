/*
 * Turns trigger mode, accessibility trust and session kind into the text and colours shown on
 * three surfaces: the sidebar, the popover and the overview. Each table row goes through one
 * status function and is mostly compared as a whole EngineStatus, so a wrong colour fails like a
 * wrong text. The surfaces disagree on purpose: hotkeyOnly without trust is a warning in the
 * sidebar and the popover but a normal standby in the overview. The last test covers the
 * SurfaceTexts lookups, where the tables' language and the settings' language can differ.
 */
#include <gtest/gtest.h>

#include "app/models/EngineStatus.h"

namespace glimmet {
namespace {

using enum SurfaceColor;

// The first argument is the language the tables are asked in, the second the language of the
// settings. They agree here, so pair and key answer in the same language.
const SurfaceTexts statusChinese(std::string("zh-Hans"), "zh-Hans");
const SurfaceTexts statusEnglish(std::string("en"), "en");

TEST(EngineStatusTest, TheSidebarPutsPausedFirstAndIgnoresHotkeyOnly) {
    struct Case {
        TriggerMode mode;
        bool trusted;
        EngineStatus expected;
    };
    // Paused is decided before trust: the first row is untrusted and still does not ask for a
    // grant. After that trust alone decides, so hotkeyOnly and auto_ give equal results.
    const Case cases[] = {
        {TriggerMode::paused, false, {"已暂停", subtle, inkStrong}},
        {TriggerMode::hotkeyOnly, false, {"待授权", warning, inkStrong}},
        {TriggerMode::auto_, false, {"待授权", warning, inkStrong}},
        {TriggerMode::hotkeyOnly, true, {"引擎运行中", tealBright, inkStrong}},
        {TriggerMode::auto_, true, {"引擎运行中", tealBright, inkStrong}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sidebarEngineStatus(c.mode, c.trusted, statusChinese), c.expected)
            << rawValue(c.mode) << c.trusted;
    }
    EXPECT_EQ(sidebarEngineStatus(TriggerMode::auto_, false, statusEnglish).text, "Needs Auth");
}

TEST(EngineStatusTest, ThePopoverShowsMissingAccessEvenForHotkeyOnly) {
    struct Case {
        TriggerMode mode;
        bool autoPopup;
        bool trusted;
        EngineStatus expected;
    };
    // The order is paused, then trust, then popup: auto_ with autoPopup off reads the same as
    // hotkeyOnly, because only the hotkey is left to trigger anything.
    const Case cases[] = {
        {TriggerMode::paused, true, false, {"已暂停", warning, warning}},
        {TriggerMode::hotkeyOnly, true, false, {"需辅助功能权限", warning, warning}},
        {TriggerMode::hotkeyOnly, true, true, {"仅快捷键", tealBright, teal}},
        {TriggerMode::auto_, true, true, {"划词就绪", tealBright, teal}},
        {TriggerMode::auto_, false, true, {"仅快捷键", tealBright, teal}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(popoverEngineStatus(c.mode, c.autoPopup, c.trusted, statusChinese), c.expected)
            << rawValue(c.mode);
    }
    EXPECT_EQ(popoverEngineStatus(TriggerMode::hotkeyOnly, true, false, statusEnglish).text, "Needs Access");
}

// In a Wayland session no grant can help: every surface names the session it needs instead.
TEST(EngineStatusTest, AWaylandSessionAsksForX11NotForAGrant) {
    struct Case {
        const SurfaceTexts& texts;
        std::string sidebar;
        std::string popover;
        std::string overview;
    };
    const Case cases[] = {
        {statusChinese, "需 X11 会话", "需 X11 会话", "需要 X11 会话"},
        {statusEnglish, "Needs X11", "Needs X11", "X11 Session Required"},
    };
    for (const Case& c : cases) {
        // The trailing true marks the Wayland session. Without it the same untrusted auto_ input
        // reads "Needs Auth" in English, so the session has to be looked at before the grant.
        EXPECT_EQ(sidebarEngineStatus(TriggerMode::auto_, false, c.texts, true),
                  (EngineStatus{c.sidebar, warning, inkStrong}));
        EXPECT_EQ(popoverEngineStatus(TriggerMode::auto_, true, false, c.texts, true),
                  (EngineStatus{c.popover, warning, warning}));
        EXPECT_EQ(overviewEngineStatus(TriggerMode::auto_, false, "Alt+Space", c.texts, true),
                  (EngineStatus{c.overview, warning, warning}));
        // Paused stays paused.
        EXPECT_EQ(sidebarEngineStatus(TriggerMode::paused, false, c.texts, true).dot, subtle);
    }
}

TEST(EngineStatusTest, TheOverviewNamesTheHotkeyWhateverThePermission) {
    struct Case {
        TriggerMode mode;
        bool trusted;
        EngineStatus expected;
    };
    // Trust changes the result for auto_ only. The hotkey label is inserted as passed, so "⌥Space"
    // becomes "待命 · ⌥Space".
    const Case cases[] = {
        {TriggerMode::auto_, true, {"监听运行中", tealBright, tealInk}},
        {TriggerMode::auto_, false, {"等待授予辅助功能权限", warning, warning}},
        {TriggerMode::hotkeyOnly, false, {"待命 · ⌥Space", teal, tealInk}},
        {TriggerMode::hotkeyOnly, true, {"待命 · ⌥Space", teal, tealInk}},
        {TriggerMode::paused, false, {"已暂停", subtle, muted}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overviewEngineStatus(c.mode, c.trusted, "⌥Space", statusChinese), c.expected)
            << rawValue(c.mode);
    }
}

TEST(EngineStatusTest, APairFollowsTheSettingsLanguageWhenTheTablesDoNotTranslateIt) {
    // The tables are asked in Chinese (no entry differs), so the settings' language decides.
    const SurfaceTexts zhTablesEnglishSettings(std::string("zh-Hans"), "en");
    EXPECT_EQ(zhTablesEnglishSettings.pair("待授权", "Needs Auth"), "Needs Auth");
    // "ZH-Hant" counts as Chinese despite its capitals and the other script, so pair returns its
    // first text.
    EXPECT_EQ(SurfaceTexts(std::string("zh-Hans"), "ZH-Hant").pair("待授权", "Needs Auth"), "待授权");
    // Unlike pair, key follows the tables' language: the English settings do not change the
    // Chinese answer.
    EXPECT_EQ(SurfaceTexts(std::string("zh-Hans"), "en").key("引擎运行中"), "引擎运行中");
    EXPECT_EQ(statusEnglish.key("引擎运行中"), "Running");
}

}  // namespace
}  // namespace glimmet
