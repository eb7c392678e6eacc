/*
 * Checks the badge, tags, placeholder and reuse switch of the AI settings section against a fake
 * control surface. Each test sets the configuration and the key record on the surface, builds a
 * section over it and compares what the section derives from them. Resolution is a small hook over
 * the same surface, so no key store or client takes part. The section reads the surface anew when
 * asked, which lets a test change language or keys under a living section.
 */
#include <gtest/gtest.h>

#include "app/models/AISettingsSectionModel.h"
#include "core/net/LocalEndpoints.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using testing_support::FakeControlSurface;

// Starts with different own and translation addresses, both in the cloud, so that a result shows
// which of them was used and no LAN tag appears unless a test asks for one.
class AISettingsSectionModelTest : public ::testing::Test {
  protected:
    AISettingsSectionModelTest() {
        surface.configValue.language = "en";
        surface.configValue.ai.model.baseURL = "https://saved.example/v1";
        surface.configValue.translate.openAIBaseURL = "https://translate.example/v1";
        surface.configValue.translate.openAIModel = "translate-model";
        // Resolution as the AI client does it, reduced to what the section reads: without an AI
        // key a stored translation key is borrowed; the endpoint is the translation's when reused.
        surface.resolveHook = [this](const AIModelConfig& ai, const TranslateConfig& translate) {
            // The hook looks at the keys on each call, and at their presence, not their text. A
            // key added after the section was built therefore counts at the next resolution.
            ResolvedAIConfig resolved;
            const bool hasAIKey = surface.storedKeys.contains(KeyAccount::aiAPIKey);
            const bool hasTranslateKey = surface.storedKeys.contains(KeyAccount::openAIAPIKey);
            resolved.baseURL = ai.useTranslateOpenAIConfig ? translate.openAIBaseURL : ai.baseURL;
            // Borrowing needs all three conditions. With the switch on, a stored translation key
            // is used openly and is no fallback, so the result is false and the fallback tag stays
            // away.
            resolved.isUsingTranslateFallback = !ai.useTranslateOpenAIConfig && !hasAIKey && hasTranslateKey;
            resolved.isLocalOrLAN = LocalEndpoints::isLocalOrLANBaseURL(resolved.baseURL);
            return resolved;
        };
    }

    FakeControlSurface surface;
};

TEST_F(AISettingsSectionModelTest, HeadingBadgeTagsAndKeyPlaceholderFollowTheStateAndTheTypedDraft) {
    struct Case {
        const char* name;
        bool reuse;
        bool aiKey;
        bool translateKey;
        std::string translateBase;
        std::string typedBase;  // empty: nothing typed
        AIKeyBadge badge;
        bool lanTag;
        bool fallbackTag;
        std::string placeholder;
        // In these rows readiness is the opposite of a muted badge. It also holds with the switch
        // off, where it speaks for the own endpoint: true with a saved key or a loopback address,
        // false with neither.
        bool inheritedReady;
    };
    const std::string cloud = "https://translate.example/v1";
    const std::string lan = "http://192.168.1.20:11434/v1";
    const std::string borrowed = "Using Translate key (or enter a dedicated AI key)";
    const std::string own = "AI key saved in the system keyring (enter a new key to replace)";
    // The blanks around the address are deliberate: the LAN tag and the optional key must come out
    // as they would for the bare address.
    const std::string loopback = " http://127.0.0.1:8080/v1 ";
    // clang-format off
    const std::vector<Case> cases{
        {"reuse, translation key",     true,  false, true,  cloud, "",       {"Using Translate Key", false},   false, false, "sk-…",   true},
        {"reuse, LAN translation",     true,  false, false, lan,   "",       {"Key Optional", false},          true,  false, "sk-…",   true},
        {"reuse, nothing",             true,  false, false, cloud, "",       {"Translate Key Missing", true},  false, false, "sk-…",   false},
        {"own key",                    false, true,  true,  cloud, "",       {"Key Saved", false},             false, false, own,      true},
        {"borrowed translation key",   false, false, true,  cloud, "",       {"Fallback Key", false},          false, true,  borrowed, true},
        {"loopback typed, not stored", false, false, false, cloud, loopback, {"Key Optional", false},          true,  false, "sk-…",   true},
        {"nothing",                    false, false, false, cloud, "",       {"Not Configured", true},         false, false, "sk-…",   false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surface.configValue.ai.model.useTranslateOpenAIConfig = c.reuse;
        surface.configValue.translate.openAIBaseURL = c.translateBase;
        // The surface is shared by the rows, so keys of the row before have to go first.
        surface.storedKeys.clear();
        if (c.aiKey) {
            surface.storedKeys[KeyAccount::aiAPIKey] = "sk-ai";
        }
        if (c.translateKey) {
            surface.storedKeys[KeyAccount::openAIAPIKey] = "sk-translate";
        }
        // A new section for each row, built after the state is in place, so no draft typed in one
        // row reaches the next.
        AISettingsSectionModel section(surface);
        section.appear();
        if (!c.typedBase.empty()) {
            section.editor().editBaseURL(c.typedBase);
        }
        EXPECT_EQ(section.keyBadge(), c.badge);
        EXPECT_EQ(section.lanDirect(), c.lanTag);
        EXPECT_EQ(section.showsFallbackTag(), c.fallbackTag);
        EXPECT_EQ(section.keyFieldPlaceholder(), c.placeholder);
        EXPECT_EQ(section.inheritedEndpointReady(), c.inheritedReady);
        // Typing alone stores nothing.
        EXPECT_EQ(surface.configValue.ai.model.baseURL, "https://saved.example/v1");
    }
}

TEST_F(AISettingsSectionModelTest, ThePlaceholderAndTheChineseBadgeNameTheFileWhenNoKeyringTookTheKey) {
    // Tells the fake surface to report a private file as the place of the key, which must change
    // the placeholder's wording from the keyring to the file.
    surface.keyLocationWhenStored = KeyLocation::file;
    surface.storedKeys[KeyAccount::aiAPIKey] = "sk-ai";
    AISettingsSectionModel section(surface);
    EXPECT_EQ(section.keyFieldPlaceholder(), "AI key saved in a private file (enter a new key to replace)");
    // The section is not rebuilt here. The texts are made from the current language at each call,
    // so the very next one is Chinese.
    surface.configValue.language = "zh-Hans";
    EXPECT_EQ(section.keyFieldPlaceholder(), "私有文件已保存 AI 密钥（输入新密钥可更新）");
    EXPECT_EQ(section.keyBadge().text, "已配置 Key");
}

TEST_F(AISettingsSectionModelTest, TheReuseSwitchStoresOnlyItsFieldAndDropsTheTestLine) {
    AISettingsSectionModel section(surface);
    section.appear();
    section.editor().testConnection();
    ASSERT_EQ(surface.connectionTests.size(), 1u);
    // Ends the test with a failure and no success value. A failed test leaves a message line too,
    // and the switch has to clear that one as well.
    surface.connectionTests[0](
        ConnectionTestResult{std::nullopt, std::make_exception_ptr(std::runtime_error("down"))});
    ASSERT_TRUE(section.editor().testMessage());

    // A copy of the whole configuration with one field changed. Comparing all of it afterwards
    // catches a switch that also writes a draft or touches the translation settings.
    AppConfig expected = surface.configValue;
    expected.ai.model.useTranslateOpenAIConfig = true;
    // The translation address is in the cloud, so the inherited endpoint becomes ready only with
    // this key. Keys are not part of the configuration compared below.
    surface.storedKeys[KeyAccount::openAIAPIKey] = "sk-translate";
    section.setReuseTranslateEndpoint(true);
    EXPECT_EQ(surface.configValue, expected);
    EXPECT_FALSE(section.editor().testMessage());
    EXPECT_EQ(section.inheritedEndpoint(), "https://translate.example/v1  ·  translate-model");
    EXPECT_TRUE(section.inheritedEndpointReady());

    // With the switch on a typed key is not stored by a test.
    section.editor().editKey("sk-typed");
    // A connection test with the switch on uses the translation endpoint, so the typed AI key must
    // stay a draft.
    section.editor().testConnection();
    EXPECT_FALSE(surface.storedKeys.contains(KeyAccount::aiAPIKey));

    section.openTranslatePage();
    section.openAIPage();
    EXPECT_EQ(surface.calls.back(), "selectPage:ai");
    // The last two calls are checked from the end, because earlier steps may have recorded calls
    // of their own.
    EXPECT_EQ(surface.calls[surface.calls.size() - 2], "selectPage:translate");
}

}  // namespace
}  // namespace glimmet
