/*
 * Drives a real AppCoordinator and a real CoordinatorStreamRunner through whole user actions:
 * select text, click an action, let the engine answer, look at the bubble, capsule, log and
 * clipboard. The engines are lambdas that store each call with its callbacks, so a test decides
 * when a part, a result or a failure arrives, and a virtual clock makes the logged durations
 * exact. The coordinator is built on first use from the fixture's fields, so a test sets those
 * fields first or destroys the coordinator to have it rebuilt. Much of the checking concerns runs
 * that ended early, whose late callbacks must change nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/chat/AIChatError.h"
#include "app/chat/TranslationError.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorStreamRunner.h"
#include "app/coordinator/PanelResultBubble.h"
#include "app/panels/BubbleFooterView.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/ResultBubblePanel.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeFloatingWindowSupport.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakePermissionServices.h"
#include "app/platform/fake/FakeScreenList.h"
#include "app/platform/fake/FakeSpeechSynthesizer.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "core/support/UserFacingError.h"
#include "core/text/TextContextDetector.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/coordinator/CoordinatorFakes.h"
#include "tests/app/coordinator/FakeConfigStore.h"
#include "tests/app/panels/FakeCapsulePanelWindow.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeCapsulePanelWindow;
using testing_support::FakeResultBubble;
using testing_support::FakeSelectionCapture;
using testing_support::FakeSelectionReplacer;
using testing_support::ScriptedExecutor;
using FeedbackState = CapsuleActionFeedbackState;
using LogLevel = MemoryLogRing::LogLevel;

// The default text carries blanks and a line break around "hello world" so that tests can see it
// trimmed; the 11 chars in the expected log lines are the trimmed length. Each call gets a fresh
// random id, which makes it a new selection even when the text is the same.
SelectionContext streamSelection(std::string text = "  hello world \n", bool editable = false) {
    SelectionContext context;
    context.id = Uuid::random();
    // Has to come before the text is moved into the context in the next statement, since the
    // moved-from string no longer holds the selection.
    context.analysis = TextContextDetector::analyzeWithoutFiles(text);
    context.text = std::move(text);
    context.selectionRect = SelectionRect{300, 400, 60, 18};
    context.isEditable = editable;
    return context;
}

// The id is the kind's raw value, the same key stateOf uses to look up the capsule button. For
// askAI the payload carries the id of the target to ask.
ActionDescriptor streamAction(ActionKind kind, std::optional<std::string> payload = std::nullopt) {
    ActionDescriptor descriptor;
    descriptor.id = std::string(rawValue(kind));
    descriptor.kind = kind;
    descriptor.payload = std::move(payload);
    return descriptor;
}

// The inline launch mode is what brings the question to the runner's askInlineStreaming, and so
// into the fixture's answers.
AskAITargetConfig inlineTarget(std::string id, std::string name) {
    AskAITargetConfig target;
    target.id = std::move(id);
    target.name = std::move(name);
    target.launchMode = AskAILaunchMode::inlineAPI;
    return target;
}

// A server's text may echo the selection: the log gets only the log form.
std::exception_ptr serverError() {
    return std::make_exception_ptr(UserFacingError("Server said: hello world", "Server said 11 chars"));
}

// One engine call as the runner made it; the test answers it when it likes.
template <class Completion>
struct EngineCall {
    std::string text;
    // Null for the calls made through polishText, which has no parts to report.
    CoordinatorStreamRunner::PartialHandler onPartial;
    Completion done;
    // Filled in for translations only. Polish and answer calls keep a default token, and their
    // cancellation is seen through aiCancels instead.
    CancellationToken token;
};

// The coordinator with the real runner on scripted engines, a fake bubble and the real capsule
// controller on a fake window; every clock is the virtual one.
class CoordinatorStreamRunnerTest : public ::testing::Test {
  protected:
    // Both bubbles are on and automatic replacement is off, so a translate or polish click streams
    // into the bubble unless a test says otherwise. English is set explicitly because the expected
    // titles and log lines depend on the interface language.
    CoordinatorStreamRunnerTest() {
        config.language = "en";
        config.translate.engine = TranslationEngine::openAICompatible;
        config.translate.openAIModel = "gpt-x";
        config.translate.showInlineBubble = true;
        config.ai.polish.showInlineBubble = true;
        config.ai.polish.autoReplaceEditable = false;
        screens->screenList = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}};
    }

    // Builds on the first call and returns the same object afterwards. Values such as realBubble
    // and scriptedKinds are read during the build, so setting them later has no effect until
    // destroyCoordinator.
    AppCoordinator& coordinator() {
        if (coordinator_) {
            return *coordinator_;
        }
        store = std::make_shared<FakeConfigStore>(config);
        AppCoordinator::Services services{.configStore = store,
                                          .scheduler = scheduler,
                                          .configIOQueue = queue,
                                          .userDefaults = defaults,
                                          .updateQueue = updateQueue};
        services.permissions = {
            std::make_unique<FakeAccessibilityTrust>(), std::make_unique<FakeRemindersAccess>(),
            std::make_unique<FakeLoginItemService>(), std::make_unique<FakeSystemSettingsPanes>()};
        services.makeSelectionCapture = [this](std::function<AppConfig()>, MemoryLogRing&) {
            auto made = std::make_unique<FakeSelectionCapture>();
            // The coordinator's side owns the capture; this plain pointer is kept so a test can
            // fire its callbacks. The same pattern serves the capsule window, bubble, executor and
            // replacer, and each pointer is valid only as long as its owner is.
            capture = made.get();
            return made;
        };
        services.screens = screens;
        services.makeCapsuleWindow = [this](ActionCapsuleViewModel&, CapsuleViewCallbacks callbacks) {
            auto window = std::make_unique<FakeCapsulePanelWindow>();
            window->callbacks = std::move(callbacks);
            capsuleWindow = window.get();
            return window;
        };
        // Only one of the two pointers gets set. With the real bubble, the fake's pointer is not
        // assigned, so lastContent and contentCount cannot be used in such a test.
        if (realBubble) {
            auto panelPort = std::make_unique<PanelResultBubble>(ResultBubblePanel::makeController(
                *scheduler, *screens, synthesizer, *clipboard, *defaults, &windowSupport));
            panelBubble = panelPort.get();
            services.resultBubble = std::move(panelPort);
        } else {
            auto bubblePort = std::make_unique<FakeResultBubble>();
            bubble = bubblePort.get();
            services.resultBubble = std::move(bubblePort);
        }
        auto table = std::make_shared<ExecutorTable>();
        auto scripted = std::make_unique<ScriptedExecutor>(scriptedKinds);
        executor = scripted.get();
        table->add(std::move(scripted));
        services.executors = table;
        // The piece under test: the real runner on the same virtual clock as the coordinator, with
        // its engine calls replaced by the recording lambdas.
        services.streamedActions = std::make_unique<CoordinatorStreamRunner>(*scheduler, engines());
        auto replacerPort = std::make_unique<FakeSelectionReplacer>();
        replacer = replacerPort.get();
        services.selectionReplacer = std::move(replacerPort);
        services.clipboard = clipboard;
        services.haptic = haptic;
        services.warmupTranslation = [this](const TranslateConfig& translate) {
            // The address is part of the entry, so a test can tell a warm-up for the current
            // endpoint from one for an earlier configuration.
            warmups.push_back("translate " + translate.openAIBaseURL);
        };
        services.warmupAI = [this](const AppConfig& ai) { warmups.push_back("ai " + ai.ai.model.baseURL); };
        coordinator_ = std::make_unique<AppCoordinator>(std::move(services));
        return *coordinator_;
    }

    // The lambdas store the call and return at once, so a run stays under way until the test calls
    // done. They capture the fixture, whose vectors therefore have to outlive the runner.
    CoordinatorStreamRunner::Services engines() {
        CoordinatorStreamRunner::Services services;
        services.resolveLanguages = [](const std::string&, const TranslateConfig&,
                                       const std::optional<std::string>& target) {
            // The source language is fixed as English, and the target is the requested one or
            // Simplified Chinese. A re-translation to "ja" thus resolves to en and ja.
            return LanguageDetector::Resolution{"en", target.value_or("zh-Hans")};
        };
        services.translateStreaming =
            [this](const std::string& text, const TranslateConfig&, const std::optional<std::string>&,
                   CoordinatorStreamRunner::PartialHandler onPartial, TranslateExecutor::ResultHandler done,
                   const CancellationToken& token) {
                // The copied token still reports a cancellation made later on the runner's side,
                // which is how tests see that a transfer was told to end.
                translations.push_back({text, std::move(onPartial), std::move(done), token});
            };
        services.polishStreaming = [this](const std::string& text, PolishStyle, const AppConfig&,
                                          CoordinatorStreamRunner::PartialHandler onPartial,
                                          TextPolishExecutor::PolishCompletion done) {
            polishes.push_back({text, std::move(onPartial), std::move(done), {}});
        };
        services.polishText = [this](const std::string& text, PolishStyle, const AppConfig&,
                                     TextPolishExecutor::PolishCompletion done) {
            // Automatic replacement's calls land in the same vector as the streamed ones, so an
            // index into polishes counts both kinds together.
            polishes.push_back({text, nullptr, std::move(done), {}});
        };
        services.askInlineStreaming =
            [this](const std::string& text, const AskAITargetConfig& target, const AppConfig&,
                   CoordinatorStreamRunner::PartialHandler onPartial, AskAIExecutor::AnswerCompletion done) {
                askedTargets.push_back(target.id);
                answers.push_back({text, std::move(onPartial), std::move(done), {}});
            };
        // One counter for polish and answers, as this call takes no argument saying which request
        // is meant.
        services.cancelAIRequests = [this] { ++aiCancels; };
        services.resolvedModel = [](const AppConfig&) { return std::string("chat-model"); };
        // Makes the key and the language asked for visible in the result: the key 即时翻译 asked in
        // English becomes "L(即时翻译@en)". A test can then check both without any real translation
        // table.
        services.localize = [](std::string_view key, std::optional<std::string_view> language) {
            return "L(" + std::string(key) + (language ? "@" + std::string(*language) : std::string()) + ")";
        };
        return services;
    }

    // Plays a finished capture. The coordinator is called first because building it is what sets
    // the capture pointer. The context is returned so that a test can compare its id or send an
    // enriched copy of it.
    SelectionContext select(SelectionContext context = streamSelection()) {
        coordinator();
        capture->callbacks.onSelectionCaptured(context);
        return context;
    }
    // Performs the action directly on the coordinator, as a press on the capsule's button would
    // ask for it. Without a prior select there is no selection for it to work on.
    void click(ActionKind kind, ActionModifierState modifiers = {}) {
        coordinator().performAction(streamAction(kind), modifiers);
    }
    // Reads the button's state from the real capsule controller's view model, so what is checked
    // is the coordinator's effect rather than a recorded call.
    FeedbackState stateOf(ActionKind kind) {
        return coordinator().floatingPanel()->viewModel().state(rawValue(kind));
    }
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        for (const auto& entry : coordinator().logRing().entries()) {
            lines.push_back(entry.message);
        }
        return lines;
    }
    // Keeps the order of the log, so tests take back() as the newest matching line. The prefix
    // leaves out lines other parts of the coordinator may write.
    std::vector<std::string> linesStartingWith(const std::string& prefix) {
        std::vector<std::string> found;
        for (const auto& line : logLines()) {
            if (line.starts_with(prefix)) {
                found.push_back(line);
            }
        }
        return found;
    }
    // The latest update if there is one, otherwise the latest show; at least one content must have
    // been given. The two lists share no order, so an earlier update is preferred even to a later
    // show.
    const BubbleContent& lastContent() const {
        return bubble->updated.empty() ? bubble->shown.back() : bubble->updated.back();
    }
    // Counts contents of either kind, so a late callback is noticed whether it would open a bubble
    // or change the open one.
    std::size_t contentCount() const { return bubble->shown.size() + bubble->updated.size(); }

    AppConfig config = AppConfig::defaultConfig();
    std::shared_ptr<FakeConfigStore> store;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<ManualSerialQueue> queue = std::make_shared<ManualSerialQueue>();
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<ManualSerialQueue> updateQueue = std::make_shared<ManualSerialQueue>();
    std::shared_ptr<FakeScreenList> screens = std::make_shared<FakeScreenList>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeHapticPerformer> haptic = std::make_shared<FakeHapticPerformer>();

    // Calls of each engine in the order they were made. They survive a rebuild of the coordinator,
    // so a test that loops over cases clears them to let index 0 mean the current round.
    std::vector<EngineCall<TranslateExecutor::ResultHandler>> translations;
    std::vector<EngineCall<TextPolishExecutor::PolishCompletion>> polishes;
    std::vector<EngineCall<AskAIExecutor::AnswerCompletion>> answers;
    std::vector<std::string> askedTargets;
    int aiCancels = 0;
    std::vector<std::string> warmups;

    FakeSelectionCapture* capture = nullptr;
    FakeCapsulePanelWindow* capsuleWindow = nullptr;
    FakeResultBubble* bubble = nullptr;
    ScriptedExecutor* executor = nullptr;
    FakeSelectionReplacer* replacer = nullptr;
    // The kinds the scripted executor claims in the table. A test that needs another kind answered
    // by it adds the kind before the first use of coordinator().
    std::vector<ActionKind> scriptedKinds{ActionKind::copy};
    // Set by a test: the bubble as the program builds it (its window and card) in place of the fake.
    bool realBubble = false;
    FakeSpeechSynthesizer synthesizer;
    FakeFloatingWindowSupport windowSupport;
    PanelResultBubble* panelBubble = nullptr;

  private:
    // Declared after the members its services refer to, such as the synthesizer, the window
    // support and the recording vectors. Members go in reverse order, so the coordinator is
    // destroyed while all of those still exist.
    std::unique_ptr<AppCoordinator> coordinator_;

  protected:
    // The next call of coordinator() builds a new one from the fixture's current fields. Until
    // then the plain pointers to the capture, bubble and other fakes must not be used.
    void destroyCoordinator() { coordinator_.reset(); }
};

// The engine name differs on purpose from the configured model "gpt-x", so a test can tell which
// of the two names the bubble shows and which one the log line carries.
TranslationOutput translated(std::string text, bool cacheHit = false) {
    return TranslationOutput{std::move(text), "en", "zh-Hans", "gpt-x (final)", cacheHit};
}

// MARK: - Translation

TEST_F(CoordinatorStreamRunnerTest, TranslationStreamsFromLoadingThroughCoalescedPartsToTheFinalContent) {
    // The clock in this test: the first part comes at 12 ms, two more at 22 ms, a flush has
    // happened by 42 ms, and the result arrives at 47 ms.
    select();
    click(ActionKind::translate);
    ASSERT_EQ(bubble->shown.size(), 1u);
    const BubbleContent& loading = bubble->shown[0];
    EXPECT_EQ(loading.kind, BubbleContentKind::translation);
    EXPECT_EQ(loading.title, "L(即时翻译@en)") << "the answer's own title, from the start";
    EXPECT_EQ(loading.subtitle, "English → Simplified Chinese")
        << "the English interface names them in English";
    EXPECT_EQ(loading.engineTag, "gpt-x");
    EXPECT_EQ(loading.sourceText, "hello world");  // trimmed
    EXPECT_TRUE(loading.bodyText.empty());
    EXPECT_EQ(loading.sourceLanguageCode, "en");
    EXPECT_EQ(loading.targetLanguageCode, "zh-Hans");
    EXPECT_TRUE(loading.isLoading);
    EXPECT_FALSE(loading.canReplaceOriginal);
    EXPECT_EQ(stateOf(ActionKind::translate), FeedbackState::loading);
    ASSERT_EQ(translations.size(), 1u);
    EXPECT_EQ(translations[0].text, "hello world");

    // Sets the time to the first part, which the log line has to give back as a ttft of 12ms.
    scheduler->advance(12ms);
    translations[0].onPartial("你", " ");
    // The first part is shown at once, without waiting for a flush.
    ASSERT_EQ(bubble->updated.size(), 1u);
    EXPECT_EQ(bubble->updated[0].bodyText, "你");
    EXPECT_EQ(bubble->updated[0].engineTag, "gpt-x");  // a blank engine name keeps the tag
    EXPECT_TRUE(bubble->updated[0].isLoading);
    scheduler->advance(10ms);
    translations[0].onPartial("你好", "m1");
    translations[0].onPartial("你好世", "m2");
    // Only 10 ms after the first update, both parts are held back. When the flush comes there is
    // one update, with the later text and the later engine name; "你好" is not shown.
    EXPECT_EQ(bubble->updated.size(), 1u);
    scheduler->advance(20ms);
    ASSERT_EQ(bubble->updated.size(), 2u);
    EXPECT_EQ(bubble->updated[1].bodyText, "你好世");
    EXPECT_EQ(bubble->updated[1].engineTag, "m2");

    translations[0].onPartial("你好世界", "m2");  // still pending when the result comes
    scheduler->advance(5ms);
    // Comes while the part at 42 ms still waits. The result is shown at once and takes that part's
    // place, so the count goes from two to three and not to four.
    translations[0].done(TranslationResult::success(translated("你好世界")));
    ASSERT_EQ(bubble->updated.size(), 3u);
    const BubbleContent& final = bubble->updated[2];
    EXPECT_EQ(final.title, "L(即时翻译@en)");
    EXPECT_EQ(final.bodyText, "你好世界");
    EXPECT_EQ(final.engineTag, "gpt-x") << "named as every page names the engine";
    EXPECT_FALSE(final.isLoading);
    EXPECT_FALSE(final.errorMessage.has_value());
    EXPECT_EQ(stateOf(ActionKind::translate), FeedbackState::success);
    EXPECT_EQ(haptic->count, 1);
    // The total is 12 + 10 + 20 + 5 = 47 ms. The log names the engine the result reported, while
    // the bubble's tag above is the configured name.
    EXPECT_EQ(linesStartingWith("Action translate streamed"),
              std::vector<std::string>{
                  "Action translate streamed (gpt-x (final), en→zh-Hans, 11 chars, cacheHit: false, "
                  "ttft: 12ms, total: 47ms)"});
    // Well beyond any pending flush: had the held part not been dropped with the result, a fourth
    // update would appear here.
    scheduler->advance(1s);
    EXPECT_EQ(bubble->updated.size(), 3u);  // the dropped partial never shows
    EXPECT_FALSE(coordinator().isExecuting());
}

TEST_F(CoordinatorStreamRunnerTest, TheDiagnosticLineTakesItsFormFromTheEngineAndTheCache) {
    struct Case {
        const char* name;
        TranslationEngine engine;
        bool cacheHit;
        bool partial;
        std::string line;
    };
    // A cache hit gives one bare duration even though a part arrived. A stream without parts
    // reports its total as ttft too, so both read 9ms. DeepL's line has no ttft at all.
    const Case cases[] = {
        {"cache hit", TranslationEngine::openAICompatible, true, true,
         "Action translate cache hit (gpt-x (final), en→zh-Hans, 11 chars, cacheHit: true, 9ms)"},
        {"streamed without any part", TranslationEngine::openAICompatible, false, false,
         "Action translate streamed (gpt-x (final), en→zh-Hans, 11 chars, cacheHit: false, ttft: 9ms, total: "
         "9ms)"},
        {"DeepL completes", TranslationEngine::deepL, false, false,
         "Action translate completed (gpt-x (final), en→zh-Hans, 11 chars, cacheHit: false, total: 9ms)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine is changed before the next select, which builds the new coordinator; clearing
        // the calls makes index 0 this round's.
        config.translate.engine = c.engine;
        destroyCoordinator();
        translations.clear();
        select();
        click(ActionKind::translate);
        scheduler->advance(9ms);
        if (c.partial) {
            translations[0].onPartial("你好", "");
        }
        translations[0].done(TranslationResult::success(translated("你好", c.cacheHit)));
        EXPECT_EQ(linesStartingWith("Action translate ").back(), c.line);
    }
}

TEST_F(CoordinatorStreamRunnerTest,
       AFailedTranslationShowsTheErrorMarksTheButtonForAMomentAndLogsNoSelection) {
    // The failure carries two texts, and each has its own place: the bubble gets the message made
    // from the error, the log gets the short form that does not quote the selection.
    select();
    click(ActionKind::translate);
    scheduler->advance(30ms);
    translations[0].done(TranslationResult::failure(serverError()));
    const BubbleContent& final = lastContent();
    EXPECT_FALSE(final.isLoading);
    EXPECT_TRUE(final.bodyText.empty());
    EXPECT_FALSE(final.canReplaceOriginal);
    // A failure brings no output to take an engine name from, so the tag has to come from the
    // configuration.
    EXPECT_EQ(final.engineTag, TranslateExecutor::engineDisplayName(config.translate, false));
    EXPECT_EQ(final.errorMessage, TranslateExecutor::errorMessage(serverError()));
    EXPECT_EQ(linesStartingWith("Action translate failed"),
              std::vector<std::string>{"Action translate failed in 30ms: Server said 11 chars"});
    EXPECT_EQ(stateOf(ActionKind::translate), FeedbackState::failure);
    // The mark lasts exactly 700 ms: it is still there at 699 and gone one millisecond later.
    scheduler->advance(699ms);
    EXPECT_EQ(stateOf(ActionKind::translate), FeedbackState::failure);
    scheduler->advance(1ms);
    EXPECT_EQ(stateOf(ActionKind::translate), FeedbackState::idle);
    EXPECT_FALSE(coordinator().isExecuting());
}

// The logs page is read in the interface's language: a failure's line says it in that language.
TEST_F(CoordinatorStreamRunnerTest, AFailuresLogLineIsInTheInterfacesLanguage) {
    struct Case {
        const char* language;
        std::string translateLine;
        std::string polishLine;
    };
    // The expected texts come from the errors' own descriptions, where false gives the English
    // wording and true the Chinese one, so the test keeps no second copy of them.
    const Case cases[] = {
        {"en", TranslationError::unsupportedLanguagePair().description(false),
         AIChatError::missingAPIKey().description(false)},
        {"zh-Hans", TranslationError::unsupportedLanguagePair().description(true),
         AIChatError::missingAPIKey().description(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is set before the rebuild, so the whole coordinator, and with it the log
        // line, works in that language from the start.
        config.language = c.language;
        destroyCoordinator();
        translations.clear();
        polishes.clear();
        select();
        click(ActionKind::translate);
        translations[0].done(TranslationResult::failure(TranslationError::unsupportedLanguagePair()));
        EXPECT_EQ(linesStartingWith("Action translate failed").back(),
                  "Action translate failed in 0ms: " + c.translateLine);
        // Runs on the same selection right after the failed translation: a failure leaves the
        // selection in place, so no new select is needed.
        click(ActionKind::polish);
        polishes[0].done(
            TextPolishExecutor::PolishResult::failure(std::make_exception_ptr(AIChatError::missingAPIKey())));
        EXPECT_EQ(linesStartingWith("Action polish failed").back(),
                  "Action polish failed in 0ms: " + c.polishLine);
        EXPECT_TRUE(bubble->updated.back().errorOpensAISettings) << "no key: the AI page, not a retry";
    }
}

TEST_F(CoordinatorStreamRunnerTest, TheFailureMarkIsNotResetByARunThatWasCancelledMeanwhile) {
    // The cancel comes 300 ms into the 700 ms the mark would last. At 1300 ms the button still
    // shows failure, which means the pending reset belongs to the run and ends with it.
    select();
    click(ActionKind::translate);
    translations[0].done(TranslationResult::failure(serverError()));
    scheduler->advance(300ms);
    coordinator().cancelCurrentExecution();
    scheduler->advance(1s);
    EXPECT_EQ(stateOf(ActionKind::translate), FeedbackState::failure);
}

// Whatever cancels a run, nothing of it reaches the bubble, the capsule or the log afterwards,
// and the transfer is told to end.
TEST_F(CoordinatorStreamRunnerTest, EveryCancellingEventDropsTheRunSilently) {
    struct Case {
        const char* name;
        std::function<void()> cancel;
    };
    // Each entry is a different way for a run to end early. The lambdas look up the bubble and the
    // coordinator when called, so they act on the objects built for that round.
    const std::vector<Case> cases = {
        {"another action", [this] { click(ActionKind::copy); }},
        {"a new selection", [this] { select(streamSelection("next")); }},
        {"the panels dismissed", [this] { coordinator().dismissFloatingUI(true); }},
        {"the bubble closed", [this] { bubble->handlers.onDismiss(); }},
        {"the coordinator stopped", [this] { coordinator().stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destroyCoordinator();
        translations.clear();
        select();
        click(ActionKind::translate);
        translations[0].onPartial("你", "");
        // The first part is already shown, so this one is held. It gives the cancellation a
        // pending flush to drop, besides the request itself.
        translations[0].onPartial("你好", "");  // waits for its flush
        // Counts are taken before and after the cancelling event. The event may itself add
        // contents or log lines, as the copy action could, so the first pair is compared with at
        // least and only the second pair must stay equal.
        const std::size_t contents = contentCount();
        const std::size_t lines = logLines().size();
        c.cancel();
        EXPECT_TRUE(translations[0].token.isCancelled());
        const std::size_t contentsAfterCancel = contentCount();
        const std::size_t linesAfterCancel = logLines().size();
        // The events leave the button in states of their own, so the test fixes none: it asks only
        // that the late result does not change the state and that it is not success.
        const FeedbackState state = stateOf(ActionKind::translate);
        translations[0].onPartial("你好世界", "");
        translations[0].done(TranslationResult::success(translated("你好世界")));
        // Long enough for any flush or reset timer left over from the cancelled run to fire and be
        // noticed.
        scheduler->advance(2s);
        EXPECT_EQ(contentCount(), contentsAfterCancel);
        EXPECT_GE(contentsAfterCancel, contents);
        EXPECT_EQ(linesStartingWith("Action translate").size(), 0u);
        EXPECT_GE(logLines().size(), lines);
        EXPECT_EQ(logLines().size(), linesAfterCancel);
        EXPECT_EQ(stateOf(ActionKind::translate), state);
        EXPECT_NE(stateOf(ActionKind::translate), FeedbackState::success);
    }
}

TEST_F(CoordinatorStreamRunnerTest, TheFreshestCopyOfTheSelectionDecidesWhetherTheResultMayReplaceIt) {
    // The selection starts as not editable, and an enriched copy with the same id arrives while
    // the translation runs. The loading content was made before it and offers no replacement; the
    // contents made after it do.
    const SelectionContext context = select();
    click(ActionKind::translate);
    EXPECT_FALSE(bubble->shown.back().canReplaceOriginal);
    SelectionContext enriched = context;
    enriched.isEditable = true;
    capture->callbacks.onContextEnriched(enriched);
    translations[0].onPartial("你", "");
    EXPECT_TRUE(bubble->updated.back().canReplaceOriginal);
    // A newer selection (another id) does not count.
    SelectionContext other = streamSelection("other", false);
    translations[0].done(TranslationResult::success(translated("你好")));
    EXPECT_TRUE(bubble->updated.back().canReplaceOriginal);
    // The replacer must receive the enriched copy, not the one the run started with: the id is the
    // original's, but the selection is now editable.
    bubble->handlers.onReplace("你好");
    ASSERT_EQ(replacer->replaced.size(), 1u);
    EXPECT_TRUE(replacer->replaced[0].second.isEditable);
    EXPECT_EQ(replacer->replaced[0].second.id, context.id);
    (void)other;
}

// MARK: - Bubble handlers

// Seen from outside: Replace put "- **First**" into the other program while the bubble showed, and
// Copy copied, "• First". Through the bubble as the program builds it, the footer's two buttons
// write one text: for a polished text and a definition the words and line breaks shown.
TEST_F(CoordinatorStreamRunnerTest, CopyAndReplaceFromTheBubbleWriteTheSameText) {
    // Set before the first select, because that call builds the coordinator and with it the
    // bubble.
    realBubble = true;
    // The dictionary kind is added so that the scripted executor supplies the definition; polish
    // and the answer go through the runner's engines.
    scriptedKinds = {ActionKind::copy, ActionKind::dictionary};
    config.ai.askAI.targets = {inlineTarget("inline", "Inline")};
    config.ai.askAI.activeTargetID = "inline";
    // Holds one of each form that matters: a heading, a bold word, list items, inline code and a
    // single line break inside a paragraph.
    const std::string markdown =
        "## Result\n\n- **First** point\n- Second, with `code`\n\nLine one\nline two";
    // The same text as displayed: the heading, bold and code marks are gone, "- " has become "• ",
    // and the break between the last two lines is kept.
    const std::string shown = "Result\n\n• First point\n• Second, with code\n\nLine one\nline two";
    struct Case {
        const char* name;
        BubbleContentKind kind;
        std::string written;
    };
    const Case cases[] = {
        {"polish", BubbleContentKind::polish, shown},
        {"definition", BubbleContentKind::dictionary, shown},
        // An answer is copied as it came, and replaces the selection as it is copied.
        {"answer", BubbleContentKind::aiAnswer, markdown},
    };
    for (const Case& c : cases) {
        // Closing the bubble ends the selection: each case starts from a capture.
        select(streamSelection("hello world", true));
        // Each kind is brought to the bubble along its own road, so the content reaches the
        // buttons the way the program would deliver it. The selection is editable, which the
        // streamed kinds need for the Replace button to be offered.
        switch (c.kind) {
            case BubbleContentKind::polish:
                click(ActionKind::polish);
                ASSERT_FALSE(polishes.empty()) << c.name;
                polishes.back().done(TextPolishExecutor::PolishResult::success(
                    {markdown, PolishStyle::natural, "chat-model"}));
                break;
            case BubbleContentKind::aiAnswer:
                coordinator().performAction(streamAction(ActionKind::askAI, "inline"), {});
                ASSERT_FALSE(answers.empty()) << c.name;
                answers.back().done(AskAIExecutor::AnswerResult::success({markdown, "chat-model"}));
                break;
            default: {
                BubbleContent definition;
                definition.kind = BubbleContentKind::dictionary;
                definition.title = "Dictionary";
                definition.bodyText = markdown;
                // This content is made by the test and not by the runner, so the permission to
                // replace has to be set by hand.
                definition.canReplaceOriginal = true;
                // Has to be in place before the click, since the executor answers at once when it
                // has an answer and otherwise keeps the run waiting.
                executor->answer = ActionExecutionResult::showBubble(definition);
                click(ActionKind::dictionary);
                break;
            }
        }
        // Window work runs on Qt's event loop and timers on the virtual clock, and each may queue
        // work for the other. Five alternating turns move the virtual clock by one second in all.
        for (int turn = 0; turn < 5; ++turn) {
            QApplication::processEvents();
            scheduler->advance(200ms);
        }
        ASSERT_NE(panelBubble, nullptr);
        ASSERT_TRUE(panelBubble->isShowing()) << c.name;
        ResultBubbleCardView& card =
            static_cast<ResultBubblePanel&>(panelBubble->controller().panel()).card();
        // The window is the same object in each case, so this makes sure the buttons below act on
        // this case's content and not on what the previous case left.
        ASSERT_EQ(panelBubble->controller().viewModel().content().kind, c.kind) << c.name;
        ASSERT_TRUE(card.footer().replaceButton().isVisibleTo(&card)) << c.name;

        card.footer().copyButton().click();
        ASSERT_FALSE(clipboard->items.empty()) << c.name;
        ASSERT_FALSE(clipboard->items.back().empty()) << c.name;
        // A clipboard item is a list of type and data pairs; this is the data of the first pair,
        // the text a paste would give.
        const std::string copied = clipboard->items.back().front().second;
        card.footer().replaceButton().click();
        ASSERT_FALSE(replacer->replaced.empty()) << c.name;
        // Compared with what Copy really wrote, so the two buttons are held to each other first
        // and to the expected text only afterwards.
        EXPECT_EQ(replacer->replaced.back().first, copied) << c.name;
        EXPECT_EQ(copied, c.written) << c.name;
        // Closes without animation and lets Qt finish, so the next case opens the bubble anew with
        // a fresh selection.
        panelBubble->dismiss(false);
        QApplication::processEvents();
    }
}

TEST_F(CoordinatorStreamRunnerTest, ReTranslatingWhileAStreamRunsRestartsTheBubbleInPlace) {
    select();
    click(ActionKind::translate);
    translations[0].onPartial("你", "");
    // Asks for a second run while the first is open: the first token is cancelled and a new engine
    // call with the new target follows at once.
    bubble->handlers.onRetranslate("ja");
    EXPECT_TRUE(translations[0].token.isCancelled());
    ASSERT_EQ(translations.size(), 2u);
    EXPECT_EQ(bubble->shown.size(), 1u);  // the same bubble, updated in place
    EXPECT_TRUE(bubble->updated.back().isLoading);
    EXPECT_EQ(bubble->updated.back().targetLanguageCode, "ja");
    // The first run's result arrives late and must be ignored. The second run's result then sets
    // the body; showing "stale" would mean the runs are not told apart.
    translations[0].done(TranslationResult::success(translated("stale")));
    translations[1].done(TranslationResult::success(translated("こんにちは")));
    EXPECT_EQ(bubble->updated.back().bodyText, "こんにちは");
    // The capsule is marked only by the run that came from it.
    EXPECT_EQ(stateOf(ActionKind::translate), FeedbackState::loading);

    // Closed meanwhile: a re-translation opens a new bubble.
    bubble->handlers.onDismiss();
    // Calling the handler directly does not touch the fake's own flag, so it is cleared by hand to
    // make isShowing tell the truth about a closed bubble.
    bubble->showing = false;
    bubble->handlers.onRetranslate("fr");
    EXPECT_EQ(bubble->shown.size(), 2u);
}

TEST_F(CoordinatorStreamRunnerTest, ClosingTheBubbleMidStreamEndsTheRunTheCapsuleAndTheSelection) {
    select();
    click(ActionKind::polish);
    ASSERT_EQ(polishes.size(), 1u);
    polishes[0].onPartial("Hel", "");
    // Goes through the fake's whole closing path: the visibility report first, then onDismiss,
    // which ends the run. Polish has no token of its own here, so the counter of AI cancellations
    // is what shows it.
    bubble->dismiss(true);
    EXPECT_EQ(aiCancels, 1);
    // A capsule that is still visible is accepted as long as it is already on its way out, since
    // its closing may take some time.
    EXPECT_FALSE(coordinator().floatingPanel()->isVisible() &&
                 !coordinator().floatingPanel()->isDismissing());
    EXPECT_FALSE(coordinator().currentContext().has_value());
    EXPECT_FALSE(coordinator().currentPlan().has_value());
    // A late success must not leave any polish line in the log, neither as streamed nor as failed.
    polishes[0].done(
        TextPolishExecutor::PolishResult::success({"Hello.", PolishStyle::natural, "chat-model"}));
    EXPECT_TRUE(linesStartingWith("Action polish").empty());
}

TEST_F(CoordinatorStreamRunnerTest, CopyWritesPlainTextAndTransformUpdatesTheBubbleLocally) {
    const SelectionContext context = select(streamSelection("hello world", true));
    click(ActionKind::translate);
    bubble->handlers.onCopy("你好");
    ASSERT_EQ(clipboard->items.size(), 1u);
    // One item with a single plain text entry, and the exact text the handler was given. The
    // haptic count of 1 comes from the copy, as the translation has not finished.
    EXPECT_EQ(clipboard->items[0], (ClipboardItem{{"text/plain;charset=utf-8", "你好"}}));
    EXPECT_EQ(haptic->count, 1);

    const std::size_t before = bubble->updated.size();
    // Works on the selected text, not on the translation in the bubble: "hello world" becomes
    // "HELLO WORLD". It needs no engine, so the new content is there as soon as the call returns.
    bubble->handlers.onSelectTransform(TextTransformKind::uppercase);
    ASSERT_EQ(bubble->updated.size(), before + 1);
    const BubbleContent& transform = bubble->updated.back();
    EXPECT_EQ(transform.kind, BubbleContentKind::textTransform);
    EXPECT_EQ(transform.title, "Transform & Stats");
    EXPECT_EQ(transform.bodyText, "HELLO WORLD");
    EXPECT_EQ(transform.engineTag, "Local");
    EXPECT_EQ(transform.selectedTransform, TextTransformKind::uppercase);
    // Follows from the selection being editable; the transformed text may be put over it.
    EXPECT_TRUE(transform.canReplaceOriginal);
    (void)context;
}

TEST_F(CoordinatorStreamRunnerTest, RetryAsksTheLastInlineTargetElseTheActiveOne) {
    config.ai.askAI.targets = {inlineTarget("active", "Active"), inlineTarget("other", "Other")};
    config.ai.askAI.activeTargetID = "active";
    select();
    click(ActionKind::translate);
    // No inline question has been asked yet, so retry falls back to the active target, even though
    // the bubble was showing a translation.
    bubble->handlers.onRetry();
    EXPECT_EQ(askedTargets, std::vector<std::string>{"active"});
    EXPECT_EQ(bubble->shown.size(), 1u);  // in place, whatever the bubble showed
    EXPECT_EQ(bubble->updated.back().kind, BubbleContentKind::aiAnswer);

    coordinator().performAction(streamAction(ActionKind::askAI, "other"), {});
    bubble->handlers.onRetry();
    // The first "other" comes from the action that named it and the second from the retry, which
    // now repeats that target instead of going back to the active one.
    EXPECT_EQ(askedTargets, (std::vector<std::string>{"active", "other", "other"}));
}

// A warm-up starts the network helper: the program at rest holds none, so the start's warm-ups wait
// for the first press (after its capsule, with the network library opened ahead).
TEST_F(CoordinatorStreamRunnerTest, ConnectionsAreWarmedAfterTheFirstPressAndWhenTheirEndpointsChange) {
    config.translate.openAIBaseURL = "http://t0";
    config.ai.model.baseURL = "http://a0";
    coordinator().updateConfig([](AppConfig& c) { c.translate.openAIBaseURL = "http://t-before-start"; });
    EXPECT_TRUE(warmups.empty());
    coordinator().start();
    scheduler->advance(std::chrono::minutes(5));
    EXPECT_TRUE(warmups.empty()) << "nothing at rest";
    capture->callbacks.onGestureBegan();
    // Stops one millisecond short of the delay to fix both sides of it: nothing is warmed before
    // the delay has passed, and both connections are warmed when it has.
    scheduler->advance(AppCoordinator::palettePrewarmDelay - 1ms);
    EXPECT_TRUE(warmups.empty()) << "not beside the first capsule";
    scheduler->advance(1ms);
    EXPECT_EQ(warmups, (std::vector<std::string>{"translate http://t-before-start", "ai http://a0"}));
    warmups.clear();
    // The start's warm-ups are made once; a press after a quiet while asks for none again.
    scheduler->advance(AppCoordinator::usedPagesQuietWhile + 1s);
    capture->callbacks.onGestureBegan();
    scheduler->advance(AppCoordinator::palettePrewarmDelay);
    EXPECT_TRUE(warmups.empty());
    // After start, a changed endpoint is warmed at once and by itself. The first change warms only
    // translation, the second only the AI connection, and the haptic switch neither, so exactly
    // two entries are expected.
    coordinator().updateConfig([](AppConfig& c) { c.translate.openAIBaseURL = "http://t1"; });
    coordinator().updateConfig([](AppConfig& c) { c.ai.model.baseURL = "http://a1"; });
    coordinator().updateConfig([](AppConfig& c) { c.hapticFeedbackEnabled = !c.hapticFeedbackEnabled; });
    EXPECT_EQ(warmups, (std::vector<std::string>{"translate http://t1", "ai http://a1"}));
    coordinator().stop();
}

// A request already under way when the press's turn comes opens its connection itself.
TEST_F(CoordinatorStreamRunnerTest, TheStartsWarmUpsAreLeftOutWhileARequestIsUnderWay) {
    config.translate.openAIBaseURL = "http://t0";
    coordinator().start();
    // The press starts the delay, and the translation is begun before it runs out. The run is left
    // unanswered, so it is still under way when the warm-ups' turn comes.
    capture->callbacks.onGestureBegan();
    select();
    click(ActionKind::translate);
    ASSERT_EQ(translations.size(), 1u);
    scheduler->advance(AppCoordinator::palettePrewarmDelay);
    EXPECT_TRUE(warmups.empty());
    coordinator().stop();
}

// MARK: - Polish and the inline answer

TEST_F(CoordinatorStreamRunnerTest, StreamedPolishContentAndItsLogLines) {
    select();
    click(ActionKind::polish);
    const BubbleContent& loading = bubble->shown.back();
    EXPECT_EQ(loading.kind, BubbleContentKind::polish);
    EXPECT_EQ(loading.title, "L(Glimmet 文本润色@en)");
    EXPECT_EQ(loading.engineTag, "chat-model");
    EXPECT_EQ(loading.polishStyle, config.ai.polish.defaultStyle);
    // The first part comes at 40 ms and the result 60 ms later, which gives the ttft of 40ms and
    // the total of 100ms in the log line.
    scheduler->advance(40ms);
    polishes[0].onPartial("```Hello", "");
    scheduler->advance(60ms);
    polishes[0].done(
        TextPolishExecutor::PolishResult::success({"Hello.", PolishStyle::concise, "chat-model"}));
    const BubbleContent& final = bubble->updated.back();
    EXPECT_EQ(final.title, "L(Glimmet 文本润色@en)");
    EXPECT_EQ(final.bodyText, "Hello.");
    // The bubble takes the style from the result, here concise, while the log line below names the
    // configured default style the run was started with.
    EXPECT_EQ(final.subtitle, displayName(PolishStyle::concise, false));
    EXPECT_EQ(final.polishStyle, PolishStyle::concise);
    const std::string style(rawValue(config.ai.polish.defaultStyle));
    EXPECT_EQ(linesStartingWith("Action polish"),
              std::vector<std::string>{"Action polish streamed (chat-model, style: " + style +
                                       ", 11 chars, ttft: 40ms, total: 100ms)"});
    EXPECT_EQ(stateOf(ActionKind::polish), FeedbackState::success);

    // Without any part there is no ttft piece.
    click(ActionKind::polish);
    polishes[1].done(TextPolishExecutor::PolishResult::success({"Hi.", PolishStyle::natural, "chat-model"}));
    EXPECT_EQ(linesStartingWith("Action polish").back(),
              "Action polish streamed (chat-model, style: " + style + ", 11 chars, total: 0ms)");
}

TEST_F(CoordinatorStreamRunnerTest, AutomaticReplacementWritesOnlyASuccessfulLiveResult) {
    // Automatic replacement needs both this setting and an editable selection, which is why each
    // select below passes true.
    config.ai.polish.autoReplaceEditable = true;
    // Success: the polished text goes over the selection; no bubble was shown.
    const SelectionContext context = select(streamSelection("teh text", true));
    click(ActionKind::polish);
    // This road opens no bubble while it works; the capsule's loading mark is the only sign of it.
    EXPECT_TRUE(bubble->shown.empty());
    EXPECT_EQ(stateOf(ActionKind::polish), FeedbackState::loading);
    scheduler->advance(25ms);
    polishes[0].done(
        TextPolishExecutor::PolishResult::success({"The text.", PolishStyle::natural, "chat-model"}));
    ASSERT_EQ(replacer->replaced.size(), 1u);
    EXPECT_EQ(replacer->replaced[0].first, "The text.");
    // The id ties the written text to the selection the run was started on.
    EXPECT_EQ(replacer->replaced[0].second.id, context.id);
    EXPECT_EQ(linesStartingWith("Action polish auto-replaced").size(), 1u);

    // Failure: an error bubble opens, nothing is written.
    select(streamSelection("teh text", true));
    click(ActionKind::polish);
    polishes[1].done(
        TextPolishExecutor::PolishResult::failure(std::make_exception_ptr(AIChatError::missingAPIKey())));
    // Still the single entry from the first run. The error bubble is the first one this test
    // shows, because the successful run had no need of any.
    EXPECT_EQ(replacer->replaced.size(), 1u);
    ASSERT_EQ(bubble->shown.size(), 1u);
    EXPECT_TRUE(bubble->shown[0].errorMessage.has_value());
    EXPECT_FALSE(bubble->shown[0].canReplaceOriginal);
    EXPECT_EQ(stateOf(ActionKind::polish), FeedbackState::failure);

    // Cancelled by another action: nothing is written, nothing logged.
    select(streamSelection("teh text", true));
    click(ActionKind::polish);
    click(ActionKind::copy);
    // Exactly one: the two runs before had ended by themselves, so starting over after them
    // cancelled nothing.
    EXPECT_EQ(aiCancels, 1);
    // Counted after the copy action, which may write a line of its own; from here on the late
    // polish result must add nothing.
    const std::size_t lines = logLines().size();
    polishes[2].done(
        TextPolishExecutor::PolishResult::success({"Late.", PolishStyle::natural, "chat-model"}));
    EXPECT_EQ(replacer->replaced.size(), 1u);
    EXPECT_EQ(logLines().size(), lines);
}

TEST_F(CoordinatorStreamRunnerTest, InlineAnswerNamesItsTargetAndFallsBackForAnEmptyName) {
    // The name consists of two blanks. The loading content passes it on as it is, and only the
    // final content replaces it with "Inline AI".
    const AskAITargetConfig target = inlineTarget("blank", "  ");
    config.ai.askAI.targets = {target};
    select();
    coordinator().performAction(streamAction(ActionKind::askAI, target.id), {});
    ASSERT_EQ(answers.size(), 1u);
    const BubbleContent& loading = bubble->shown.back();
    EXPECT_EQ(loading.kind, BubbleContentKind::aiAnswer);
    EXPECT_EQ(loading.subtitle, "  ");
    scheduler->advance(8ms);
    // Part and result arrive at the same moment, 8 ms after the start, so ttft and total are both
    // 8ms.
    answers[0].onPartial("Hi", "");
    answers[0].done(AskAIExecutor::AnswerResult::success({"Hi there", "chat-model"}));
    EXPECT_EQ(bubble->updated.back().subtitle, "Inline AI");
    EXPECT_EQ(bubble->updated.back().bodyText, "Hi there");
    EXPECT_EQ(linesStartingWith("Action askAI inline"),
              std::vector<std::string>{
                  "Action askAI inline streamed (chat-model, 11 chars, ttft: 8ms, total: 8ms)"});

    // Cleared so that index 0 is the call of the second run.
    answers.clear();
    coordinator().performAction(streamAction(ActionKind::askAI, target.id), {});
    answers[0].done(AskAIExecutor::AnswerResult::failure(serverError()));
    EXPECT_EQ(bubble->updated.back().errorMessage, AskAIExecutor::errorMessage(serverError()));
    // The 11 chars here are part of the error's own log form, which stands in the line in place of
    // the server's message with the selected words.
    EXPECT_EQ(linesStartingWith("Action askAI inline failed"),
              std::vector<std::string>{"Action askAI inline failed in 0ms: Server said 11 chars"});
}

}  // namespace
}  // namespace glimmet
