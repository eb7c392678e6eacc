// The settings page's AI section model on the coordinator's surface, with the real key store, AI
// client and key resolution against a scripted server on 127.0.0.1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/coordinator/ExecutorSettingsTests.h"
#include "app/models/AISettingsSectionModel.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeLanguageRecognizer.h"
#include "app/platform/fake/FakePasteboard.h"
#include "app/platform/fake/FakeSecretBackend.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/platform/linux/UnavailableOnDeviceTranslation.h"
#include "app/translation/DeepLProvider.h"
#include "app/translation/OpenAICompatibleProvider.h"
#include "tests/app/coordinator/FakeConfigStore.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using testsupport::ScriptedAnswer;

class AISettingsSectionServerTest : public ::testing::Test {
  protected:
    AISettingsSectionServerTest() {
        static std::atomic<int> counter{0};
        folder = std::filesystem::temp_directory_path() /
                 ("glimmet-ai-section-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        keys = std::make_shared<KeychainStore>(secrets, folder);
        HttpSessionOptions options;
        options.proxyMode = HttpProxyMode::none;
        session = std::make_shared<HttpSession>(options);
        auto bridge = std::make_shared<AppleTranslationBridge>(
            std::make_shared<UnavailableOnDeviceTranslation>(), *scheduler, detector, 15.0);
        auto translate = std::make_shared<TranslateExecutor>(
            TranslateExecutor::Engines{bridge, std::make_shared<OpenAICompatibleProvider>(keys, session),
                                       std::make_shared<DeepLProvider>(keys, *session)},
            std::make_shared<TranslationLRUCache>(64), detector,
            TranslateExecutor::Ports{*scheduler, engineQueue, engineQueue, pasteboard, haptic});
        chat = std::make_shared<OpenAIChatClient>(keys, session);
        auto polish = std::make_shared<TextPolishExecutor>(*chat, *aiQueue, *scheduler, pasteboard, haptic);
        AppConfig initial = AppConfig::defaultConfig();
        initial.language = "en";
        initial.ai.model.baseURL = server.baseURL() + "/v1";
        initial.ai.model.model = "local-model";
        coordinator = std::make_unique<AppCoordinator>(AppCoordinator::Services{
            .configStore = std::make_shared<FakeConfigStore>(initial),
            .scheduler = scheduler,
            .configIOQueue = std::make_shared<ManualSerialQueue>(),
            .userDefaults = std::make_shared<MemoryUserDefaults>(),
            .updateQueue = std::make_shared<ManualSerialQueue>(),
            .settingsTests = std::make_shared<ExecutorSettingsTests>(
                ExecutorSettingsTests::Parts{translate, polish, chat, aiQueue}, *scheduler),
            .keys = keys,
        });
        surface = std::make_unique<CoordinatorControlSurface>(*coordinator, *scheduler);
        section = std::make_unique<AISettingsSectionModel>(*surface);
        section->appear();
    }
    ~AISettingsSectionServerTest() override {
        section.reset();
        surface.reset();
        coordinator.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void settle() {
        for (int round = 0; round < 3; ++round) {
            aiQueue->runAll();
            engineQueue.runAll();
            scheduler->runPosted();
        }
    }
    EndpointEditorModel& editor() { return section->editor(); }
    static std::string completion(const std::string& text) {
        return nlohmann::json{{"choices", {{{"message", {{"content", text}}}}}}}.dump();
    }

    testsupport::ScriptedHttpServer server;
    std::filesystem::path folder;
    std::shared_ptr<FakeSecretBackend> secrets = std::make_shared<FakeSecretBackend>();
    std::shared_ptr<KeychainStore> keys;
    std::shared_ptr<HttpSession> session;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    ManualSerialQueue engineQueue;
    std::shared_ptr<ManualSerialQueue> aiQueue = std::make_shared<ManualSerialQueue>();
    FakePasteboard pasteboard;
    FakeHapticPerformer haptic;
    std::shared_ptr<LanguageDetector> detector =
        std::make_shared<LanguageDetector>(std::make_shared<FakeLanguageRecognizer>());
    std::shared_ptr<OpenAIChatClient> chat;
    std::unique_ptr<AppCoordinator> coordinator;
    std::unique_ptr<CoordinatorControlSurface> surface;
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
