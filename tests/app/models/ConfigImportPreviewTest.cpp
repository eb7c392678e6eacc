#include <gtest/gtest.h>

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
// (a script's command shown as it runs, a long one cut), the trigger mode, launch at login, the
// language, a count of the rest, and what the file could not give.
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
              "• Changes the custom action \"Edited\", runs the shell script: rm -rf {{text}}\n"
              "• Adds the custom action \"New\", runs the shell script: " +
                  std::string(80, 'x') +
                  "…\n"
                  "• Removes 1 custom action(s)\n"
                  "• Trigger mode: Auto → Pause\n"
                  "• Launch at login: Off → On\n"
                  "• Interface language: English → 简体中文\n"
                  "• 2 other setting(s) change\n"
                  "• Settings the file cannot give, which take their default: hotkey");
    const SurfaceTexts chinese("zh-Hans", "zh-Hans");
    const std::string inChinese = ConfigImportPreview::message(current, imported, chinese);
    EXPECT_TRUE(
        inChinese.starts_with("导入后：\n• 改动自定义动作「Edited」，运行 Shell 脚本：rm -rf {{text}}"))
        << inChinese;
    EXPECT_NE(inChinese.find("• 登录时自动启动：关 → 开"), std::string::npos) << inChinese;

    // The same settings: nothing to say but that.
    EXPECT_EQ(ConfigImportPreview::message(current, ConfigImportReading{current, {}}, english),
              "The file holds the settings you have now.");
}

}  // namespace
}  // namespace glimmet
