// The settings page's AI section model on the coordinator's surface, with the real key store, AI
// client and key resolution against a scripted server on 127.0.0.1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/models/AISettingsSectionModel.h"
#include "tests/app/coordinator/CoordinatorServerFixture.h"

namespace glimmet {
namespace {

using testsupport::ScriptedAnswer;

class AISettingsSectionServerTest : public CoordinatorServerFixture {
  protected:
    AISettingsSectionServerTest() {
        AppConfig initial = AppConfig::defaultConfig();
        initial.language = "en";
        initial.ai.model.baseURL = server.baseURL() + "/v1";
        initial.ai.model.model = "local-model";
        AppCoordinator::Services services = basicServices(initial);
        services.settingsTests =
            makeSettingsTests(makeTranslateExecutor(engineQueue), makePolishExecutor(*aiQueue));
        startCoordinator(std::move(services));
        section = std::make_unique<AISettingsSectionModel>(*surface);
        section->appear();
    }
    void settle() { drain(3, {aiQueue.get(), &engineQueue}); }
    EndpointEditorModel& editor() { return section->editor(); }
    static std::string completion(const std::string& text) {
        return nlohmann::json{{"choices", {{{"message", {{"content", text}}}}}}}.dump();
    }

    std::unique_ptr<AISettingsSectionModel> section;
};

TEST_F(AISettingsSectionServerTest, ALocalEndpointNeedsNoKeyAndTheTestLineNamesModelAndLatency) {
    // The real key resolution: a loopback endpoint without a key is direct and needs none.
    EXPECT_TRUE(section->lanDirect());
    EXPECT_EQ(section->keyBadge(), (AIKeyBadge{"Key Optional", false}));

    server.enqueue(ScriptedAnswer::json(200, completion("OK")));
    editor().testConnection();
    EXPECT_TRUE(editor().isTestingConnection());
    settle();
    EXPECT_FALSE(editor().isTestingConnection());
    ASSERT_TRUE(editor().testSucceeded()) << editor().testMessage().value_or("");
    const std::string line = editor().testMessage().value_or("");
    EXPECT_EQ(line.rfind("✓ Connected (local-model) · ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 3), " ms");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].header("Authorization"));

    // A failure replaces the line with the client's text; switching the reuse on removes it.
    server.enqueue(ScriptedAnswer::json(401, R"({"error":{"message":"bad key"}})"));
    editor().testConnection();
    settle();
    EXPECT_FALSE(editor().testSucceeded());
    EXPECT_FALSE(editor().testMessage().value_or("").empty());
    EXPECT_EQ(editor().testMessage()->find("Connected"), std::string::npos);
    section->setReuseTranslateEndpoint(true);
    EXPECT_FALSE(editor().testMessage());
    EXPECT_TRUE(surface->config().ai.model.useTranslateOpenAIConfig);
}

TEST_F(AISettingsSectionServerTest, AFetchOfThreeIdsFillsTheMenuAndAnEmptyListIsAFailure) {
    server.enqueue(ScriptedAnswer::json(200, R"({"data":[{"id":"c"},{"id":"a"},{"id":"b"}]})"));
    editor().fetchModels();
    EXPECT_TRUE(editor().isFetchingModels());
    settle();
    EXPECT_EQ(editor().availableModels(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(editor().fetchIsError());
    EXPECT_EQ(editor().fetchMessage(), "Fetched 3 models — pick from the dropdown");

    // No ids, from /models and from the tag list: the client fails, so "Fetched 0" never shows and
    // the earlier menu stays.
    server.enqueue(ScriptedAnswer::json(200, R"({"data":[]})"));
    server.enqueue(ScriptedAnswer::json(200, R"({"models":[]})"));
    editor().fetchModels();
    settle();
    EXPECT_FALSE(editor().isFetchingModels());
    EXPECT_TRUE(editor().fetchIsError());
    EXPECT_EQ(editor().fetchMessage()->find("Fetched"), std::string::npos) << *editor().fetchMessage();
    EXPECT_EQ(editor().availableModels().size(), 3u);

    // A preset empties the list and the line.
    editor().applyPreset(aiEndpointPresets(AIEndpointView::settingsSection).back());
    EXPECT_TRUE(editor().availableModels().empty());
    EXPECT_FALSE(editor().fetchMessage());
    EXPECT_EQ(surface->config().ai.model.baseURL, "http://127.0.0.1:1234/v1");
}

TEST_F(AISettingsSectionServerTest, LeavingThePageWhileATestRunsDropsItsAnswer) {
    server.enqueue(ScriptedAnswer::json(200, completion("OK")));
    editor().testConnection();
    section->disappear();
    settle();
    EXPECT_FALSE(editor().testMessage());
    EXPECT_FALSE(editor().isTestingConnection());
}

}  // namespace
}  // namespace glimmet
