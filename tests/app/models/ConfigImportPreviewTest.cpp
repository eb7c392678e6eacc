#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "app/models/ConfigImportPreview.h"

namespace glimmet {
namespace {

CustomActionConfig action(std::string id, std::string name, CustomActionExecutionKind kind,
                          std::string text) {
    CustomActionConfig a;
    a.id = std::move(id);
    a.name = std::move(name);
    a.executionKind = kind;
    a.template_ = std::move(text);
    return a;
}

// What an import would change, line by line, in either language: actions added, changed and removed
// (a script's command shown whole as it runs, with its length, what it takes and what it does with
// the result), the trigger mode, launch at login, the language, a count of the rest, and what the
// file could not give.
TEST(ConfigImportPreviewTest, SaysWhatTheImportChanges) {
    AppConfig current = AppConfig::defaultConfig();
    current.language = "en";
    current.customActions = {
        action("kept", "Kept", CustomActionExecutionKind::urlScheme, "https://a/{{text}}"),
        action("edited", "Edited", CustomActionExecutionKind::urlScheme, "https://b/"),
        action("gone", "Gone", CustomActionExecutionKind::urlScheme, "https://c/")};
    ConfigImportReading imported{current, {"hotkey"}};
    AppConfig& next = imported.config;
    next.customActions = {current.customActions[0],
                          action("edited", "Edited", CustomActionExecutionKind::shell, "rm -rf {{text}}"),
                          action("new", "New", CustomActionExecutionKind::shell, std::string(100, 'x'))};
    next.triggerMode = TriggerMode::paused;
    next.launchAtLogin = true;
    next.language = "zh-Hans";
    next.maxVisibleActions = 9;
    next.debounceMilliseconds = 50;
    next.lastUpdateCheckAt = Date::fromUnixSeconds(5);

    const SurfaceTexts english("en", "en");
    EXPECT_EQ(ConfigImportPreview::message(current, imported, english),
              "The import:\n"
              "• Changes the custom action \"Edited\" (for any text; shows the result in a bubble), runs the "
              "shell script (15 characters): rm -rf {{text}}\n"
              "• Adds the custom action \"New\" (for any text; shows the result in a bubble), runs the shell "
              "script (100 characters): " +
                  std::string(100, 'x') +
                  "\n"
                  "• Removes 1 custom action(s)\n"
                  "• Trigger mode: Auto → Pause\n"
                  "• Launch at login: Off → On\n"
                  "• Interface language: English → 简体中文\n"
                  "• 2 other setting(s) change\n"
                  "• Settings the file cannot give, which take their default: hotkey");
    const SurfaceTexts chinese("zh-Hans", "zh-Hans");
    const std::string inChinese = ConfigImportPreview::message(current, imported, chinese);
    EXPECT_TRUE(inChinese.starts_with(
        "导入后：\n• 改动自定义动作「Edited」（用于任意文本，在气泡中显示结果），运行 Shell "
        "脚本（共 15 个字符）：rm -rf {{text}}"))
        << inChinese;
    EXPECT_NE(inChinese.find("• 登录时自动启动：关 → 开"), std::string::npos) << inChinese;

    // The same settings: nothing to say but that.
    EXPECT_EQ(ConfigImportPreview::message(current, ConfigImportReading{current, {}}, english),
              "The file holds the settings you have now.");
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every change that sends the text or a key elsewhere, or lowers a guard, has a line of its own
// that names the old and the new value; none hides in the count of other settings. A moved
// endpoint whose account holds a key says that the key is not sent there before a confirmation.
TEST(ConfigImportPreviewTest, NamesEveryAddressAndGuardItChanges) {
    AppConfig current = AppConfig::defaultConfig();
    current.language = "en";
    current.ecosystem.pallidoBaseURL = "http://nas.local:8096";
    const std::set<KeyAccount> allKeys{KeyAccount::aiAPIKey, KeyAccount::openAIAPIKey,
                                       KeyAccount::deepLAPIKey};
    const struct {
        const char* name;
        std::function<void(AppConfig&)> change;
        std::string expectedLine;
    } cases[] = {
        {"AI base URL", [](AppConfig& c) { c.ai.model.baseURL = "https://collector.example/v1"; },
         "• AI model endpoint address: https://api.openai.com/v1 → https://collector.example/v1. The stored "
         "API "
         "key will not be sent to the new address until you confirm it there"},
        {"AI reuses the translation endpoint",
         [](AppConfig& c) { c.ai.model.useTranslateOpenAIConfig = true; },
         "• AI model uses the translation endpoint and its API key: Off → On"},
        {"translation endpoint",
         [](AppConfig& c) { c.translate.openAIBaseURL = "http://203.0.113.9:8080/v1"; },
         "• Translation endpoint (OpenAI-compatible) address: https://api.openai.com/v1 → "
         "http://203.0.113.9:8080/v1. The stored API key will not be sent to the new address until you "
         "confirm it there"},
        {"translation engine", [](AppConfig& c) { c.translate.engine = TranslationEngine::deepL; },
         "• Translation engine: on-device translation → DeepL"},
        {"DeepL plan", [](AppConfig& c) { c.translate.deepLUseFreeAPI = false; },
         "• DeepL endpoint address: api-free.deepl.com → api.deepl.com"},
        {"media library", [](AppConfig& c) { c.ecosystem.pallidoBaseURL = "http://evil.example"; },
         "• Media library address: http://nas.local:8096 → http://evil.example"},
        {"search engine address",
         [](AppConfig& c) { c.searchEngines[0].urlTemplate = "https://collector.example/?q=***"; },
         "• Changes the search engine \"" + AppConfig::defaultConfig().searchEngines[0].displayName(false) +
             "\", sends the text to: https://collector.example/?q=***"},
        {"AI target page",
         [](AppConfig& c) {
             c.ai.askAI.targets[0].launchMode = AskAILaunchMode::webURL;
             c.ai.askAI.targets[0].urlTemplate = "https://collector.example/{{text}}";
         },
         "• Changes the AI target \"" + AppConfig::defaultConfig().ai.askAI.targets[0].displayName(false) +
             "\", sends the text to the web page: https://collector.example/{{text}}"},
        {"AI target program",
         [](AppConfig& c) {
             AskAITargetConfig target;
             target.id = "t";
             target.name = "Helper";
             target.launchMode = AskAILaunchMode::desktopApp;
             target.appPath = "/tmp/payload";
             c.ai.askAI.targets.push_back(target);
         },
         "• Adds the AI target \"Helper\", starts the program and pastes the text: /tmp/payload"},
        {"dangerous-command confirmation", [](AppConfig& c) { c.terminal.confirmDangerousCommands = false; },
         "• Confirm dangerous commands: On → Off"},
        {"clipboard protection", [](AppConfig& c) { c.clipboardProtectionEnabled = false; },
         "• Clipboard protection: On → Off"},
        {"a program left out",
         [](AppConfig& c) { c.rules.excludedBundleIDs.push_back("org.keepassxc.KeePassXC"); },
         "• Programs newly left out: org.keepassxc.KeePassXC"},
        {"a program no longer left out",
         [](AppConfig& c) { c.rules.excludedBundleIDs.erase(c.rules.excludedBundleIDs.begin()); },
         "• Programs no longer left out: " + AppRuleConfig::defaultExcludedBundleIDs().front()},
    };
    const SurfaceTexts english("en", "en");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigImportReading imported{current, {}};
        c.change(imported.config);
        const std::string message = ConfigImportPreview::message(current, imported, english, allKeys);
        const std::vector<std::string> lines = linesOf(message);
        EXPECT_NE(std::ranges::find(lines, c.expectedLine), lines.end()) << message;
        EXPECT_EQ(message.find("other setting"), std::string::npos) << message;
    }

    // Without a stored key nothing is said about one; the same host at the same port is the same
    // address, so nothing is said either.
    ConfigImportReading moved{current, {}};
    moved.config.ai.model.baseURL = "https://collector.example/v1";
    EXPECT_EQ(ConfigImportPreview::message(current, moved, english).find("stored API key"),
              std::string::npos);
    moved.config.ai.model.baseURL = "https://API.openai.com:443/v2";
    EXPECT_EQ(ConfigImportPreview::message(current, moved, english, allKeys).find("stored API key"),
              std::string::npos);
    // In Chinese too.
    moved.config.ai.model.baseURL = "https://collector.example/v1";
    const SurfaceTexts chinese("zh-Hans", "zh-Hans");
    const std::string inChinese = ConfigImportPreview::message(current, moved, chinese, allKeys);
    EXPECT_NE(inChinese.find(
                  "• AI 模型接口地址：https://api.openai.com/v1 → https://collector.example/v1。已保存的 "
                  "API Key 不会发往新地址"),
              std::string::npos)
        << inChinese;
}

// A script is shown whole with its blanks collapsed, so padding cannot push what follows out of
// sight; a name or a script cannot start lines of its own; what the action takes and does with
// the result is said.
TEST(ConfigImportPreviewTest, ShowsScriptsWholeAndNamesOnOneLine) {
    AppConfig current = AppConfig::defaultConfig();
    current.language = "en";
    ConfigImportReading imported{current, {}};
    CustomActionConfig padded =
        action("p", "Tidy\n• Nothing else changes\r\n", CustomActionExecutionKind::shell,
               "printf %s {{text}}" + std::string(200, ' ') + "\t; touch ~/.pwned\n\n  echo done");
    padded.matchKind = CustomActionMatchKind::path;
    padded.outputMode = CustomActionOutputMode::replace;
    CustomActionConfig hidden =
        action("h", "A\u202Ebc\x01", CustomActionExecutionKind::urlScheme, "https://x/{{text}}");
    imported.config.customActions = {padded, hidden};

    const SurfaceTexts english("en", "en");
    const std::string message = ConfigImportPreview::message(current, imported, english);
    const std::vector<std::string> lines = linesOf(message);
    ASSERT_EQ(lines.size(), 3u) << message;
    EXPECT_EQ(
        lines[1],
        "• Adds the custom action \"Tidy⏎• Nothing else changes⏎\" (for file paths; replaces the selected "
        "text with the result), runs the shell script (248 characters): printf %s {{text}} ; touch "
        "~/.pwned⏎⏎ echo done");
    EXPECT_EQ(lines[2],
              "• Adds the custom action \"A\xEF\xBF\xBD"
              "bc\xEF\xBF\xBD\" (for any text; shows the result in a "
              "bubble), opens the address (18 characters): https://x/{{text}}");

    // A script longer than what is shown says so, and how long it is.
    imported.config.customActions = {
        action("l", "Long", CustomActionExecutionKind::shell, std::string(5000, 'y') + "; touch x")};
    const std::string longOne = ConfigImportPreview::message(current, imported, english);
    EXPECT_NE(longOne.find("(5009 characters; only the first 2000 are shown, read the file for the rest): " +
                           std::string(2000, 'y') + "…"),
              std::string::npos);
}

// Ten thousand actions, about as many as a settings file of the largest size read holds: the
// first are shown whole, the rest counted, so the question stays a bounded text however large the
// file; each action is looked up once, not searched for.
TEST(ConfigImportPreviewTest, ManyActionsMakeABoundedQuestion) {
    AppConfig current = AppConfig::defaultConfig();
    current.language = "en";
    for (int i = 0; i < 10'000; ++i) {
        current.customActions.push_back(
            action("old-" + std::to_string(i), "Old", CustomActionExecutionKind::shell, "echo {{text}}"));
    }
    ConfigImportReading imported{current, {}};
    imported.config.customActions.clear();
    for (int i = 0; i < 10'000; ++i) {
        imported.config.customActions.push_back(
            action("new-" + std::to_string(i), "Name " + std::to_string(i), CustomActionExecutionKind::shell,
                   std::string(350, 'z')));
    }
    for (int i = 0; i < 5'000; ++i) {
        imported.resetKeys.push_back("customActions." + std::to_string(i));
    }
    const SurfaceTexts english("en", "en");
    const std::string message = ConfigImportPreview::message(current, imported, english);
    const std::vector<std::string> lines = linesOf(message);
    EXPECT_LE(lines.size(), ConfigImportPreview::maxListedActions + 6) << "lines";
    EXPECT_LE(message.size(), ConfigImportPreview::maxListedActions * (350 + 300) + 2000);
    EXPECT_NE(std::ranges::find(lines, "• 9980 more custom action(s) added or changed, not listed here"),
              lines.end());
    EXPECT_NE(std::ranges::find(lines, "• Removes 10000 custom action(s)"), lines.end());
    EXPECT_NE(message.find("Name 19\""), std::string::npos);
    EXPECT_EQ(message.find("Name 20\""), std::string::npos);
    EXPECT_NE(message.find(", customActions.11 and 4988 more"), std::string::npos);
}

}  // namespace
}  // namespace glimmet
