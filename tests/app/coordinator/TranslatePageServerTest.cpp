// The translate page's test panel through the coordinator's surface, the real translate executor
// and the OpenAI-compatible engine against a scripted server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/models/TranslatePageModel.h"
#include "tests/app/coordinator/CoordinatorServerFixture.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;

// Makes a complete streamed answer with one event per piece and the closing [DONE], so two pieces
// give three writes. The pieces are pasted into the JSON without escaping: a quote, backslash or
// line break in one would break the event.
ScriptedAnswer streamedAnswer(const std::vector<std::string>& pieces) {
    std::vector<std::string> writes;
    for (const auto& piece : pieces) {
        writes.push_back(R"(data: {"choices":[{"delta":{"content":")" + piece + "\"}}]}\n\n");
    }
    writes.push_back("data: [DONE]\n\n");
    return ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}}, writes);
}

// What the test panel showed at one change. Partial texts are gone once a run has ended, so tests
// look them up in these snapshots afterwards.
struct PanelState {
    bool streaming = false;
    std::string text;
    std::optional<std::string> timing;
};

// Opens the translate page on a coordinator with the real executor and gets its warm-up out of the
// way. A test then enqueues an answer, starts a run and calls settle(), which does the blocking
// work and delivers the result.
class TranslatePageServerTest : public CoordinatorServerFixture {
  protected:
    TranslatePageServerTest() {
        // The warm-up gets a queue of its own, so the constructor can finish it without running
        // the queues that settle() drains.
        executor = makeTranslateExecutor(warmupQueue);
        AppConfig initial = AppConfig::defaultConfig();
        initial.language = "en";
        initial.translate.engine = TranslationEngine::openAICompatible;
        initial.translate.openAIBaseURL = "http://127.0.0.1:" + std::to_string(server.port()) + "/v1";
        initial.translate.openAIModel = "local-model";
        initial.translate.targetLanguage = "zh-Hans";
        AppCoordinator::Services services = basicServices(initial);
        services.translateExecutor = executor;
        services.languageDetector = detector;
        startCoordinator(std::move(services));
        // The source is recognized as English, which differs from the zh-Hans target set above.
        recognizer->answer = "en";
        model = std::make_unique<TranslatePageModel>(*surface);
        // The page's warm-up on appear: answered once and done with.
        server.enqueue(ScriptedAnswer::json(200, "{}"));
        model->appear();
        warmupQueue.runAll();
        // Set only after the warm-up, so states holds nothing but changes that the test itself
        // causes.
        model->onChange = [this] {
            states.push_back({model->isStreaming(), model->testStreamingText(), model->testTimingText()});
        };
    }

    // The engine's blocking request, then its partial texts and result on the main thread.
    void settle() { drain(1, {keysQueue.get(), &engineQueue}); }

    // Counts POSTs only, which leaves the page's warm-up out: after one translation the count is
    // 1.
    std::size_t chatRequests() const {
        std::size_t count = 0;
        for (const auto& request : server.requests()) {
            count += request.method == "POST" ? 1 : 0;
        }
        return count;
    }

    // rfind() with position 0 can match only at the very start, so this tests for a prefix and
    // does not search the whole message.
    bool logged(const std::string& prefix) {
        for (const auto& entry : coordinator->logRing().reversedEntries()) {
            if (entry.message.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<TranslateExecutor> executor;
    std::unique_ptr<TranslatePageModel> model;
    std::vector<PanelState> states;
};

TEST_F(TranslatePageServerTest, StreamedRunThenCacheHitThenColdAgainAfterClearCache) {
    server.enqueue(streamedAnswer({"选择", "文本"}));
    model->runTranslationTest();
    settle();
    ASSERT_TRUE(model->testOutput()) << model->testErrorMessage().value_or("");
    EXPECT_EQ(model->testOutput()->translatedText, "选择文本");
    EXPECT_FALSE(model->testOutput()->cacheHit);
    // Searches the recorded states because the run is over by now. The virtual clock never moves
    // in this test, hence the 0 ms in both timing texts.
    const auto streamed = std::find_if(states.begin(), states.end(),
                                       [](const PanelState& s) { return s.streaming && !s.text.empty(); });
    ASSERT_NE(streamed, states.end());
    EXPECT_EQ(streamed->timing, "TTFT 0 ms · Streaming…");
    EXPECT_EQ(model->testTimingText(), "TTFT 0 ms · Total 0 ms");
    EXPECT_TRUE(logged("Action translate streamed"));
    EXPECT_EQ(chatRequests(), 1U);

    // No answer is enqueued for this run; it can succeed only from the cache, and the request
    // count stays at 1.
    model->runTranslationTest();
    settle();
    ASSERT_TRUE(model->testOutput());
    EXPECT_TRUE(model->testOutput()->cacheHit);
    EXPECT_TRUE(logged("Action translate cache hit"));
    EXPECT_EQ(chatRequests(), 1U);

    // The text is the same as before, so a second request can only come from the cleared cache.
    model->clearTranslationCache();
    server.enqueue(streamedAnswer({"再来"}));
    model->runTranslationTest();
    settle();
    ASSERT_TRUE(model->testOutput());
    EXPECT_FALSE(model->testOutput()->cacheHit);
    EXPECT_EQ(chatRequests(), 2U);
}

TEST_F(TranslatePageServerTest, BrokenServersShowTheErrorBoxAndThePageStaysUsable) {
    // Three ways to fail: an HTTP error, a 200 whose body is not JSON, and a stream that delivers
    // "half" but no [DONE]. The last must count as a failure too, and its partial text must not
    // stay on the page.
    const std::vector<ScriptedAnswer> answers{
        ScriptedAnswer::json(500, R"({"error":{"message":"model not loaded"}})"),
        ScriptedAnswer::response(200, {{"Content-Type", "application/json"}}, "<html>garbage"),
        ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}},
                                {R"(data: {"choices":[{"delta":{"content":"half"}}]})"
                                 "\n\n"},
                                false),
    };
    // The same model goes through all three, so each round also shows that the failure before it
    // did not block the next run.
    for (const auto& answer : answers) {
        server.enqueue(answer);
        model->runTranslationTest();
        settle();
        EXPECT_FALSE(model->testOutput());
        ASSERT_TRUE(model->testErrorMessage());
        EXPECT_FALSE(model->testErrorMessage()->empty());
        EXPECT_FALSE(model->isTesting());
        EXPECT_TRUE(model->canRunTest());
        EXPECT_EQ(model->testStreamingText(), "");
    }
    EXPECT_FALSE(logged("Action translate"));
}

TEST_F(TranslatePageServerTest, LeavingThePageCancelsTheRunWhichChangesAndLogsNothing) {
    server.enqueue(streamedAnswer({"迟到"}));
    model->runTranslationTest();
    // Destroys the model while its request is still queued. settle() then runs that request, and
    // its callbacks must not reach the destroyed model.
    model.reset();
    settle();
    scheduler->advance(1s);
    EXPECT_FALSE(logged("Action translate"));
}

TEST_F(TranslatePageServerTest, LeavingThePageEndsAStalledTestWhichChangesAndLogsNothing) {
    // The server sends a first piece, then holds the answer open.
    ScriptedAnswer stall;
    stall
        .send(ScriptedAnswer::head(200,
                                   {{"Content-Type", "text/event-stream"}, {"Transfer-Encoding", "chunked"}}))
        .send(ScriptedAnswer::chunk(R"(data: {"choices":[{"delta":{"content":"迟"}}]})"
                                    "\n\n"))
        .waitForRelease();
    server.enqueue(stall);
    // Kept for comparison: the abandoned run must leave the settings as they were.
    const AppConfig before = coordinator->config();
    model->runTranslationTest();
    std::size_t shownStates = 0;
    const Departure departure = leaveStalledRequest(
        engineQueue, [this] { return model->testStreamingText() == "迟"; },
        [this, &shownStates] {
            // Counted after the first text was shown and just before leaving, so a redraw by
            // disappear() itself would be noticed as well as one by the late end.
            shownStates = states.size();
            model->disappear();
        });
    ASSERT_TRUE(departure.started) << "the first text came";
    EXPECT_TRUE(departure.endedWithoutRelease) << "leaving the page ends the request itself";
    EXPECT_TRUE(departure.hungUp);
    scheduler->runPosted();
    scheduler->advance(1s);

    EXPECT_EQ(states.size(), shownStates) << "the late end redraws nothing";
    EXPECT_FALSE(model->testOutput());
    EXPECT_EQ(model->testErrorMessage(), std::nullopt);
    EXPECT_FALSE(logged("Action translate"));
    EXPECT_EQ(coordinator->config(), before);

    // Nothing was cached: the same text asks the server again.
    server.enqueue(streamedAnswer({"再", "来"}));
    model->runTranslationTest();
    settle();
    ASSERT_TRUE(model->testOutput()) << model->testErrorMessage().value_or("");
    EXPECT_FALSE(model->testOutput()->cacheHit);
    EXPECT_EQ(model->testOutput()->translatedText, "再来");
    EXPECT_EQ(chatRequests(), 2U);
}

TEST_F(TranslatePageServerTest, TheDiagnosticLineReachesTheOpenLogsPageWithinTheRefreshDelay) {
    // The window is visible and the logs page open before the run, so the new line has to arrive
    // through the delayed refresh; refreshLogs() is not called again after it.
    coordinator->setMainWindowVisible(true);
    surface->selectPage(MainPage::logs);
    surface->refreshLogs();
    server.enqueue(streamedAnswer({"好"}));
    model->runTranslationTest();
    settle();
    ASSERT_TRUE(model->testOutput());
    // The page takes up new lines only after a delay, so the clock has to move on by that much
    // before the entries are read. The newest entry is expected at the front.
    scheduler->advance(AppCoordinator::logRefreshDelay);
    ASSERT_FALSE(surface->logEntries().empty());
    EXPECT_EQ(surface->logEntries().front().message.rfind("Action translate streamed", 0), 0U);
}

TEST_F(TranslatePageServerTest, KeysGoToTheStoreAndClearTheExecutorsCache) {
    server.enqueue(streamedAnswer({"一"}));
    model->runTranslationTest();
    settle();
    // The spaces around the key are deliberate: the store has to hold it trimmed, as "sk-local".
    model->key(KeyAccount::openAIAPIKey).edit(" sk-local ");
    EXPECT_TRUE(model->key(KeyAccount::openAIAPIKey).saveDraft());
    EXPECT_EQ(keys->load(KeyAccount::openAIAPIKey), "sk-local") << "used at once, while being stored";
    // Drains the key queue as well, so the store's own work is done before the model is asked
    // whether it has a key.
    settle();
    EXPECT_TRUE(model->hasOpenAIKey());
    // The text has not changed since the first run. Without the saved key clearing the cache it
    // would be a hit and this answer would never be fetched.
    server.enqueue(streamedAnswer({"二"}));
    model->runTranslationTest();
    settle();
    ASSERT_TRUE(model->testOutput());
    EXPECT_FALSE(model->testOutput()->cacheHit);
    EXPECT_EQ(chatRequests(), 2U);
    model->key(KeyAccount::openAIAPIKey).clear();
    // Checked before settle(): a cleared key stops being handed out at once, just as a saved one
    // is used at once.
    EXPECT_FALSE(keys->load(KeyAccount::openAIAPIKey));
    settle();
    EXPECT_FALSE(model->hasOpenAIKey());
}

}  // namespace
}  // namespace glimmet
