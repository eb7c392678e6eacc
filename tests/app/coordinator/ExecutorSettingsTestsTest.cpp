/*
 * Exercises ExecutorSettingsTests, the front for translation, model listing, connection checks and
 * streamed polishing, with real HTTP clients talking to a scripted loopback server. A test queues
 * the server's answers, calls a service with a callback, drains a manual queue so the request
 * runs, then drains the scheduler so the callback fires. Answers have to be queued before the
 * draining starts, because that is when the requests go out. The fixture owns the server, queues,
 * scheduler and configuration, so each test decides exactly how far a call has progressed when it
 * checks the results.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/coordinator/ExecutorSettingsTests.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeLanguageRecognizer.h"
#include "app/platform/fake/FakeSecretBackend.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/platform/linux/ApertiumTranslation.h"
#include "app/translation/DeepLProvider.h"
#include "app/translation/OpenAICompatibleProvider.h"
#include "core/support/UserFacingError.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using testsupport::ScriptedAnswer;

// The nested braces make "choices" an array with one object: for "OK" the body is
// {"choices":[{"message":{"content":"OK"}}]}.
std::string completionBody(const std::string& text) {
    return nlohmann::json{{"choices", {{{"message", {{"content", text}}}}}}}.dump();
}

// Carries the text under "delta" instead of "message", as streamed completions do. The blank line
// at the end closes the event; without it the next piece would run into this one.
std::string streamEvent(const std::string& piece) {
    return "data: " + nlohmann::json{{"choices", {{{"delta", {{"content", piece}}}}}}}.dump() + "\n\n";
}

// An exception_ptr can't be inspected directly, so the exception is rethrown to read its message.
// The pointer must not be null: call this only for a failed outcome. The assertions that stream it
// evaluate it only when they fail.
std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The real engines and executors on a loopback server; the blocking calls run when the test
// drains the queues.
class ExecutorSettingsTestsTest : public ::testing::Test {
  protected:
    ExecutorSettingsTestsTest() {
        static std::atomic<int> counter{0};
        // The process id separates test binaries running in parallel, the counter separates
        // fixtures within one process: process 4242 gets "...-4242-0", then "...-4242-1".
        folder = std::filesystem::temp_directory_path() /
                 ("glimmet-settings-tests-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        keys = std::make_shared<KeyStore>(std::make_shared<FakeSecretBackend>(), folder);
        HttpSessionOptions options;
        // Keeps a proxy configured on the machine from coming between the session and the loopback
        // server.
        options.proxyMode = HttpProxyMode::none;
        session = std::make_shared<HttpSession>(options);
        // The lookup returns nullopt, so Apertium counts as not installed whatever the machine
        // has. The queue created here is out of settle()'s reach, so the resulting failure has to
        // arrive without it being drained.
        auto bridge = std::make_shared<ApertiumTranslationBridge>(
            std::make_shared<ApertiumTranslation>([] { return std::nullopt; }, scheduler,
                                                  std::make_shared<ManualSerialQueue>()),
            scheduler, detector, 15.0);
        auto translate = std::make_shared<TranslateExecutor>(
            TranslateExecutor::Engines{bridge, std::make_shared<OpenAICompatibleProvider>(keys, session),
                                       std::make_shared<DeepLProvider>(keys, *session)},
            std::make_shared<TranslationLRUCache>(64), detector,
            TranslateExecutor::Ports{scheduler, engineQueue, warmupQueue, pasteboard, haptic});
        auto chat = std::make_shared<OpenAIChatClient>(keys, session);
        auto polish =
            std::make_shared<TextPolishExecutor>(*chat, *polishQueue, scheduler, pasteboard, haptic);
        services = std::make_unique<ExecutorSettingsTests>(
            ExecutorSettingsTests::Parts{translate, polish, chat, aiQueue}, scheduler);
        // Chat and translation have separate endpoint settings; both must point at the loopback
        // server, or one of them would try to reach a real host.
        config.ai.model.baseURL = local();
        config.ai.model.model = "local-model";
        config.translate.engine = TranslationEngine::openAICompatible;
        config.translate.openAIBaseURL = local();
        config.translate.openAIModel = "local-model";
    }
    ~ExecutorSettingsTestsTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string local() const { return server.baseURL() + "/v1"; }
    // Workers run before the scheduler, so a result posted by a worker is delivered in the same
    // round. The further rounds pick up work that a delivered callback puts back on a queue; a
    // chain needing more than four rounds would stay pending. warmupQueue is not drained.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            engineQueue.runAll();
            aiQueue->runAll();
            polishQueue->runAll();
            scheduler.runPosted();
        }
    }

    testsupport::ScriptedHttpServer server;
    std::filesystem::path folder;
    std::shared_ptr<KeyStore> keys;
    std::shared_ptr<HttpSession> session;
    VirtualScheduler scheduler;
    ManualSerialQueue engineQueue;
    ManualSerialQueue warmupQueue;
    // Created by initializers, so they already exist when the constructor body dereferences or
    // passes them on.
    std::shared_ptr<ManualSerialQueue> aiQueue = std::make_shared<ManualSerialQueue>();
    std::shared_ptr<ManualSerialQueue> polishQueue = std::make_shared<ManualSerialQueue>();
    FakeClipboard pasteboard;
    FakeHapticPerformer haptic;
    std::shared_ptr<LanguageDetector> detector =
        std::make_shared<LanguageDetector>(std::make_shared<FakeLanguageRecognizer>());
    AppConfig config;
    // Declared last and therefore destroyed first, while the queues, scheduler and server are
    // still alive.
    std::unique_ptr<ExecutorSettingsTests> services;
};

TEST_F(ExecutorSettingsTestsTest, TranslatesThroughTheConfiguredEngineOnce) {
    server.enqueue(ScriptedAnswer::json(200, completionBody("Bonjour")));
    int calls = 0;
    TestOutcome<TranslationOutput> outcome;
    services->translateText("Hello", config.translate, std::string("fr"), [&](auto result) {
        ++calls;
        outcome = std::move(result);
    });
    EXPECT_EQ(calls, 0);  // nothing answers before the engine ran
    settle();
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(outcome.succeeded()) << errorText(outcome.error);
    EXPECT_EQ(outcome.value->translatedText, "Bonjour");
    EXPECT_EQ(outcome.value->targetLanguage, "fr");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/v1/chat/completions");

    // Apertium is not installed here: a failure naming what to install, no request.
    config.translate.engine = TranslationEngine::apertium;
    // A new text, so the cached "Bonjour" can't answer in place of the engine. The request count
    // staying at 1 below shows that there is no silent fallback to the HTTP engine.
    services->translateText("Hello again", config.translate, std::string("fr"), [&](auto result) {
        ++calls;
        outcome = std::move(result);
    });
    settle();
    EXPECT_EQ(calls, 2);
    ASSERT_FALSE(outcome.succeeded());
    EXPECT_NE(errorText(outcome.error).find("apertium"), std::string::npos);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ExecutorSettingsTestsTest, FetchesModelsAndTreatsAnEmptyListAsAFailure) {
    server.enqueue(ScriptedAnswer::json(200, R"({"data":[{"id":"b"},{"id":"a"},{"id":"c"}]})"));
    std::vector<TestOutcome<std::vector<std::string>>> outcomes;
    services->fetchAvailableModels(config.ai.model, config.translate,
                                   [&](auto result) { outcomes.push_back(std::move(result)); });
    EXPECT_TRUE(outcomes.empty());
    // Drained step by step instead of with settle(), which would hide the hop from worker to
    // scheduler.
    aiQueue->runAll();
    EXPECT_TRUE(outcomes.empty());  // the answer waits for the main thread
    scheduler.runPosted();
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].succeeded());
    // The server sent b, a, c, so the service is expected to sort the names.
    EXPECT_EQ(*outcomes[0].value, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(server.requests()[0].header("Authorization"));  // a local endpoint needs no key

    // An empty list, and the local server's empty tag list after it.
    server.enqueue(ScriptedAnswer::json(200, R"({"data":[]})"));
    server.enqueue(ScriptedAnswer::json(200, R"({"models":[]})"));
    services->fetchAvailableModels(config.ai.model, config.translate,
                                   [&](auto result) { outcomes.push_back(std::move(result)); });
    settle();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[1].succeeded());
    EXPECT_FALSE(errorText(outcomes[1].error).empty());
}

TEST_F(ExecutorSettingsTestsTest, ConnectionTestReportsModelAndLatencyOrTheError) {
    server.enqueue(ScriptedAnswer::json(200, completionBody("OK")));
    std::vector<TestOutcome<SettingsTestServices::ConnectionCheck>> outcomes;
    services->testConnection(config.ai.model, config.translate,
                             [&](auto result) { outcomes.push_back(std::move(result)); });
    settle();
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].succeeded()) << errorText(outcomes[0].error);
    // The scripted body names no model, so this value has to come from the configuration.
    EXPECT_EQ(outcomes[0].value->model, "local-model");
    // A loopback round trip can take less than a millisecond; even then the reported latency must
    // not be 0.
    EXPECT_GE(outcomes[0].value->latencyMs, 1);

    server.enqueue(ScriptedAnswer::json(401, R"({"error":{"message":"bad key"}})"));
    services->testConnection(config.ai.model, config.translate,
                             [&](auto result) { outcomes.push_back(std::move(result)); });
    settle();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[1].succeeded());
    EXPECT_TRUE(outcomes[1].error);
}

TEST_F(ExecutorSettingsTestsTest, StreamedPolishHandsPartialsToTheMainThread) {
    // The pieces add up to "Hello, world.". The closing [DONE] marker is not JSON, so it is
    // written out by hand rather than built by streamEvent.
    server.enqueue(
        ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}},
                                {streamEvent("Hello"), streamEvent(", world."), "data: [DONE]\n\n"}));
    std::vector<std::pair<std::string, std::string>> partials;
    std::vector<TestOutcome<SettingsTestServices::PolishOutput>> outcomes;
    services->polishStreaming(
        "hello world", PolishStyle::concise, config,
        [&](const std::string& text, const std::string& model) { partials.emplace_back(text, model); },
        [&](auto result) { outcomes.push_back(std::move(result)); }, CancellationToken());
    polishQueue->runAll();
    EXPECT_TRUE(partials.empty());  // not on the worker
    scheduler.runPosted();
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].succeeded()) << errorText(outcomes[0].error);
    EXPECT_EQ(outcomes[0].value->polishedText, "Hello, world.");
    EXPECT_EQ(outcomes[0].value->style, PolishStyle::concise);
    ASSERT_FALSE(partials.empty());
    // Partials are cumulative: the last one is the whole text, not just the piece ", world.". How
    // many arrive is left open.
    EXPECT_EQ(partials.back(), (std::pair<std::string, std::string>{"Hello, world.", "local-model"}));
}

TEST_F(ExecutorSettingsTestsTest, AnswersAfterTheServicesAreGoneAreDropped) {
    server.enqueue(ScriptedAnswer::json(200, R"({"data":[{"id":"a"}]})"));
    server.enqueue(ScriptedAnswer::json(200, completionBody("OK")));
    int calls = 0;
    services->fetchAvailableModels(config.ai.model, config.translate, [&](auto) { ++calls; });
    services->testConnection(config.ai.model, config.translate, [&](auto) { ++calls; });
    // Both requests finish here, leaving only their posted results outstanding. Destroying the
    // services before runPosted() then shows that those results no longer reach the callbacks.
    aiQueue->runAll();
    services.reset();
    scheduler.runPosted();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace glimmet
