/*
 * Builds the overview's quick rows from a config, the count of enabled actions and the state of
 * the reminders and dictionary services, then checks their texts, colours, activity and target
 * page. The rows come in a fixed order that the tests index directly: capsule, AI, translation,
 * terminal, reminders, dictionary. For the last two rows the action's switch is looked at first
 * and the service state matters only when it is on. Most tests start from the default config and
 * change just the setting they are about.
 */
#include <gtest/gtest.h>

#include "app/models/OverviewQuickRows.h"
#include "core/model/ActionKind.h"

namespace glimmet {
namespace {

// Changes the entry in place and keeps the order of the actions. A kind that is not in actionOrder
// is left out silently, so a test relying on this needs the kind to be in the default list.
void setEnabled(AppConfig& config, ActionKind kind, bool enabled) {
    for (auto& preference : config.actionOrder) {
        if (preference.id == kind) {
            preference.enabled = enabled;
        }
    }
}

const SurfaceTexts quickChinese(std::string("zh-Hans"), "zh-Hans");
const SurfaceTexts quickEnglish(std::string("en"), "en");

TEST(OverviewQuickRowsTest, SixRowsWithTheirStateAndTheirPage) {
    AppConfig config = AppConfig::defaultConfig();
    config.maxVisibleActions = 4;
    config.capsuleDisplayMode = CapsuleDisplayMode::iconOnly;
    config.translate.engine = TranslationEngine::deepL;
    config.translate.targetLanguage = "ja";
    config.terminal.app = TerminalApp::kitty;
    config.terminal.runMode = TerminalRunMode::currentWindow;
    // The reminders action must be on for the service state to show; switched off, the row would
    // say it is disabled instead of naming the package.
    setEnabled(config, ActionKind::reminders, true);
    // The 9 is the caller's count of enabled actions. It is shown as passed ("9 项已启用") next to the
    // limit of 4 in the tag, so the two numbers are independent.
    const auto rows = overviewQuickRows(config, 9, RemindersServiceState::notFound,
                                        DictionaryServiceState::running, quickChinese);
    // A fatal check, because the lines below index up to rows[5] and would read past the end of a
    // shorter vector.
    ASSERT_EQ(rows.size(), 6u);

    EXPECT_EQ(rows[0].title, "悬浮动作胶囊");
    EXPECT_EQ(rows[0].tag, "单行最多 4 项 · 仅图标");
    EXPECT_EQ(rows[0].trailingText, "9 项已启用");
    EXPECT_TRUE(rows[0].isActive);
    EXPECT_EQ(rows[0].target, MainPage::actions);

    EXPECT_EQ(rows[1].target, MainPage::ai);
    EXPECT_EQ(rows[1].trailingText, "已启用");

    // The tag joins the engine's name and the target language code, which is shown as stored and
    // not as a language name.
    EXPECT_EQ(rows[2].tag, "DeepL · ja");
    EXPECT_EQ(rows[2].target, MainPage::translate);

    EXPECT_EQ(rows[3].tag, "Kitty · 当前窗口");
    EXPECT_EQ(rows[3].target, MainPage::actions);

    // Without the desktop's task list service, switched on, it says so in the warning colour and
    // names the package.
    EXPECT_EQ(rows[4].tag, "未安装 evolution-data-server");
    EXPECT_EQ(rows[4].trailingText, "未安装");
    EXPECT_EQ(rows[4].trailingColor, SurfaceColor::warning);
    EXPECT_FALSE(rows[4].isActive);
    EXPECT_EQ(rows[4].target, MainPage::actions);

    EXPECT_EQ(rows[5].title, "词典");
    EXPECT_EQ(rows[5].trailingText, "运行中");
    EXPECT_TRUE(rows[5].isActive);
    EXPECT_EQ(rows[5].target, MainPage::actions);
}

TEST(OverviewQuickRowsTest, HalfOfAskAIAndPolishShowsOneOfTwo) {
    struct Case {
        bool askAI;
        bool polish;
        std::string trailing;
        SurfaceColor color;
        bool muted;
        bool active;
    };
    // Either action is enough to keep the row active and in its normal colour; "1/2" gives the
    // number switched on, not which one. Only with both off does the row turn inactive, muted and
    // "Disabled".
    const Case cases[] = {
        {true, true, "Enabled", SurfaceColor::tealInk, false, true},
        {true, false, "1/2", SurfaceColor::tealInk, false, true},
        {false, true, "1/2", SurfaceColor::tealInk, false, true},
        {false, false, "Disabled", SurfaceColor::muted, true, false},
    };
    for (const Case& c : cases) {
        AppConfig config = AppConfig::defaultConfig();
        setEnabled(config, ActionKind::askAI, c.askAI);
        setEnabled(config, ActionKind::polish, c.polish);
        const auto row = overviewQuickRows(config, 1, RemindersServiceState::notFound,
                                           DictionaryServiceState::running, quickEnglish)[1];
        EXPECT_EQ(row.trailingText, c.trailing) << c.askAI << c.polish;
        EXPECT_EQ(row.trailingColor, c.color);
        EXPECT_EQ(row.tagMuted, c.muted);
        EXPECT_EQ(row.isActive, c.active);
    }
}

TEST(OverviewQuickRowsTest, NoActionEnabledKeepsTheCapsuleTagAndDimsTheTile) {
    AppConfig config = AppConfig::defaultConfig();
    // The count of 0 is what makes the row inactive; the config itself is untouched. The tag stays
    // unmuted, unlike the AI row with both of its actions off.
    const auto row = overviewQuickRows(config, 0, RemindersServiceState::notFound,
                                       DictionaryServiceState::running, quickEnglish)[0];
    EXPECT_EQ(row.trailingText, "0 Enabled");
    EXPECT_FALSE(row.isActive);
    EXPECT_FALSE(row.tagMuted);
}

// Translation on the on-device engine where it is not installed: nothing offers it, and the row says
// what to install instead of "Enabled".
TEST(OverviewQuickRowsTest, TheTranslationRowSaysWhenItsEngineIsNotInstalled) {
    // The default engine is the on-device one, which is what makes the last argument matter here.
    // It tells whether that engine is installed.
    const AppConfig config = AppConfig::defaultConfig();
    const auto missing = overviewQuickRows(config, 1, RemindersServiceState::available,
                                           DictionaryServiceState::running, quickEnglish, false)[2];
    EXPECT_EQ(missing.tag, "apertium is not installed · on-device engine");
    EXPECT_EQ(missing.trailingText, "Not installed");
    EXPECT_EQ(missing.trailingColor, SurfaceColor::warning);
    EXPECT_FALSE(missing.isActive);
    // Same config and service states, with only the last argument changed, so the warning above
    // can come from nothing else.
    const auto running = overviewQuickRows(config, 1, RemindersServiceState::available,
                                           DictionaryServiceState::running, quickEnglish, true)[2];
    EXPECT_EQ(running.trailingColor, SurfaceColor::tealInk);
    EXPECT_TRUE(running.isActive);
}

TEST(OverviewQuickRowsTest, RemindersOffOrAuthorised) {
    AppConfig config = AppConfig::defaultConfig();
    // The service is available in both halves of this test, so the switch alone moves the row from
    // "已禁用" to "可用".
    setEnabled(config, ActionKind::reminders, false);
    auto row = overviewQuickRows(config, 1, RemindersServiceState::available, DictionaryServiceState::running,
                                 quickChinese)[4];
    EXPECT_EQ(row.trailingText, "已禁用");
    EXPECT_FALSE(row.isActive);
    setEnabled(config, ActionKind::reminders, true);
    row = overviewQuickRows(config, 1, RemindersServiceState::available, DictionaryServiceState::running,
                            quickChinese)[4];
    EXPECT_EQ(row.trailingText, "可用");
    EXPECT_EQ(row.tag, "桌面任务列表");
    EXPECT_TRUE(row.isActive);
}

// The reminders and dictionary rows say the one state of their service, and how to start or
// install what is missing.
TEST(OverviewQuickRowsTest, TheServiceRowsSayWhatTheServiceAnswered) {
    // Both actions have to be on in the default config, or the rows would say "Disabled" in place
    // of the service states listed below.
    const AppConfig config = AppConfig::defaultConfig();
    struct ReminderCase {
        RemindersServiceState state;
        const char* tag;
        const char* trailing;
        SurfaceColor color;
        bool active;
    };
    // Only available makes the row active. While checking, the colour is muted and not a warning,
    // since no problem is known yet. An installed service without lists is worded differently from
    // a service that is not installed.
    const ReminderCase reminders[] = {
        {RemindersServiceState::checking, "Checking the desktop's task lists", "Checking",
         SurfaceColor::muted, false},
        {RemindersServiceState::available, "Desktop task lists", "Available", SurfaceColor::tealInk, true},
        {RemindersServiceState::noLists, "No task list in the task list service", "No list",
         SurfaceColor::warning, false},
        {RemindersServiceState::notFound, "evolution-data-server is not installed", "Not installed",
         SurfaceColor::warning, false},
    };
    for (const ReminderCase& c : reminders) {
        const auto row =
            overviewQuickRows(config, 1, c.state, DictionaryServiceState::running, quickEnglish)[4];
        EXPECT_EQ(row.tag, c.tag);
        EXPECT_EQ(row.trailingText, c.trailing);
        EXPECT_EQ(row.trailingColor, c.color);
        EXPECT_EQ(row.isActive, c.active);
    }
    struct DictionaryCase {
        DictionaryServiceState state;
        const char* tag;
        const char* trailing;
        SurfaceColor color;
        bool active;
    };
    // The two failures lead to different commands: a stopped server gets the start command, a
    // missing one the install command with its packages. Both are inactive and in the warning
    // colour.
    const DictionaryCase dictionaries[] = {
        {DictionaryServiceState::checking, "Checking dictd", "Checking", SurfaceColor::muted, false},
        {DictionaryServiceState::running, "Local dictd server", "Running", SurfaceColor::tealInk, true},
        {DictionaryServiceState::stopped, "dictd is not running · sudo service dictd start", "Not running",
         SurfaceColor::warning, false},
        {DictionaryServiceState::notInstalled,
         "dictd is not installed · sudo apt install dictd dict-gcide dict-wn", "Not installed",
         SurfaceColor::warning, false},
    };
    for (const DictionaryCase& c : dictionaries) {
        const auto row =
            overviewQuickRows(config, 1, RemindersServiceState::available, c.state, quickEnglish)[5];
        EXPECT_EQ(row.title, "Dictionary");
        EXPECT_EQ(row.tag, c.tag);
        EXPECT_EQ(row.trailingText, c.trailing);
        EXPECT_EQ(row.trailingColor, c.color);
        EXPECT_EQ(row.isActive, c.active);
    }
    // Only the words around the command are translated; the command itself must stay as typed in a
    // shell.
    const auto chinese = overviewQuickRows(config, 1, RemindersServiceState::available,
                                           DictionaryServiceState::stopped, quickChinese)[5];
    EXPECT_EQ(chinese.tag, "dictd 未运行 · sudo service dictd start");
    EXPECT_EQ(chinese.trailingText, "未运行");

    // Switched off, either says so whatever the service answered.
    AppConfig off = config;
    setEnabled(off, ActionKind::reminders, false);
    setEnabled(off, ActionKind::dictionary, false);
    // Both services are in a failing state here, which would give a warning if the switch were not
    // looked at first. A switched-off action is muted instead.
    const auto rows = overviewQuickRows(off, 1, RemindersServiceState::notFound,
                                        DictionaryServiceState::stopped, quickEnglish);
    EXPECT_EQ(rows[4].trailingText, "Disabled");
    EXPECT_EQ(rows[5].trailingText, "Disabled");
    EXPECT_EQ(rows[5].trailingColor, SurfaceColor::muted);
    EXPECT_TRUE(rows[5].tagMuted);
}

// The translate row names the engine as every page and the bubble do.
TEST(OverviewQuickRowsTest, TheTranslateRowNamesTheEngineByItsOneName) {
    AppConfig config = AppConfig::defaultConfig();
    config.translate.targetLanguage = "en";
    // The config is captured by reference, so each later call sees the engine and model set just
    // before it.
    const auto tag = [&config](bool chinese) {
        return overviewQuickRows(config, 1, RemindersServiceState::available, DictionaryServiceState::running,
                                 chinese ? quickChinese : quickEnglish)[2]
            .tag;
    };
    EXPECT_EQ(tag(false), "Apertium (on-device) · en");
    // The Chinese name uses full-width brackets, while the separator and the language code stay
    // the same.
    EXPECT_EQ(tag(true), "Apertium（本机） · en");
    config.translate.engine = TranslationEngine::openAICompatible;
    // A model name of nothing but whitespace counts as not set, so the tag falls back to the
    // engine's general name.
    config.translate.openAIModel = "  \n ";
    EXPECT_EQ(tag(false), "OpenAI-compatible · en");
    // With a real name the surrounding whitespace is trimmed and the model stands in for the
    // engine's name.
    config.translate.openAIModel = " gpt-4o-mini\n";
    EXPECT_EQ(tag(false), "gpt-4o-mini · en");
}

}  // namespace
}  // namespace glimmet
