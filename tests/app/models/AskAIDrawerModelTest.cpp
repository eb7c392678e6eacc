/*
 * Checks the functions behind the Ask AI drawer: which targets its picker offers, the texts it
 * shows for them in English and Chinese, and how its edits change the configuration. Most inputs
 * come from a small target builder, so a test names just the id, launch mode and enabled flag that
 * matter to it. The text functions take the language and installed state as arguments, while the
 * edits work on an AppConfig passed in and are checked by reading it back.
 */
#include <gtest/gtest.h>

#include "app/models/AskAIDrawerModel.h"

namespace glimmet {
namespace {

namespace AD = AskAIDrawerModel;

// Derives the name from the id, so target "a" reads as "Ta" in the expected texts.
AskAITargetConfig testTarget(const std::string& id, AskAILaunchMode mode, bool enabled) {
    AskAITargetConfig t;
    t.id = id;
    t.name = "T" + id;
    t.launchMode = mode;
    t.enabled = enabled;
    return t;
}

// Joins the choice of targets with their English labels, so one comparison checks membership,
// order and wording together.
std::vector<std::string> pickerTexts(const AIConfig& ai) {
    std::vector<std::string> out;
    for (const auto& t : AD::selectableTargets(ai)) {
        out.push_back(AD::entryText(t, false));
    }
    return out;
}

TEST(AskAIDrawerModelTest, PickerEntries) {
    AIConfig ai;
    ai.askAI.targets = {testTarget("a", AskAILaunchMode::desktopApp, true),
                        testTarget("b", AskAILaunchMode::webURL, false),
                        testTarget("c", AskAILaunchMode::inlineAPI, true)};
    // Target b is switched off but active, so it keeps its place in the list. Once c is active, b
    // drops out.
    ai.askAI.activeTargetID = "b";
    EXPECT_EQ(pickerTexts(ai),
              (std::vector<std::string>{"Ta · Desktop App", "Tb · Web", "Tc · Built-in API"}));
    ai.askAI.activeTargetID = "c";
    EXPECT_EQ(pickerTexts(ai), (std::vector<std::string>{"Ta · Desktop App", "Tc · Built-in API"}));
    // No targets: the fallback preset, a web target, alone.
    ai.askAI.targets.clear();
    const auto fallback = AD::selectableTargets(ai);
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].launchMode, AskAILaunchMode::webURL);
    EXPECT_EQ(AD::entryText(testTarget("x", AskAILaunchMode::inlineAPI, true), true), "Tx · 内置 API");
}

TEST(AskAIDrawerModelTest, Descriptions) {
    struct Case {
        AskAILaunchMode mode;
        bool installed;
        bool chinese;
        AD::Description expected;
    };
    const Case cases[] = {
        {AskAILaunchMode::desktopApp,
         true,
         false,
         {" Claude detected — wakes the app and pastes selected text", false}},
        {AskAILaunchMode::desktopApp,
         false,
         false,
         {" Claude not detected — verify installation or set app path in AI Assistant", true}},
        {AskAILaunchMode::desktopApp,
         false,
         true,
         {"未检测到  Claude，请确认已安装或在 AI 助手页面指定应用路径", true}},
        {AskAILaunchMode::webURL,
         false,
         false,
         {"Opens  Claude in your browser with the selected text", false}},
        {AskAILaunchMode::inlineAPI,
         false,
         false,
         {"Queries your configured model (gpt-4o-mini) and streams answers inline", false}},
        {AskAILaunchMode::inlineAPI,
         false,
         true,
         {"直接调用已配置的大模型接口（gpt-4o-mini），在选区下方就地流式回答", false}},
    };
    for (const Case& c : cases) {
        AskAITargetConfig t = testTarget("x", c.mode, true);
        t.name = " Claude";  // inserted as stored
        // The leading blank of the name must survive, which is why the expected texts have two
        // blanks in "Opens  Claude". The inline texts name the model instead of the target, and
        // pass installed as false without a warning.
        EXPECT_EQ(AD::description(t, c.installed, "gpt-4o-mini", c.chinese), c.expected);
    }
    // An application Linux is known to have is "not installed"; one only another system names, as
    // the ChatGPT desktop app's com.openai.chat, is not on this computer.
    AskAITargetConfig claude = testTarget("claude", AskAILaunchMode::desktopApp, true);
    claude.bundleIdentifier = "com.anthropic.claudefordesktop";
    // The second argument is the installed state and the third picks Chinese.
    EXPECT_EQ(AD::installedBadge(claude, false, false), "Not Installed");
    EXPECT_EQ(AD::installedBadge(claude, true, true), "已安装");
    AskAITargetConfig chatGPT = testTarget("chatgpt", AskAILaunchMode::desktopApp, true);
    chatGPT.bundleIdentifier = "com.openai.chat";
    EXPECT_EQ(AD::installedBadge(chatGPT, false, false), "Not on This Computer");
    EXPECT_EQ(AD::installedBadge(chatGPT, false, true), "本机没有");
    EXPECT_EQ(AD::newChatTexts(false).title, "Start New Chat Before Paste (Ctrl+N)");
}

TEST(AskAIDrawerModelTest, ChoosingEnablesAndSwitchesEditTheFirstActiveTarget) {
    AppConfig config;
    // Two entries share the id "a" on purpose: an edit must touch the first match and leave its
    // twin alone.
    config.ai.askAI.targets = {testTarget("a", AskAILaunchMode::desktopApp, false),
                               testTarget("a", AskAILaunchMode::desktopApp, false),
                               testTarget("b", AskAILaunchMode::webURL, true)};
    config.ai.askAI.activeTargetID = "b";
    AD::chooseTarget(config, "a");
    EXPECT_EQ(config.ai.askAI.activeTargetID, "a");
    EXPECT_TRUE(config.ai.askAI.targets[0].enabled);
    EXPECT_FALSE(config.ai.askAI.targets[1].enabled);
    EXPECT_TRUE(config.ai.askAI.targets[2].enabled);
    // The switches take no id; they act on the active target, which is "a" since the choice above.
    AD::setAutoSubmit(config, true);
    AD::setSendNewChatShortcut(config, true);
    EXPECT_TRUE(config.ai.askAI.targets[0].autoSubmit);
    EXPECT_TRUE(config.ai.askAI.targets[0].sendNewChatShortcut);
    EXPECT_FALSE(config.ai.askAI.targets[1].autoSubmit);
    // The built-in fallback is not stored: only the active id changes, switches change nothing.
    config.ai.askAI.targets.clear();
    AD::chooseTarget(config, "nowhere");
    // Copied after chooseTarget has stored the id "nowhere", so the comparison isolates what
    // setAutoSubmit does when no stored target matches.
    const AppConfig before = config;
    AD::setAutoSubmit(config, false);
    EXPECT_EQ(config, before);
}

}  // namespace
}  // namespace glimmet
