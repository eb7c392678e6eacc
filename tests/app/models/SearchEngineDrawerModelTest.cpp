/*
 * Checks the functions behind the search engine drawer. Most of them edit or read an AppConfig
 * passed in, where the list of engines and the active id have to stay in step: turning off or
 * deleting the active engine moves the id to another one. The rest make new engines, judge URL
 * templates and give the texts shown.
 */
#include <gtest/gtest.h>

#include <regex>

#include "app/models/SearchEngineDrawerModel.h"

namespace glimmet {
namespace {

namespace SE = SearchEngineDrawerModel;

// The id also goes into the name and the host, so engines with different ids differ in every text
// field.
SearchEngineConfig testEngine(const std::string& id, bool enabled) {
    return SearchEngineConfig{id, "Name " + id, "https://" + id + ".example/?q=***", enabled};
}

std::vector<std::string> engineIDs(const std::vector<SearchEngineConfig>& engines) {
    std::vector<std::string> out;
    for (const auto& e : engines) {
        out.push_back(e.id);
    }
    return out;
}

// Written in capitals so that the test of customEngineID() also shows the id being put in lower
// case. The result is dereferenced unchecked, so the literal must stay a valid UUID.
Uuid fixedUuid() {
    return *Uuid::fromString("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FF");
}

TEST(SearchEngineDrawerModelTest, ANewEngineIsTrimmedCustomEnabledAndNotActive) {
    const auto made =
        SE::newEngine("  Perplexity \n", " https://www.perplexity.ai/search?q=*** ", Uuid::random());
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->name, "Perplexity");
    EXPECT_EQ(made->urlTemplate, "https://www.perplexity.ai/search?q=***");
    EXPECT_TRUE(made->enabled);
    EXPECT_TRUE(std::regex_match(
        made->id, std::regex("custom\\.[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << made->id;
    EXPECT_EQ(SE::customEngineID(fixedUuid()), "custom.0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff");
    // A name that is blank after trimming, or a template with a space inside, gives no engine at
    // all.
    EXPECT_FALSE(SE::newEngine(" ", "https://a.example/?q=***", fixedUuid()));
    EXPECT_FALSE(SE::newEngine("A", "https://a.example/?q=a b", fixedUuid()));
}

TEST(SearchEngineDrawerModelTest, TemplateLineStates) {
    struct Case {
        const char* text;
        std::optional<SE::TemplateState> state;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"https://a.example/?q=***", SE::TemplateState::placeholder},
        {"https://a.example/?q={{text}}", SE::TemplateState::placeholder},
        {" https://a.example/search?q= ", SE::TemplateState::prefix},
        {"dict:lookup", SE::TemplateState::prefix},
        {"https://a.example/?q=a ***", SE::TemplateState::invalid},
        {"a.example/?q=***", SE::TemplateState::invalid},
        {"https:///?q=***", SE::TemplateState::invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SE::templateState(c.text), c.state) << c.text;
    }
    EXPECT_EQ(SE::templateStateText(SE::TemplateState::invalid, false),
              "Invalid URL template. Example: https://www.google.com/search?q=***");
    EXPECT_EQ(SE::templateStateText(SE::TemplateState::placeholder, true),
              "URL 模板校验通过，选中词将按 RFC 3986 编码替换 ***");
    EXPECT_EQ(SE::templateStateText(SE::TemplateState::prefix, false),
              "Valid URL prefix (adding *** is recommended to place the query)");
}

TEST(SearchEngineDrawerModelTest, TheLastEnabledEngineStaysOnAndTurningTheActiveOneOffMovesTheActiveID) {
    AppConfig config;
    config.searchEngines = {testEngine("a", false), testEngine("b", true), testEngine("c", true)};
    config.activeSearchEngineID = "b";
    // b is the active engine. The id passes over a, which comes first but is disabled, and lands
    // on c.
    SE::setSearchEngineEnabled(config, "b", false);
    EXPECT_FALSE(config.searchEngines[1].enabled);
    EXPECT_EQ(config.activeSearchEngineID, "c");
    // c is the last one on.
    const AppConfig before = config;
    // The whole configuration is compared, so the refused call may change neither the flag nor the
    // active id.
    SE::setSearchEngineEnabled(config, "c", false);
    EXPECT_EQ(config, before);
    EXPECT_TRUE(SE::rows(config)[2].isLastEnabled);
    EXPECT_FALSE(SE::rows(config)[0].isLastEnabled);
    // Another engine off leaves the active id alone.
    SE::setSearchEngineEnabled(config, "a", true);
    // Allowed, because c is still on. It also puts a back as it was, which the comparison with the
    // earlier copy at the end needs.
    SE::setSearchEngineEnabled(config, "a", false);
    EXPECT_EQ(config.activeSearchEngineID, "c");
    // An unknown id changes nothing.
    SE::setSearchEngineEnabled(config, "zzz", false);
    EXPECT_EQ(config, before);
}

TEST(SearchEngineDrawerModelTest, DeletingRepairsTheActiveIDAndSparesBuiltIns) {
    struct Case {
        std::vector<SearchEngineConfig> engines;
        std::string active;
        std::string deleted;
        std::vector<std::string> remaining;
        std::string activeAfter;
    };
    // In the first case the id goes to c, the first enabled engine left, and not to b, which
    // stands before it but is off. With no engine left it falls back to "google". Deleting an
    // engine that is not active leaves the id alone, and the last case shows a built-in one
    // staying in the list.
    const Case cases[] = {
        {{testEngine("custom.x", true), testEngine("b", false), testEngine("c", true)},
         "custom.x",
         "custom.x",
         {"b", "c"},
         "c"},
        // Nothing enabled remains: the first remaining one, although disabled.
        {{testEngine("b", false), testEngine("custom.x", true)}, "custom.x", "custom.x", {"b"}, "b"},
        {{testEngine("custom.x", true)}, "custom.x", "custom.x", {}, "google"},
        // Every engine with the id goes.
        {{testEngine("custom.x", true), testEngine("b", true), testEngine("custom.x", false)},
         "b",
         "custom.x",
         {"b"},
         "b"},
        {{testEngine("google", true), testEngine("b", true)}, "google", "google", {"google", "b"}, "google"},
    };
    for (const Case& c : cases) {
        AppConfig config;
        config.searchEngines = c.engines;
        config.activeSearchEngineID = c.active;
        SE::removeSearchEngine(config, c.deleted);
        EXPECT_EQ(engineIDs(config.searchEngines), c.remaining) << c.deleted;
        EXPECT_EQ(config.activeSearchEngineID, c.activeAfter) << c.deleted;
    }
    EXPECT_EQ(SE::deletedNotice("Perplexity", false), "Deleted search engine \"Perplexity\"");
    EXPECT_EQ(SE::deletedNotice("Perplexity", true), "已删除搜索引擎「Perplexity」");
    EXPECT_EQ(SE::addedNotice("P", false), "Added search engine \"P\"");
}

TEST(SearchEngineDrawerModelTest, PickerOffersEnabledEnginesAndAlwaysTheActiveOne) {
    AppConfig config;
    // b is off but active, so the picker offers it too, in its place in the list. An active id
    // that matches no engine, as "gone" below, adds nothing.
    config.searchEngines = {testEngine("a", true), testEngine("b", false), testEngine("c", true)};
    config.activeSearchEngineID = "b";
    EXPECT_EQ(engineIDs(SE::selectableSearchEngines(config)), (std::vector<std::string>{"a", "b", "c"}));
    config.activeSearchEngineID = "gone";
    EXPECT_EQ(engineIDs(SE::selectableSearchEngines(config)), (std::vector<std::string>{"a", "c"}));
    // The active id is still "gone", so the mark falls on a, an enabled engine, and does not
    // vanish.
    EXPECT_TRUE(SE::rows(config)[0].isActive);
    // Nothing enabled and nothing matching: the first preset, listed first.
    config.searchEngines = {testEngine("b", false)};
    EXPECT_EQ(engineIDs(SE::selectableSearchEngines(config)), (std::vector<std::string>{"google"}));
    // Choosing a disabled engine makes it active and enables it.
    SE::setActiveSearchEngine(config, "b");
    EXPECT_EQ(config.activeSearchEngineID, "b");
    EXPECT_TRUE(config.searchEngines[0].enabled);
    // "b" is not the id of a built-in engine, and that alone makes its row custom, even without
    // the "custom." prefix.
    EXPECT_TRUE(SE::rows(config)[0].isCustom);
    EXPECT_FALSE(SE::isBuiltIn("custom.b"));
    EXPECT_TRUE(SE::isBuiltIn("kagi"));
}

}  // namespace
}  // namespace glimmet
