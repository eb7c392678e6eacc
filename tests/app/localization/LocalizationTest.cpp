/*
 * Checks how an interface text is found from its Chinese key. The fixture's tests call L(), which
 * takes the language from its argument or, without one, from the standard user defaults. The
 * folder test builds its own Localization around a recording loader, so it sees which folders are
 * asked for and in what order. A Chinese text equals its key, so a Chinese result and a missing
 * text look the same here.
 */
#include <gtest/gtest.h>

#include "app/localization/Localization.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/StandardUserDefaults.h"

namespace glimmet {
namespace {

constexpr std::string_view key = "显示主窗口";
constexpr std::string_view english = "Show Main Window";

class LocalizationTest : public ::testing::Test {
  protected:
    // The defaults are process-wide. GoogleTest builds a new fixture per test, so each starts with
    // an empty store and no language left by another.
    void SetUp() override { setStandardUserDefaults(defaults); }
    void TearDown() override { setStandardUserDefaults(nullptr); }

    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
};

TEST_F(LocalizationTest, LanguageCodesPickTheTableByTheNormalisationRules) {
    struct Case {
        // An empty code and no code are separate cases: only nullopt makes L() turn to the stored
        // language.
        std::optional<std::string_view> language;
        std::string_view expected;
    };
    const Case cases[] = {
        {"en", english},       {"EN-us", english}, {"en_GB\n", english},
        {"  en-gb ", english}, {"en-AU", key},  // not an English code of the table: falls back to Chinese
        {"zh-Hans", key},      {"zh-TW", key},  // Traditional reads the Simplified table
        {"ja", key},           {"", key},          {std::nullopt, key},  // nothing stored
    };
    for (const auto& c : cases) {
        EXPECT_EQ(L(key, c.language), c.expected) << (c.language ? std::string(*c.language) : "(none)");
    }
}

TEST_F(LocalizationTest, WithoutALanguageTheStoredInterfaceLanguageDecides) {
    defaults->setString(glimmetLanguageDefaultsKey, "en");
    EXPECT_EQ(L(key), english);
    defaults->setString(glimmetLanguageDefaultsKey, "zh-Hans");
    EXPECT_EQ(L(key), key);
    EXPECT_EQ(L(key, "en"), english) << "a given language wins over the stored one";
}

TEST_F(LocalizationTest, KeysEveryWindowUsesHaveEnglishTextsAndUnknownKeysComeBackUnchanged) {
    for (const std::string_view k : {"设置…", "检查更新…", "立即手动唤出", "打开命令面板", "配置已导入"}) {
        EXPECT_NE(L(k, "en"), k) << k;
    }
    EXPECT_EQ(L("设置…", "en"), "Settings…");
    EXPECT_EQ(L("没有这个键", "en"), "没有这个键");
}

TEST(LocalizationFolders, OtherCodesTryTheCodeAsGivenThenNormalisedAndKeepWhatTheyFound) {
    std::vector<std::string> asked;
    const Localization localization(
        [&](const std::string& folder) -> std::shared_ptr<const StringTable> {
            asked.push_back(folder);
            // Only these two folders have a table; null for the rest sends the lookup on to its
            // next candidate.
            if (folder == "ja-jp" || folder == "dé") {
                return std::make_shared<StringTable>(StringTable{{"是", "はい"}});
            }
            return nullptr;
        },
        [] { return std::shared_ptr<UserDefaults>(); });

    EXPECT_EQ(localization.lookup("是", "Ja-JP "), "はい");
    // The trailing space survives in the first try; the second is trimmed and lower-cased.
    EXPECT_EQ(asked, (std::vector<std::string>{"Ja-JP ", "ja-jp"}));
    asked.clear();
    EXPECT_EQ(localization.lookup("是", "ja-JP"), "はい");
    EXPECT_TRUE(asked.empty()) << "a found table is kept for its normalised code";
    EXPECT_EQ(localization.lookup("是", "DÉ"), "はい") << "lower-cased beyond ASCII";
    asked.clear();
    EXPECT_EQ(localization.lookup("是", "ko"), "是") << "no table at all: the key";
    // "ko" is already normalised, so both tries ask for the same name before the Chinese folders
    // get their turn.
    EXPECT_EQ(asked, (std::vector<std::string>{"ko", "ko", "zh-Hans", "zh-hans", "zh-CN", "zh_cn", "zh"}));
}

TEST(LocalizationLanguage, ChineseMeansACodeBeginningWithZhInAnyCase) {
    EXPECT_TRUE(isChineseLanguage("zh-Hans"));
    EXPECT_TRUE(isChineseLanguage("ZH_tw"));
    EXPECT_FALSE(isChineseLanguage("en"));
    EXPECT_FALSE(isChineseLanguage(""));
}

}  // namespace
}  // namespace glimmet
