/*
 * Runs translations from selected text to bubble or clipboard against fake engines, with the
 * engine queue, the warm-up queue and the clock moved by hand. A cloud request looks in the cache
 * first; a miss becomes a job on the engine queue, whose answer is posted to the scheduler and
 * delivered from there. A cache hit and the on-device fake answer without a queue being run. The
 * fakes are shared with the executor, so a test plans errors and partial texts on them and then
 * reads their recorded calls, and the cache outlives an executor that a test replaces.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/chat/RequestCancelled.h"
#include "app/chat/TranslationError.h"
#include "app/executors/TranslateExecutor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeLanguageRecognizer.h"
#include "app/platform/fake/FakeOnDeviceTranslation.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/platform/linux/ApertiumTranslation.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// A cloud engine that answers "<text>" under its label, streams its planned partial texts and
// records every call.
class FakeCloudEngine final : public StreamingTranslationProvider {
  public:
    explicit FakeCloudEngine(std::string label) : label(std::move(label)) {}

    TranslationOutput translate(const TranslationRequest& request) override { return translate(request, {}); }
    TranslationOutput translate(const TranslationRequest& request, const CancellationToken&) override {
        requests.push_back(request);
        return answer(request);
    }
    // Partial texts are handed out synchronously, on whatever thread runs the engine call, and
    // before a planned error is thrown. The move to the main thread is therefore the executor's
    // work and not the fake's.
    TranslationOutput translateStreaming(const TranslationRequest& request,
                                         const PartialTextCallback& onPartial,
                                         const CancellationToken&) override {
        streamed.push_back(request);
        for (const auto& partial : partials) {
            onPartial(partial);
        }
        return answer(request);
    }
    void warmupConnection(const std::string& baseURL, const CancellationToken&) override {
        warmups.push_back(baseURL);
    }

    std::string label;
    // Null means the engine answers; an exception set here is thrown by the calls that follow
    // until it is reset to null.
    std::exception_ptr error;
    std::vector<std::string> partials;
    std::vector<TranslationRequest> requests;
    std::vector<TranslationRequest> streamed;
    std::vector<std::string> warmups;

  private:
    // For Bonjour from fr to zh-Hans the answer is Bonjour in angle brackets, both codes, the
    // label and no cache hit. A request without a source comes back with "auto" as its source.
    TranslationOutput answer(const TranslationRequest& request) const {
        if (error) {
            std::rethrow_exception(error);
        }
        return {"<" + request.text + ">", request.sourceLanguageCode.value_or("auto"),
                request.targetLanguageCode, label, false};
    }
};

class TranslateExecutorTest : public ::testing::Test {
  protected:
    // Sets the common ground: DeepL as engine and French as the detected language, which is where
    // "fr" in the expectations below comes from. The executor already exists at this point, but it
    // reaches the same recognizer through the shared detector and sees the answer set here.
    TranslateExecutorTest() {
        config.translate.engine = TranslationEngine::deepL;
        recognizer->answer = "fr";
    }

    // Builds an executor around a chosen on-device engine while cache, detector, queues and cloud
    // fakes stay those of the fixture. openAI and deepL have the same type, so swapping them in
    // Engines would compile and send requests to the wrong fake.
    std::unique_ptr<TranslateExecutor> makeExecutor(std::shared_ptr<OnDeviceTranslation> onDevice) {
        auto bridge =
            std::make_shared<ApertiumTranslationBridge>(std::move(onDevice), scheduler, detector, 15.0);
        return std::make_unique<TranslateExecutor>(
            TranslateExecutor::Engines{bridge, openAI, deepL}, cache, detector,
            TranslateExecutor::Ports{scheduler, engineQueue, warmupQueue, pasteboard, haptic});
    }

    // Runs the engine queue and the main thread until nothing is left.
    void settle() {
        // The order matters: engine jobs post their answers to the scheduler, so running the
        // scheduler first would leave them waiting. Warm-ups have a queue of their own that is not
        // run here.
        engineQueue.runAll();
        scheduler.runPosted();
    }

    // Goes around the bubble and clipboard handling of execute() and returns the bare result. The
    // callback refers to a local, which holds because settle() delivers the answer before this
    // method returns. Without an answer the test is marked as failed and goes on with an empty
    // result.
    TranslationResult translate(const std::string& text,
                                std::optional<std::string> explicitTarget = std::nullopt) {
        std::optional<TranslationResult> out;
        executor->translateText(text, config.translate, explicitTarget,
                                [&out](TranslationResult result) { out = std::move(result); });
        settle();
        EXPECT_TRUE(out);
        return out ? *out : TranslationResult{};
    }

    ActionExecutionResult run(const std::string& text, ActionModifierState modifiers = {},
                              std::optional<std::string> payload = std::nullopt, bool editable = false) {
        ActionDescriptor action;
        action.kind = ActionKind::translate;
        action.payload = std::move(payload);
        SelectionContext context;
        context.text = text;
        context.isEditable = editable;
        std::optional<ActionExecutionResult> out;
        executor->execute(ActionExecutionRequest{action, context, modifiers, config},
                          [&out](ActionExecutionResult result) { out = std::move(result); });
        settle();
        EXPECT_TRUE(out);
        return out ? *out : ActionExecutionResult::failure("no answer");
    }

    // The on-device engine of a desktop where apertium is not installed.
    std::shared_ptr<ApertiumTranslation> withoutApertium() {
        return std::make_shared<ApertiumTranslation>([] { return std::nullopt; }, scheduler, apertiumQueue);
    }

    int engineCalls() const {
        return static_cast<int>(deepL->requests.size() + openAI->requests.size() + openAI->streamed.size());
    }

    AppConfig config;
    VirtualScheduler scheduler;
    ManualSerialQueue engineQueue;
    ManualSerialQueue warmupQueue;
    std::shared_ptr<ManualSerialQueue> apertiumQueue = std::make_shared<ManualSerialQueue>();
    FakeClipboard pasteboard;
    FakeHapticPerformer haptic;
    std::shared_ptr<FakeLanguageRecognizer> recognizer = std::make_shared<FakeLanguageRecognizer>();
    std::shared_ptr<LanguageDetector> detector = std::make_shared<LanguageDetector>(recognizer);
    std::shared_ptr<FakeOnDeviceTranslation> framework = std::make_shared<FakeOnDeviceTranslation>();
    std::shared_ptr<FakeCloudEngine> openAI = std::make_shared<FakeCloudEngine>("model-from-engine");
    std::shared_ptr<FakeCloudEngine> deepL = std::make_shared<FakeCloudEngine>("DeepL Free");
    std::shared_ptr<TranslationLRUCache> cache = std::make_shared<TranslationLRUCache>(128);
    // Comes last because makeExecutor() reads the members above, which must already be built;
    // members are initialized in declaration order. On teardown it is destroyed first, while
    // queues and fakes still exist.
    std::unique_ptr<TranslateExecutor> executor = makeExecutor(framework);
};

// Goes through the engines one by one, since blank text has to be turned away whichever is
// configured. Even with execute() the outcome is a plain failure and not a bubble, and nothing is
// left in the cache.
TEST_F(TranslateExecutorTest, BlankTextFailsWithoutAnyEngine) {
    for (const TranslationEngine engine : allCases<TranslationEngine>()) {
        config.translate.engine = engine;
        const TranslationResult result = translate(" \n ");
        EXPECT_EQ(TranslateExecutor::errorMessage(result.error), "没有可翻译的文本。");
        EXPECT_EQ(run("\t\n"), ActionExecutionResult::failure("没有可翻译的文本。"));
    }
    EXPECT_EQ(engineCalls(), 0);
    EXPECT_TRUE(framework->availabilityChecks.empty());
    EXPECT_TRUE(framework->hosts.empty());
    EXPECT_EQ(cache->count(), 0u);
}

// Does by hand what settle() does in one go, to show what has happened after each step: after the
// call a job is queued, after the engine queue the request is made, after the scheduler the answer
// is out. The text is trimmed before it is sent.
TEST_F(TranslateExecutorTest, CallsOnlyTheConfiguredEngineOffTheMainThread) {
    std::optional<TranslationResult> out;
    executor->translateText(" Bonjour ", config.translate, std::nullopt,
                            [&out](TranslationResult result) { out = std::move(result); });
    EXPECT_EQ(engineQueue.pendingCount(), 1u);
    EXPECT_TRUE(deepL->requests.empty());
    engineQueue.runAll();
    EXPECT_FALSE(out);  // the answer waits for the main thread
    scheduler.runPosted();
    ASSERT_TRUE(out && out->output);
    EXPECT_EQ(*out->output, (TranslationOutput{"<Bonjour>", "fr", "zh-Hans", "DeepL Free", false}));
    ASSERT_EQ(deepL->requests.size(), 1u);
    EXPECT_EQ(deepL->requests[0],
              (TranslationRequest{"Bonjour", std::string("fr"), "zh-Hans", config.translate}));
    EXPECT_TRUE(openAI->requests.empty());
}

// With no detected language the request carries an empty optional. The word "auto" appears in the
// fake's answer, not in what the engine is sent.
TEST_F(TranslateExecutorTest, AutoSourceIsSentAsNoSource) {
    recognizer->answer.reset();
    translate("12 + 3");
    ASSERT_EQ(deepL->requests.size(), 1u);
    EXPECT_EQ(deepL->requests[0].sourceLanguageCode, std::nullopt);
}

// A key is made up of engine, model, address, target and text. Outer blanks are dropped; target
// and address are lower-cased, whereas the model keeps its letter case, so " GPT-X " becomes
// "GPT-X" while the address beside it ends in "/v1".
TEST_F(TranslateExecutorTest, CacheKeysPerEngineAndSettings) {
    const auto key = [](const std::string& text, const std::string& target, const TranslateConfig& c) {
        return TranslateExecutor::makeCacheKey(text, target, c);
    };
    TranslateConfig c;
    c.engine = TranslationEngine::apertium;
    EXPECT_EQ(key(" hi ", " ZH-Hans ", c),
              (TranslationLRUCache::CacheKey{TranslationEngine::apertium, "apple", "apple-local", "zh-hans",
                                             "hi"}));
    c.engine = TranslationEngine::openAICompatible;
    // Blank settings count as unset: the key then holds the default model and address, so a blank
    // field and the default typed out share their results.
    c.openAIModel = "  ";
    c.openAIBaseURL = " ";
    EXPECT_EQ(key("hi", "en", c),
              (TranslationLRUCache::CacheKey{TranslationEngine::openAICompatible, "gpt-4o-mini",
                                             "https://api.openai.com/v1", "en", "hi"}));
    c.openAIModel = " GPT-X ";
    c.openAIBaseURL = " HTTP://Local:11434/V1 ";
    EXPECT_EQ(key("hi", "en", c), (TranslationLRUCache::CacheKey{TranslationEngine::openAICompatible, "GPT-X",
                                                                 "http://local:11434/v1", "en", "hi"}));
    c.engine = TranslationEngine::deepL;
    c.deepLUseFreeAPI = true;
    EXPECT_EQ(key("hi", "en", c), (TranslationLRUCache::CacheKey{TranslationEngine::deepL, "deepl-free",
                                                                 "api-free.deepl.com", "en", "hi"}));
    c.deepLUseFreeAPI = false;
    EXPECT_EQ(key("hi", "en", c), (TranslationLRUCache::CacheKey{TranslationEngine::deepL, "deepl-pro",
                                                                 "api.deepl.com", "en", "hi"}));
}

// The first translation fills the cache, and the rows then repeat it, as it was or with one thing
// changed. Rows that are to hit must leave the engine call count as it was; the others add one
// call.
TEST_F(TranslateExecutorTest, RepeatedTranslationsComeFromTheCache) {
    config.translate.engine = TranslationEngine::openAICompatible;
    config.translate.openAIModel = "gpt-x";
    config.translate.openAIBaseURL = "https://api.example.com/v1";
    const auto first = translate("Bonjour");
    EXPECT_FALSE(first.output->cacheHit);
    const struct {
        const char* name;
        std::function<void(TranslateConfig&)> change;
        std::string text;
        bool hit;
    } cases[] = {
        {"same", [](TranslateConfig&) {}, "Bonjour", true},
        {"surrounding blanks", [](TranslateConfig&) {}, "  Bonjour\n", true},
        {"base URL letter case", [](TranslateConfig& c) { c.openAIBaseURL = "HTTPS://API.example.com/v1"; },
         "Bonjour", true},
        {"model letter case", [](TranslateConfig& c) { c.openAIModel = "GPT-x"; }, "Bonjour", false},
        {"target", [](TranslateConfig& c) { c.targetLanguage = "ja"; }, "Bonjour", false},
        {"text case", [](TranslateConfig&) {}, "bonjour", false},
        {"engine", [](TranslateConfig& c) { c.engine = TranslationEngine::deepL; }, "Bonjour", false},
    };
    for (const auto& c : cases) {
        // The settings are put back at the end of the row, so the changes do not add up: the
        // engine row, for instance, differs from the first call by its engine and not also by the
        // target "ja".
        const TranslateConfig saved = config.translate;
        c.change(config.translate);
        const int before = engineCalls();
        const auto result = translate(c.text);
        ASSERT_TRUE(result.output) << c.name;
        EXPECT_EQ(result.output->cacheHit, c.hit) << c.name;
        EXPECT_EQ(engineCalls() - before, c.hit ? 0 : 1) << c.name;
        if (c.hit) {
            EXPECT_EQ(*result.output, first.output->withCacheHit(true)) << c.name;
        }
        config.translate = saved;
    }
}

// The same text is translated twice with one setting changed. The keys differ in "deepl-free" and
// "deepl-pro", so the second call misses and a second request is recorded.
TEST_F(TranslateExecutorTest, DeepLPlansDoNotShareResults) {
    config.translate.deepLUseFreeAPI = true;
    translate("Bonjour");
    config.translate.deepLUseFreeAPI = false;
    EXPECT_FALSE(translate("Bonjour").output->cacheHit);
    EXPECT_EQ(deepL->requests.size(), 2u);
    executor->clearCache();
    EXPECT_EQ(cache->count(), 0u);
}

// The same text is sent again after the error is cleared. If the failure had been stored, the
// second call would find it and the request count would stay at 1.
TEST_F(TranslateExecutorTest, FailuresAreNotCachedAndNoOtherEngineStandsIn) {
    deepL->error = std::make_exception_ptr(TranslationError::networkError());
    const auto result = translate("Bonjour");
    EXPECT_FALSE(result.output);
    EXPECT_EQ(TranslateExecutor::errorMessage(result.error), "翻译网络请求失败，请检查网络连接。");
    EXPECT_TRUE(openAI->requests.empty());
    EXPECT_TRUE(framework->availabilityChecks.empty());
    deepL->error = nullptr;
    EXPECT_FALSE(translate("Bonjour").output->cacheHit);
    EXPECT_EQ(deepL->requests.size(), 2u);
}

TEST_F(TranslateExecutorTest, ErrorMessages) {
    EXPECT_EQ(
        TranslateExecutor::errorMessage(std::make_exception_ptr(TranslationError::missingAPIKey("DeepL"))),
        TranslationError::missingAPIKey("DeepL").what());
    EXPECT_EQ(TranslateExecutor::errorMessage(std::make_exception_ptr(RequestCancelled())), "翻译已取消。");
    EXPECT_EQ(TranslateExecutor::errorMessage(std::make_exception_ptr(std::runtime_error("other"))), "other");
}

// The one name of each engine, which the pages and the bubble all show.
TEST_F(TranslateExecutorTest, EngineLabels) {
    struct Case {
        TranslationEngine engine;
        std::string model;
        bool freeAPI;
        std::string chinese;
        std::string english;
    };
    // The model matters for the OpenAI-compatible engine alone: "qwen" is ignored in the first row
    // and trimmed out of " qwen " in the third, while a blank model gives the general name. Both
    // DeepL plans read the same.
    const Case cases[] = {
        {TranslationEngine::apertium, "qwen", true, "Apertium（本机）", "Apertium (on-device)"},
        {TranslationEngine::openAICompatible, " \n", true, "OpenAI 兼容", "OpenAI-compatible"},
        {TranslationEngine::openAICompatible, " qwen ", true, "qwen", "qwen"},
        {TranslationEngine::deepL, "", true, "DeepL", "DeepL"},
        {TranslationEngine::deepL, "", false, "DeepL", "DeepL"},
    };
    for (const Case& c : cases) {
        TranslateConfig config;
        config.engine = c.engine;
        config.openAIModel = c.model;
        config.deepLUseFreeAPI = c.freeAPI;
        EXPECT_EQ(TranslateExecutor::engineDisplayName(config, true), c.chinese);
        EXPECT_EQ(TranslateExecutor::engineDisplayName(config, false), c.english);
    }
    TranslateConfig drafted;
    drafted.engine = TranslationEngine::openAICompatible;
    drafted.openAIModel = "stored";
    EXPECT_EQ(TranslateExecutor::engineDisplayName(drafted, false, " typed "), "typed");
}

// The partial texts name no engine: whoever shows them names it as every page does.
TEST_F(TranslateExecutorTest, StreamingForwardsPartialsOnTheMainThread) {
    config.translate.engine = TranslationEngine::openAICompatible;
    // With no model set, the partials still carry an empty label, although the final output has
    // the engine's own name, "model-from-engine".
    config.translate.openAIModel = "";
    openAI->partials = {"Hel", "Hello"};
    std::vector<std::pair<std::string, std::string>> partials;
    std::optional<TranslationResult> out;
    executor->translateStreaming(
        "Bonjour", config.translate, std::nullopt,
        [&partials](const std::string& text, const std::string& label) {
            partials.emplace_back(text, label);
        },
        [&out](TranslationResult result) { out = std::move(result); });
    engineQueue.runAll();
    EXPECT_TRUE(partials.empty());
    scheduler.runPosted();
    EXPECT_EQ(partials, (std::vector<std::pair<std::string, std::string>>{{"Hel", ""}, {"Hello", ""}}));
    ASSERT_TRUE(out && out->output);
    EXPECT_EQ(out->output->engineDisplayName, "model-from-engine");
    EXPECT_EQ(openAI->streamed.size(), 1u);
    EXPECT_TRUE(openAI->requests.empty());

    // A cached answer comes once, whole, before the result.
    partials.clear();
    std::vector<std::string> order;
    // Neither queue is run after this call, so both callbacks are made before translateStreaming
    // returns. The text is "Bonjour" again once trimmed, which finds the output stored by the
    // first half.
    executor->translateStreaming(
        " Bonjour ", config.translate, std::nullopt,
        [&](const std::string& text, const std::string& label) {
            partials.emplace_back(text, label);
            order.push_back("partial");
        },
        [&](TranslationResult result) {
            out = std::move(result);
            order.push_back("done");
        });
    EXPECT_EQ(partials, (std::vector<std::pair<std::string, std::string>>{{"<Bonjour>", ""}}));
    EXPECT_EQ(order, (std::vector<std::string>{"partial", "done"}));
    EXPECT_TRUE(out->output->cacheHit);
}

// The request ends up in requests and not in streamed: DeepL is asked for a whole answer even when
// the caller wants to stream, and the partial callback stays unused.
TEST_F(TranslateExecutorTest, StreamingWithDeepLGivesNoPartials) {
    int partials = 0;
    std::optional<TranslationResult> out;
    executor->translateStreaming(
        "Bonjour", config.translate, std::nullopt,
        [&partials](const std::string&, const std::string&) { ++partials; },
        [&out](TranslationResult result) { out = std::move(result); });
    settle();
    EXPECT_EQ(partials, 0);
    ASSERT_TRUE(out && out->output);
    EXPECT_EQ(deepL->requests.size(), 1u);
}

TEST_F(TranslateExecutorTest, CancellationReachesTheEngineAndReadsAsCancelled) {
    // The fake does not look at the token, so the exception an engine gives on cancellation is
    // planned by hand. It has to reach the caller as an error with the cancellation text.
    deepL->error = std::make_exception_ptr(RequestCancelled());
    CancellationToken token;
    token.cancel();
    std::optional<TranslationResult> out;
    executor->translateText(
        "Bonjour", config.translate, std::nullopt,
        [&out](TranslationResult result) { out = std::move(result); }, token);
    settle();
    ASSERT_TRUE(out);
    EXPECT_EQ(TranslateExecutor::errorMessage(out->error), "翻译已取消。");
}

TEST_F(TranslateExecutorTest, ResultsAfterTheExecutorIsGoneAreDropped) {
    bool called = false;
    executor->translateText("Bonjour", config.translate, std::nullopt,
                            [&called](TranslationResult) { called = true; });
    // The job is still queued when the executor goes away. Running the queues afterwards must
    // neither touch the destroyed object nor call back, since the caller may be gone too.
    executor.reset();
    settle();
    EXPECT_FALSE(called);
}

// Two ways to the clipboard: Shift overrides the bubble that is on, and with the bubble off a
// plain run copies as well. The second run has haptic feedback off, so the count stays at 1.
TEST_F(TranslateExecutorTest, ShiftCopiesEvenWithTheBubbleOn) {
    config.translate.showInlineBubble = true;
    EXPECT_EQ(run(" Bonjour ", ActionModifierState::shift),
              ActionExecutionResult::success("已复制译文", true));
    ASSERT_EQ(pasteboard.items.size(), 1u);
    EXPECT_EQ(pasteboard.items[0], (ClipboardItem{{"text/plain;charset=utf-8", "<Bonjour>"}}));
    EXPECT_EQ(haptic.count, 1);
    config.hapticFeedbackEnabled = false;
    config.translate.showInlineBubble = false;
    EXPECT_EQ(run("Salut"), ActionExecutionResult::success("已复制译文", true));
    EXPECT_EQ(haptic.count, 1);
}

// Two different steps fail here. First the engine does, and its message is reported; then the
// translation succeeds but the write does not, and the clipboard's message takes over. Neither run
// gives haptic feedback.
TEST_F(TranslateExecutorTest, CopyFailuresReportTheError) {
    config.translate.showInlineBubble = false;
    deepL->error = std::make_exception_ptr(TranslationError::invalidResponse());
    EXPECT_EQ(run("Bonjour"), ActionExecutionResult::failure("翻译服务返回异常。"));
    deepL->error = nullptr;
    pasteboard.writeFails = true;
    EXPECT_EQ(run("Bonjour"), ActionExecutionResult::failure("无法写入剪贴板"));
    EXPECT_EQ(haptic.count, 0);
}

// The payload " ja " is trimmed and replaces the configured target for this run. The text is
// editable and translated, so the bubble offers to replace it.
TEST_F(TranslateExecutorTest, BubbleShowsTheTranslation) {
    const auto result = run(" Bonjour ", {}, std::string(" ja "), true);
    ASSERT_TRUE(result.asShowBubble());
    BubbleContent expected;
    expected.kind = BubbleContentKind::translation;
    expected.title = "即时翻译";
    expected.subtitle = "Français → 日本語";
    // Taken from the settings through the engine's display name, not from the output, whose label
    // in this fixture is "DeepL Free".
    expected.engineTag = "DeepL";
    expected.sourceText = "Bonjour";
    expected.bodyText = "<Bonjour>";
    expected.sourceLanguageCode = "fr";
    expected.targetLanguageCode = "ja";
    expected.canReplaceOriginal = true;
    EXPECT_EQ(result.asShowBubble()->content, expected);
    EXPECT_EQ(deepL->requests.back().targetLanguageCode, "ja");
    EXPECT_EQ(haptic.count, 1);
}

// The languages are known without an answer: "fr" comes from detection and "zh-Hans" from the
// settings, so the subtitle stays complete. The selection is editable, but with no translation
// there is nothing to replace it with.
TEST_F(TranslateExecutorTest, BubbleShowsTheFailure) {
    deepL->error = std::make_exception_ptr(TranslationError::missingAPIKey("DeepL"));
    const auto result = run("Bonjour", {}, std::nullopt, true);
    ASSERT_TRUE(result.asShowBubble());
    const BubbleContent& content = result.asShowBubble()->content;
    EXPECT_EQ(content.kind, BubbleContentKind::translation);
    EXPECT_EQ(content.subtitle, "Français → 简体中文");
    EXPECT_EQ(content.engineTag, "DeepL");
    EXPECT_EQ(content.sourceText, "Bonjour");
    EXPECT_EQ(content.bodyText, "");
    EXPECT_EQ(content.sourceLanguageCode, std::optional<std::string>("fr"));
    EXPECT_EQ(content.targetLanguageCode, std::optional<std::string>("zh-Hans"));
    EXPECT_FALSE(content.canReplaceOriginal);
    EXPECT_EQ(content.errorMessage,
              std::optional<std::string>(TranslationError::missingAPIKey("DeepL").what()));
    EXPECT_EQ(haptic.count, 0);
}

TEST_F(TranslateExecutorTest, WithoutApertiumTheOnDeviceEngineSaysWhatToInstall) {
    executor = makeExecutor(withoutApertium());
    config.translate.engine = TranslationEngine::apertium;
    const auto bubble = run("Bonjour");
    ASSERT_TRUE(bubble.asShowBubble());
    const std::string reason = withoutApertium()->unavailableReason()->chinese;
    EXPECT_EQ(bubble.asShowBubble()->content.errorMessage, std::optional<std::string>(reason));
    EXPECT_EQ(bubble.asShowBubble()->content.engineTag, "Apertium（本机）");
    EXPECT_TRUE(bubble.asShowBubble()->content.errorOpensTranslateSettings);
    // With Shift there is no bubble to carry the message, so the same reason comes back as a
    // failure and the clipboard stays empty. No cloud engine steps in.
    EXPECT_EQ(run("Bonjour", ActionModifierState::shift), ActionExecutionResult::failure(reason));
    EXPECT_TRUE(pasteboard.items.empty());
    EXPECT_EQ(engineCalls(), 0);
}

// The default target has no Apertium pair: the bubble says so and offers the translate page.
TEST_F(TranslateExecutorTest, AMissingPairEndsInItsMessageAndTheTranslatePage) {
    framework->hostsWindows = false;
    // Marks one pair as missing. The recognizer must say "en" for the request to meet it; the
    // later run with the payload "es" asks for another pair and gets its translation.
    framework->statuses[{"en", "zh-Hans"}] = OnDeviceTranslation::Availability::unsupported;
    recognizer->answer = "en";
    config.translate.engine = TranslationEngine::apertium;
    config.language = "en";
    const auto missing = run("Good morning, everyone.");
    ASSERT_TRUE(missing.asShowBubble());
    const BubbleContent& content = missing.asShowBubble()->content;
    EXPECT_EQ(
        content.errorMessage,
        std::optional<std::string>("Apertium (on-device) has no English → Simplified Chinese language pair. "
                                   "Choose another target language or engine on the Translate page."));
    EXPECT_TRUE(content.errorOpensTranslateSettings);
    EXPECT_TRUE(framework->hosts.empty()) << "nothing waits for a host window";

    const auto translated = run("Good morning, everyone.", {}, "es");
    ASSERT_TRUE(translated.asShowBubble());
    EXPECT_EQ(translated.asShowBubble()->content.bodyText, "T(Good morning, everyone.)");
    EXPECT_EQ(translated.asShowBubble()->content.engineTag, "Apertium (on-device)");
    EXPECT_FALSE(translated.asShowBubble()->content.errorOpensTranslateSettings);

    // A failure a retry may mend keeps the retry.
    config.translate.engine = TranslationEngine::deepL;
    deepL->error = std::make_exception_ptr(TranslationError::networkError());
    const auto network = run("Bonjour");
    ASSERT_TRUE(network.asShowBubble());
    EXPECT_FALSE(network.asShowBubble()->content.errorOpensTranslateSettings);
}

// An English interface reads the failure in English: the engine's own text and the fixed ones.
TEST_F(TranslateExecutorTest, TheBubbleShowsTheFailureInTheInterfaceLanguage) {
    config.language = "en";
    executor = makeExecutor(withoutApertium());
    config.translate.engine = TranslationEngine::apertium;
    const auto bubble = run("Bonjour");
    ASSERT_TRUE(bubble.asShowBubble());
    EXPECT_EQ(bubble.asShowBubble()->content.errorMessage,
              std::optional<std::string>(withoutApertium()->unavailableReason()->english));

    config.translate.engine = TranslationEngine::deepL;
    deepL->error = std::make_exception_ptr(TranslationError::networkError());
    const auto failed = run("Bonjour");
    ASSERT_TRUE(failed.asShowBubble());
    EXPECT_EQ(failed.asShowBubble()->content.errorMessage,
              std::optional<std::string>("The translation request failed. Check your network connection."));

    EXPECT_EQ(TranslateExecutor::errorMessage(std::make_exception_ptr(RequestCancelled()), false),
              "Translation cancelled.");
    EXPECT_EQ(TranslateExecutor::errorMessage(std::make_exception_ptr(std::runtime_error("other")), false),
              "other");
    EXPECT_EQ(TranslateExecutor::errorMessage(nullptr, false), "Translation failed.");
}

TEST_F(TranslateExecutorTest, ApertiumEngineResultsAreCachedUnderTheLocalKey) {
    config.translate.engine = TranslationEngine::apertium;
    const auto first = translate("Bonjour");
    ASSERT_TRUE(first.output);
    // translateText gets the translate settings but not the interface language, so the output
    // carries the English name even where the bubble would show the Chinese one.
    EXPECT_EQ(first.output->engineDisplayName, "Apertium (on-device)");
    EXPECT_TRUE(translate("Bonjour").output->cacheHit);
    EXPECT_EQ(framework->directSessions.size(), 1u);
    EXPECT_EQ(engineQueue.pendingCount(), 0u);
    // A miss streams nothing: the on-device engine answers whole.
    int partials = 0;
    std::optional<TranslationResult> out;
    // Needs no settle(): the on-device path does not wait for the engine queue, and with this fake
    // the answer arrives before the call returns.
    executor->translateStreaming(
        "Salut", config.translate, std::nullopt,
        [&partials](const std::string&, const std::string&) { ++partials; },
        [&out](TranslationResult result) { out = std::move(result); });
    ASSERT_TRUE(out && out->output);
    EXPECT_EQ(out->output->translatedText, "T(Salut)");
    EXPECT_EQ(partials, 0);
}

// Letter case and outer blanks do not make a new URL, so at 14999 ms the second call is dropped;
// one millisecond later the 15 seconds are full and it is sent in its new spelling. The emptied
// URL falls back to the default address, which has had no warm-up yet and goes out at once.
TEST_F(TranslateExecutorTest, WarmupsAreRateLimitedPerBaseURL) {
    config.translate.engine = TranslationEngine::openAICompatible;
    config.translate.openAIBaseURL = " https://api.example.com/v1 ";
    executor->warmupConnection(config.translate);
    config.translate.openAIBaseURL = "HTTPS://API.EXAMPLE.COM/v1";
    scheduler.advance(14999ms);
    executor->warmupConnection(config.translate);
    warmupQueue.runAll();
    EXPECT_EQ(openAI->warmups, (std::vector<std::string>{"https://api.example.com/v1"}));
    scheduler.advance(1ms);
    executor->warmupConnection(config.translate);
    config.translate.openAIBaseURL = "";
    executor->warmupConnection(config.translate);
    warmupQueue.runAll();
    EXPECT_EQ(openAI->warmups,
              (std::vector<std::string>{"https://api.example.com/v1", "HTTPS://API.EXAMPLE.COM/v1",
                                        "https://api.openai.com/v1"}));
    // These two engines get no warm-up: no job is left on either queue.
    for (const TranslationEngine engine : {TranslationEngine::apertium, TranslationEngine::deepL}) {
        config.translate.engine = engine;
        executor->warmupConnection(config.translate);
    }
    EXPECT_EQ(warmupQueue.pendingCount(), 0u);
    EXPECT_TRUE(engineQueue.pendingCount() == 0);
}

// Swaps the hand-run engine queue for a real thread. The callbacks check that they run on the
// test's thread, and seen and out need no lock for that reason.
TEST_F(TranslateExecutorTest, EngineOnItsOwnThreadAnswersThroughTheMainThread) {
    ThreadSerialQueue engineThread("test.translate.engine");
    executor = std::make_unique<TranslateExecutor>(
        TranslateExecutor::Engines{nullptr, openAI, deepL}, cache, detector,
        TranslateExecutor::Ports{scheduler, engineThread, warmupQueue, pasteboard, haptic});
    config.translate.engine = TranslationEngine::openAICompatible;
    openAI->partials = {"a", "ab"};
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> seen;
    std::optional<TranslationResult> out;
    executor->translateStreaming(
        "Bonjour", config.translate, std::nullopt,
        [&](const std::string& text, const std::string&) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            seen.push_back(text);
        },
        [&](TranslationResult result) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            out = std::move(result);
        });
    engineThread.sync([] {});  // the engine call has finished and posted its answers
    EXPECT_FALSE(out);
    scheduler.runPosted();
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab"}));
    ASSERT_TRUE(out && out->output);
    EXPECT_EQ(cache->count(), 1u);
}

}  // namespace
}  // namespace glimmet
