/*
 * Checks the wording of the actions page in Chinese and English: row summaries, titles, service
 * notes and the effective model name. The functions are called directly with a config built in the
 * test, so no surface or page model is involved. actionSummary takes the kind, the config and a
 * language flag, plus optional states for the reminders and dictionary services. Tests start from
 * the default config and change only the fields that the row under test reads.
 */
#include <gtest/gtest.h>

#include "app/models/ActionsPageTexts.h"

namespace glimmet {
namespace {

using namespace ActionsPageTexts;

// The code has to begin with "zh" once lower-cased. "ZH-hant" passes, "z" is too short, and "xzh"
// has the letters in the wrong place.
TEST(ActionsPageTextsTest, LanguageRuleLowerCasesTheCode) {
    for (const char* code : {"zh", "zh-Hans", "ZH-hant", "Zh"}) {
        EXPECT_TRUE(isChineseUI(code)) << code;
    }
    for (const char* code : {"en", "ja", "", "z", "xzh"}) {
        EXPECT_FALSE(isChineseUI(code)) << code;
    }
}

// Both service states are left out of these calls, so the reminders and dictionary rows show their
// default texts, the same ones that the available and running states give in the next test.
TEST(ActionsPageTextsTest, FixedSummariesInBothLanguages) {
    const AppConfig config = AppConfig::defaultConfig();
    const std::vector<std::tuple<ActionKind, std::string, std::string>> cases{
        {ActionKind::spelling, "编辑区自动置顶", "Editable Auto-Top"},
        {ActionKind::math, "算式置顶 · 点击复制 · Alt 替换", "Auto-Top · Click Copy · Alt Replace"},
        {ActionKind::colorPreview, "HEX / RGB / HSL 色卡", "HEX / RGB / HSL Swatch"},
        {ActionKind::openLink, "IP / 域名 / URL · Alt 复制", "IP / Domain / URL · Alt Copy"},
        {ActionKind::revealInFileManager, "路径识别 · Alt 终端", "Path · Alt Terminal"},
        {ActionKind::cut, "Shift 纯文本", "Shift Plain Text"},
        {ActionKind::copy, "Shift 纯文本", "Shift Plain Text"},
        {ActionKind::paste, "Shift 纯文本", "Shift Plain Text"},
        {ActionKind::dictionary, "词典 · Shift 复制", "Dictionary · Shift Copy"},
        {ActionKind::qrCode, "离线生成 · 复制 / 存图", "Offline · Copy / Save"},
        {ActionKind::textTransform, "字数统计 · 大小写 · JSON / Base64", "Stats · Case · JSON / Base64"},
        {ActionKind::ruvoRule, "生态联动 · ruvo://", "Ecosystem · ruvo://"},
        {ActionKind::pallidoSearch, "生态联动", "Ecosystem"},
        {ActionKind::reminders, "提醒事项 · 默认清单", "Reminders · Default list"},
        {ActionKind::custom, "自定义", "Custom"},
    };
    for (const auto& [kind, chinese, english] : cases) {
        // The raw value printed on failure tells which row of the table is wrong.
        EXPECT_EQ(actionSummary(kind, config, true), chinese) << rawValue(kind);
        EXPECT_EQ(actionSummary(kind, config, false), english) << rawValue(kind);
    }
}

// The reminders and dictionary tags say the one state of their service; the dictionary row adds
// what starts or installs dictd.
TEST(ActionsPageTextsTest, ServiceTagsFollowWhatTheServiceAnswered) {
    AppConfig config = AppConfig::defaultConfig();
    const std::vector<std::tuple<RemindersServiceState, std::string, std::string>> reminders{
        {RemindersServiceState::checking, "提醒事项 · 检查中", "Reminders · Checking"},
        {RemindersServiceState::available, "提醒事项 · 默认清单", "Reminders · Default list"},
        {RemindersServiceState::noLists, "提醒事项 · 没有任务列表", "Reminders · No task list"},
        {RemindersServiceState::notFound, "提醒事项 · 未安装 evolution-data-server",
         "Reminders · No task list service (evolution-data-server)"},
    };
    for (const auto& [state, chinese, english] : reminders) {
        EXPECT_EQ(actionSummary(ActionKind::reminders, config, true, state), chinese);
        EXPECT_EQ(actionSummary(ActionKind::reminders, config, false, state), english);
    }
    // The list name is trimmed, and it appears only when the service is available. With notFound
    // the row reports the missing service and ignores the name.
    config.reminders.defaultListName = " Work ";
    EXPECT_EQ(actionSummary(ActionKind::reminders, config, false, RemindersServiceState::available),
              "Reminders · Work");
    EXPECT_EQ(actionSummary(ActionKind::reminders, config, false, RemindersServiceState::notFound),
              "Reminders · No task list service (evolution-data-server)");

    // The last column says whether dictionaryServiceNote returns a text. It does so only for
    // stopped and notInstalled, the two states in which the user has a command to run.
    const std::vector<std::tuple<DictionaryServiceState, std::string, std::string, bool>> dictionaries{
        {DictionaryServiceState::checking, "词典 · 检查中", "Dictionary · Checking", false},
        {DictionaryServiceState::running, "词典 · Shift 复制", "Dictionary · Shift Copy", false},
        {DictionaryServiceState::stopped, "词典 · dictd 未运行", "Dictionary · dictd not running", true},
        {DictionaryServiceState::notInstalled, "词典 · 未安装 dictd", "Dictionary · dictd not installed",
         true},
    };
    for (const auto& [state, chinese, english, noted] : dictionaries) {
        // The dictionary state is the last parameter, so a reminders state has to be passed to
        // reach it; it has no effect on this row.
        EXPECT_EQ(
            actionSummary(ActionKind::dictionary, config, true, RemindersServiceState::available, state),
            chinese);
        EXPECT_EQ(
            actionSummary(ActionKind::dictionary, config, false, RemindersServiceState::available, state),
            english);
        EXPECT_EQ(dictionaryServiceNote(state, false).has_value(), noted);
    }
    // Only the command is searched for, so the sentence around it may change freely. The start
    // command must be the same in both languages.
    EXPECT_NE(dictionaryServiceNote(DictionaryServiceState::stopped, false)->find("sudo service dictd start"),
              std::string::npos);
    EXPECT_NE(dictionaryServiceNote(DictionaryServiceState::stopped, true)->find("sudo service dictd start"),
              std::string::npos);
    EXPECT_NE(dictionaryServiceNote(DictionaryServiceState::notInstalled, false)
                  ->find("sudo apt install dictd dict-gcide dict-wn"),
              std::string::npos);
}

TEST(ActionsPageTextsTest, AssembledSummariesFollowTheSettings) {
    AppConfig config = AppConfig::defaultConfig();
    // The target language is shown as its code, not translated into a name.
    config.translate.targetLanguage = "ja";
    EXPECT_EQ(actionSummary(ActionKind::translate, config, true), "Apertium（本机） · ja");
    EXPECT_EQ(actionSummary(ActionKind::translate, config, false), "Apertium (on-device) · ja");
    config.translate.engine = TranslationEngine::openAICompatible;
    // A blank model name falls back to the general engine label. Once a name is set it takes the
    // label's place, without its outer spaces.
    config.translate.openAIModel = " \n";
    EXPECT_EQ(actionSummary(ActionKind::translate, config, false), "OpenAI-compatible · ja");
    config.translate.openAIModel = " qwen-max ";
    EXPECT_EQ(actionSummary(ActionKind::translate, config, true), "qwen-max · ja");
    // The OpenAI model is still "qwen-max" here, so this also shows that the model name is used
    // only with the OpenAI-compatible engine.
    config.translate.engine = TranslationEngine::deepL;
    EXPECT_EQ(actionSummary(ActionKind::translate, config, false), "DeepL · ja");

    config.terminal.app = TerminalApp::kitty;
    config.terminal.runMode = TerminalRunMode::currentWindow;
    EXPECT_EQ(actionSummary(ActionKind::terminal, config, true), "Kitty · 当前窗口");
    EXPECT_EQ(actionSummary(ActionKind::terminal, config, false), "Kitty · Current Window");
    // This app's name is translated, while Kitty above reads the same in both languages.
    config.terminal.app = TerminalApp::terminal;
    config.terminal.runMode = TerminalRunMode::newTab;
    EXPECT_EQ(actionSummary(ActionKind::terminal, config, false), "Terminal · New Tab");
    EXPECT_EQ(actionSummary(ActionKind::terminal, config, true), "终端 · 新建标签页");

    config.reminders.defaultListName = "  Inbox ";
    EXPECT_EQ(actionSummary(ActionKind::reminders, config, false), "Reminders · Inbox");
    EXPECT_EQ(actionSummary(ActionKind::reminders, config, true), "提醒事项 · Inbox");

    // A saved address adds a status to the row and is not itself shown; without one the row reads
    // just "Ecosystem".
    config.ecosystem.pallidoBaseURL = "http://nas";
    EXPECT_EQ(actionSummary(ActionKind::pallidoSearch, config, true), "生态联动 · 已配置");
    EXPECT_EQ(actionSummary(ActionKind::pallidoSearch, config, false), "Ecosystem · Ready");

    // The first engine is taken from the config itself, so the check does not depend on which
    // engine leads the default list.
    config.activeSearchEngineID = config.searchEngines.at(0).id;
    EXPECT_EQ(actionSummary(ActionKind::search, config, false), config.searchEngines.at(0).name + " · ***");

    // A built-in target reads in the interface's language.
    config.ai.askAI.activeTargetID = "chatgpt-web";
    // rfind with position 0 returns 0 only when the text starts with the prefix. What follows the
    // separator is left unchecked.
    EXPECT_EQ(actionSummary(ActionKind::askAI, config, false).rfind("ChatGPT Web · ", 0), 0u);
    EXPECT_EQ(actionSummary(ActionKind::askAI, config, true).rfind("ChatGPT 网页 · ", 0), 0u);
    // The same id gives two names, so a built-in engine's title follows the language flag.
    config.activeSearchEngineID = "baidu";
    EXPECT_EQ(actionSummary(ActionKind::search, config, false), "Baidu · ***");
    EXPECT_EQ(actionSummary(ActionKind::search, config, true), "百度 · ***");
}

TEST(ActionsPageTextsTest, EffectiveModelNameFallsBackToTheDefault) {
    AppConfig config = AppConfig::defaultConfig();
    // Spaces alone count as no model, so the default name is used.
    config.ai.model.model = "   ";
    EXPECT_EQ(effectiveModelName(config), AIModelConfig::defaultModel);
    config.ai.model.model = " claude ";
    EXPECT_EQ(effectiveModelName(config), "claude");
    // With the shared setting on, the translation model wins even though " claude " is still
    // stored in the AI settings.
    config.ai.model.useTranslateOpenAIConfig = true;
    config.translate.openAIModel = "deepseek";
    EXPECT_EQ(effectiveModelName(config), "deepseek");
    config.ai.polish.defaultStyle = PolishStyle::concise;
    // The polish row joins the style title with the effective model name, so it follows the shared
    // setting as well.
    EXPECT_EQ(actionSummary(ActionKind::polish, config, false),
              std::string(displayName(PolishStyle::concise, false)) + " · deepseek");
}

TEST(ActionsPageTextsTest, TitlesInBothLanguages) {
    EXPECT_EQ(skinTitle(CapsuleSkin::porcelainLight, true), "Ruvo 浅海雾白");
    EXPECT_EQ(skinTitle(CapsuleSkin::autoHighContrast, false), "High Contrast");
    EXPECT_EQ(displayModeTitle(CapsuleDisplayMode::iconOnly, true), "仅图标");
    EXPECT_EQ(displayModeTitle(CapsuleDisplayMode::iconAndText, false), "Icon + Text");
    EXPECT_EQ(sizeTitle(CapsuleSize::large, true), "大号");
    EXPECT_EQ(actionTitle(ActionKind::custom, true), "自定义动作");
    EXPECT_EQ(actionTitle(ActionKind::custom, false), "Custom Action");
    EXPECT_EQ(actionTitle(ActionKind::revealInFileManager, false), "Show in File Manager");
    EXPECT_EQ(runModeTitle(TerminalRunMode::currentWindow, true), "当前窗口");
    // Runs over every kind in the enum, so a newly added kind fails here until it has a Chinese
    // title that is not empty and differs from the English one.
    for (const ActionKind kind : EnumCases<ActionKind>::values) {
        EXPECT_FALSE(actionTitle(kind, true).empty());
        EXPECT_NE(actionTitle(kind, true), actionTitle(kind, false));
    }
}

}  // namespace
}  // namespace glimmet
