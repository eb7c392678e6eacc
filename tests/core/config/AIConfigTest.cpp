/*
 * Checks the AIConfig record: its defaults, its built-in targets, how it is read from JSON and
 * which target it picks as active. Reading is lenient about what is absent and strict about what
 * is there: a missing or null entry takes its default, while a single value of the wrong type
 * fails the whole read. Values of the right type are kept without a range check. The targets start
 * out as the list from defaultPresets, which is also where activeAskAITarget turns when the stored
 * targets offer nothing usable.
 */
#include <gtest/gtest.h>

#include "RecordJsonCases.h"
#include "core/config/AIConfig.h"
#include "core/support/Uuid.h"

namespace glimmet {
namespace {

using json::Json;
using recordcases::reads;

// The parse result is dereferenced directly, so text has to be well-formed JSON. An empty return
// then means that the decoding refused it.
std::optional<AIConfig> readAI(const char* text) {
    return json::decodeValue<AIConfig>(*json::parse(text));
}

TEST(AIConfigTest, Defaults) {
    const AIConfig ai;
    EXPECT_EQ(AIModelConfig::defaultBaseURL, "https://api.openai.com/v1");
    EXPECT_EQ(AIModelConfig::defaultBaseURL.size(), 25u);
    EXPECT_EQ(ai.model, (AIModelConfig{"https://api.openai.com/v1", "gpt-4o-mini", false, 0.3, 90}));
    // The full preset list is stored in a new configuration, disabled entries included, and the
    // active target is one of them.
    EXPECT_EQ(ai.askAI.targets, AskAITargetConfig::defaultPresets());
    EXPECT_EQ(ai.askAI.activeTargetID, "chatgpt-web");
    EXPECT_EQ(ai.askAI.inlineSystemPrompt, "");
    EXPECT_EQ(ai.polish, (PolishConfig{PolishStyle::natural, "", true, false, true, 20, true}));
}

TEST(AIConfigTest, TargetPresets) {
    struct Case {
        const char* id;
        const char* name;
        AskAILaunchMode mode;
        const char* bundleIdentifier;
        const char* pathAndQuery;  // empty: no template
    };
    // A desktop target has a bundle identifier and no template, a web target has it the other way
    // round, and the inline one has neither. Not every web template contains ***: those of
    // deepseek-web and gemini-web end at a plain path.
    const Case cases[] = {
        {"chatgpt-desktop", "ChatGPT 桌面版", AskAILaunchMode::desktopApp, "com.openai.chat", ""},
        {"claude-desktop", "Claude 桌面版", AskAILaunchMode::desktopApp, "com.anthropic.claudefordesktop",
         ""},
        {"doubao-desktop", "豆包桌面版", AskAILaunchMode::desktopApp, "com.bytedance.doubao", ""},
        {"cherry-studio", "Cherry Studio", AskAILaunchMode::desktopApp, "com.kangfenmao.CherryStudio", ""},
        {"chatgpt-web", "ChatGPT 网页", AskAILaunchMode::webURL, "", "/?q=***"},
        {"claude-web", "Claude 网页", AskAILaunchMode::webURL, "", "/new?q=***"},
        {"perplexity-web", "Perplexity", AskAILaunchMode::webURL, "", "/search?q=***"},
        {"grok-web", "Grok", AskAILaunchMode::webURL, "", "/?q=***"},
        {"deepseek-web", "DeepSeek 网页", AskAILaunchMode::webURL, "", "/"},
        {"gemini-web", "Gemini 网页", AskAILaunchMode::webURL, "", "/app"},
        {"inline-api", "内置 API 问答", AskAILaunchMode::inlineAPI, "", ""},
    };
    const auto& presets = AskAITargetConfig::defaultPresets();
    // Stops the test on failure, because the loop indexes both lists by position. The order is
    // part of what is checked; another test relies on entry 4.
    ASSERT_EQ(presets.size(), std::size(cases));
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const auto& t = presets[i];
        const auto& c = cases[i];
        SCOPED_TRACE(c.id);
        EXPECT_EQ(t.id, c.id);
        EXPECT_EQ(t.name, c.name);
        EXPECT_EQ(t.launchMode, c.mode);
        EXPECT_EQ(t.bundleIdentifier, c.bundleIdentifier);
        EXPECT_EQ(t.appPath, "");
        EXPECT_EQ(t.promptPrefix, "");
        EXPECT_FALSE(t.sendNewChatShortcut);
        EXPECT_FALSE(t.autoSubmit);
        // A desktop program without a Linux build is not offered by default.
        const bool noLinuxProgram = c.id == std::string("chatgpt-desktop") ||
                                    c.id == std::string("claude-desktop") ||
                                    c.id == std::string("doubao-desktop");
        // cherry-studio is the one desktop target that stays enabled. The identifiers in the table
        // are wrapped in std::string above so that their text is compared and not their addresses.
        EXPECT_EQ(t.enabled, !noLinuxProgram);
        EXPECT_EQ(AskAITargetConfig::presetHasNoLinuxProgram(t.id), noLinuxProgram);
        if (std::string(c.pathAndQuery).empty()) {
            EXPECT_EQ(t.urlTemplate, "");
        } else {
            ASSERT_EQ(t.urlTemplate.rfind("https://", 0), 0u) << t.urlTemplate;
            EXPECT_EQ(t.urlTemplate.substr(t.urlTemplate.find('/', 8)), c.pathAndQuery);
        }
    }
}

// Names are stored as they stand; a built-in target still under its preset name reads in the
// interface's language, a renamed or custom one as stored.
TEST(AIConfigTest, PresetNamesReadInTheInterfacesLanguage) {
    struct Case {
        std::string id;
        std::string stored;
        std::string chinese;
        std::string english;
    };
    // A preset name is recognised in either language, so a stored ChatGPT Web still reads as
    // ChatGPT 网页 in Chinese. Both the identifier and the name have to match: a custom target that
    // happens to use a preset name keeps it in both languages.
    const Case cases[] = {
        {"chatgpt-web", "ChatGPT 网页", "ChatGPT 网页", "ChatGPT Web"},
        {"chatgpt-web", "ChatGPT Web", "ChatGPT 网页", "ChatGPT Web"},
        {"inline-api", "内置 API 问答", "内置 API 问答", "Inline AI"},
        {"doubao-desktop", "豆包桌面版", "豆包桌面版", "Doubao Desktop"},
        {"perplexity-web", "Perplexity", "Perplexity", "Perplexity"},
        {"chatgpt-web", "My GPT", "My GPT", "My GPT"},
        {"custom-ai.1", "ChatGPT 网页", "ChatGPT 网页", "ChatGPT 网页"},
    };
    for (const Case& c : cases) {
        AskAITargetConfig target;
        target.id = c.id;
        target.name = c.stored;
        EXPECT_EQ(target.displayName(true), c.chinese) << c.id << " " << c.stored;
        EXPECT_EQ(target.displayName(false), c.english) << c.id << " " << c.stored;
    }
    // The English name of every preset must be plain ASCII, which catches one left untranslated.
    // The cast is needed because char may be signed, and bytes from 0x80 up would then be negative
    // and pass the comparison.
    for (const AskAITargetConfig& preset : AskAITargetConfig::defaultPresets()) {
        const std::string english = preset.displayName(false);
        EXPECT_TRUE(
            std::ranges::none_of(english, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            << preset.id << ": " << english;
    }
}

// null counts as absent at both levels, for a whole group and for a single field. Equality with a
// fresh AIConfig also shows that the default targets have fixed identifiers; a generated one would
// differ on each read.
TEST(AIConfigTest, EmptyObjectIsTheDefaultWithNothingRandom) {
    EXPECT_EQ(readAI("{}"), AIConfig{});
    EXPECT_EQ(readAI(R"({"model":null,"askAI":null,"polish":null})"), AIConfig{});
    EXPECT_EQ(readAI(R"({"model":{},"askAI":{},"polish":{}})"), AIConfig{});
    EXPECT_EQ(readAI(R"({"model":{"baseURL":null,"model":null,"useTranslateOpenAIConfig":null,
                                  "temperature":null,"timeoutSeconds":null}})"),
              AIConfig{});
}

// A target stored without an identifier gets a new UUID each time it is read, so two reads of the
// same empty object are not equal. The identifier stays the same only once the target has been
// written back.
TEST(AIConfigTest, AnEmptyStoredTargetTakesTheTargetDefaults) {
    const auto target = json::decodeValue<AskAITargetConfig>(Json::object());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->id.size(), 36u);
    EXPECT_TRUE(Uuid::fromString(target->id));
    EXPECT_EQ(target->name, "AI");
    EXPECT_EQ(target->launchMode, AskAILaunchMode::webURL);
    EXPECT_EQ(target->bundleIdentifier, "");
    EXPECT_EQ(target->appPath, "");
    EXPECT_EQ(target->urlTemplate, "");
    EXPECT_EQ(target->promptPrefix, "");
    EXPECT_FALSE(target->sendNewChatShortcut);
    EXPECT_FALSE(target->autoSubmit);
    EXPECT_TRUE(target->enabled);
    EXPECT_NE(json::decodeValue<AskAITargetConfig>(Json::object())->id, target->id);
}

// Nothing is clamped or replaced: a negative timeout, an empty model name and an active identifier
// without a target all come through. An empty target list stays empty and is not refilled with the
// presets. A whole number is accepted for temperature, and a field left out of a group that is
// present still takes its default.
TEST(AIConfigTest, PresentValuesAreReadAsTheyStand) {
    const auto ai = readAI(R"({"model":{"temperature":1,"timeoutSeconds":-5,"model":""},
                               "askAI":{"targets":[],"activeTargetID":"gone"},
                               "polish":{"defaultStyle":"custom","minCharacterCount":-1,"customPrompt":"Be brief"}})");
    ASSERT_TRUE(ai);
    EXPECT_EQ(ai->model.temperature, 1.0);
    EXPECT_EQ(ai->model.timeoutSeconds, -5);
    EXPECT_EQ(ai->model.model, "");
    EXPECT_EQ(ai->model.baseURL, AIModelConfig::defaultBaseURL);
    EXPECT_TRUE(ai->askAI.targets.empty());
    EXPECT_EQ(ai->askAI.activeTargetID, "gone");
    EXPECT_EQ(ai->polish.defaultStyle, PolishStyle::custom);
    EXPECT_EQ(ai->polish.minCharacterCount, -1);
    EXPECT_EQ(ai->polish.customPrompt, "Be brief");
    EXPECT_TRUE(ai->polish.preserveLanguage);
}

TEST(AIConfigTest, WrongTypesFractionsAndUnknownNamesFailTheWholeGroup) {
    // One bad entry deep inside is enough, as with the second target whose enabled is a string.
    // Names of enum values are case-sensitive, 0 is not a boolean, and 1e19 is beyond the 64-bit
    // integer range. null is refused as an element of targets, although it is accepted in place of
    // a whole group.
    const char* cases[] = {
        R"({"model":3})",
        R"({"model":{"timeoutSeconds":30.5}})",
        R"({"model":{"timeoutSeconds":"90"}})",
        R"({"model":{"temperature":"0.3"}})",
        R"({"model":{"useTranslateOpenAIConfig":0}})",
        R"({"model":{"baseURL":false}})",
        R"({"askAI":{"targets":{}}})",
        R"({"askAI":{"targets":[{"id":"a"},{"enabled":"yes"}]}})",
        R"({"askAI":{"targets":[{"launchMode":"webUrl"}]}})",
        R"({"askAI":{"targets":[null]}})",
        R"({"askAI":{"activeTargetID":5}})",
        R"({"polish":{"defaultStyle":"Natural"}})",
        R"({"polish":{"minCharacterCount":20.5}})",
        R"({"polish":{"minCharacterCount":1e19}})",
        R"({"polish":[]})",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(readAI(text)) << text;
    }
    // The record itself must be an object, so even an empty array fails.
    EXPECT_FALSE(reads<AIConfig>(Json::array()));
}

TEST(AIConfigTest, ActiveTargetChoice) {
    AskAITargetConfig a;
    a.id = "a";
    a.enabled = false;
    AskAITargetConfig b;
    b.id = "b";
    // Copied before the changes below, so c differs from b in its identifier and in being
    // disabled, and b keeps the default of enabled.
    AskAITargetConfig c = b;
    c.id = "c";
    c.enabled = false;
    struct Case {
        std::vector<AskAITargetConfig> targets;
        std::string active;
        std::string want;
    };
    // The search goes by identifier first, then by the first enabled target in list order, then to
    // the built-in preset. With a and b stored, zzz matches nothing and a is disabled, which
    // leaves b.
    const Case cases[] = {
        {{a, b}, "a", "a"},                  // the named target even when disabled
        {{a, b}, "zzz", "b"},                // else the first enabled one
        {{a, c}, "zzz", "chatgpt-web"},      // else the built-in preset
        {{}, "chatgpt-web", "chatgpt-web"},  // also with no targets at all
        {{a, b}, "A", "b"},                  // identifiers compare case-sensitively
    };
    for (const auto& cs : cases) {
        AIConfig ai;
        ai.askAI.targets = cs.targets;
        ai.askAI.activeTargetID = cs.active;
        EXPECT_EQ(ai.activeAskAITarget().id, cs.want) << cs.active;
    }
    AIConfig none;
    none.askAI.targets.clear();
    // Entry 4 is chatgpt-web, which ties the last resort to the order of the presets. Comparing
    // the whole target shows that a complete preset is returned and not just its identifier.
    EXPECT_EQ(none.activeAskAITarget(), AskAITargetConfig::defaultPresets()[4]);
}

TEST(AIConfigTest, WrittenAndReadBack) {
    AIConfig ai;
    // Every value in this group and in polish differs from its default, because a field lost in
    // writing would come back as the default and go unnoticed if the two were equal.
    ai.model = AIModelConfig{"http://127.0.0.1:11434/v1", "llama3", true, 0.75, 120};
    ai.askAI.targets.push_back(AskAITargetConfig{"X", "Mine", AskAILaunchMode::desktopApp, "org.example.ai",
                                                 "/opt/ai", "", "Q: ", true, true, false});
    ai.askAI.activeTargetID = "X";
    ai.askAI.inlineSystemPrompt = "Answer briefly.";
    ai.polish = PolishConfig{PolishStyle::proofread, "p", false, true, false, 3, false};
    EXPECT_TRUE(recordcases::roundTrips(ai));
    // The untouched configuration has to survive as well, with its preset targets and empty texts.
    EXPECT_TRUE(recordcases::roundTrips(AIConfig{}));

    const Json written = json::encode(ai);
    // The exact sizes show that every field is written, even one that equals its default: the
    // added target has an empty urlTemplate and still counts ten entries. A new field has to be
    // added to these numbers.
    EXPECT_EQ(written.at("model").size(), 5u);
    EXPECT_EQ(written.at("askAI").size(), 3u);
    EXPECT_EQ(written.at("polish").size(), 7u);
    // The new target was appended after the presets, so it is the last element.
    EXPECT_EQ(written.at("askAI").at("targets").back().size(), 10u);
    EXPECT_EQ(written.at("polish").at("defaultStyle"), "proofread");
}

}  // namespace
}  // namespace glimmet
