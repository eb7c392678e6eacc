/*
 * Drives the model of the translation page against a fake control surface that holds the config
 * and the keys and records calls, warm-ups, translations and diagnostics. An edit changes a draft
 * first; a short wait, a change of focus, a test run or leaving the page then writes it to the
 * config. Time passes only through the virtual scheduler, and a translation moves on only when a
 * test calls its onPartial or done. Tests therefore set up the surface, bring the page on screen,
 * act, and read both the model and the records.
 */
#include <gtest/gtest.h>

#include "app/chat/TranslationError.h"
#include "app/models/TranslateEndpointBinding.h"
#include "app/models/TranslatePageModel.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeControlSurface;

class TranslatePageModelTest : public ::testing::Test {
  protected:
    // Messages are compared in English and the endpoint tests need the OpenAI-compatible engine,
    // so both are set here. A test that wants something else changes the config before it creates
    // the model.
    TranslatePageModelTest() {
        surface.configValue.language = "en";
        surface.configValue.translate.engine = TranslationEngine::openAICompatible;
    }

    // Appearing already warms the endpoint, so the recorded calls and warm-ups are cleared and
    // later counts cover just the test's own actions. Translations, diagnostics, the notice and
    // stored keys are not cleared; a loop that reuses the surface resets those it depends on.
    std::unique_ptr<TranslatePageModel> shownModel() {
        auto model = std::make_unique<TranslatePageModel>(surface);
        model->appear();
        surface.calls.clear();
        surface.warmups.clear();
        return model;
    }

    int count(const std::string& call) const {
        return static_cast<int>(std::count(surface.calls.begin(), surface.calls.end(), call));
    }
    // The address is compared exactly, so a warm-up with an untrimmed address is not counted for
    // the trimmed one.
    int warmups(const std::string& baseURL) const {
        return static_cast<int>(std::count(surface.warmups.begin(), surface.warmups.end(), baseURL));
    }

    const TranslateConfig& translate() const { return surface.configValue.translate; }
    std::vector<EndpointPreset> presets() { return translateEndpointBinding(surface).presets; }

    FakeControlSurface surface;
};

TEST(TranslatePageModelStaticTest, LanguageOptionsAddOnlyAnUnknownTrimmedCode) {
    // The list has eight fixed languages, and a stored code outside it is added as a ninth. Spaces
    // are trimmed first, so \" en \" adds nothing and \" pt\\t\" adds pt. Case is not ignored:
    // zh-hans differs from zh-Hans and becomes an extra entry.
    const struct {
        std::string stored;
        std::optional<std::string> extraCode;
    } cases[] = {
        {"zh-Hans", std::nullopt}, {"de", std::nullopt}, {"", std::nullopt},
        {"  \n", std::nullopt},    {"pt", "pt"},         {"zh-hans", "zh-hans"},
        {" en ", std::nullopt},    {" pt\t", "pt"},
    };
    for (const auto& c : cases) {
        const auto options = TranslatePageModel::languageOptions(c.stored);
        ASSERT_EQ(options.size(), c.extraCode ? 9U : 8U) << c.stored;
        EXPECT_EQ(options[0], (TranslatePageModel::LanguageOption{"zh-Hans", "简体中文"}));
        // The last fixed entry is checked in every row, so an extra code has to come after the
        // list and not inside it.
        EXPECT_EQ(options[7], (TranslatePageModel::LanguageOption{"es", "Español"}));
        if (c.extraCode) {
            EXPECT_EQ(options[8].code, *c.extraCode);
            EXPECT_FALSE(options[8].name.empty());
        }
    }
}

TEST_F(TranslatePageModelTest, EngineCardKeyStatusFollowsKeyEndpointAndSelection) {
    // A stored key wins over everything, also over a LAN address, as the last row shows. Without a
    // key a local address gives lanDirect, but just on the OpenAI-compatible card. Otherwise the
    // status depends on whether that card's engine is the selected one.
    const struct {
        TranslationEngine selected;
        bool openAIKey;
        bool deepLKey;
        std::string baseURL;
        EngineKeyStatus openAI;
        EngineKeyStatus deepL;
    } cases[] = {
        {TranslationEngine::openAICompatible, false, false, "https://api.openai.com/v1",
         EngineKeyStatus::missingSelected, EngineKeyStatus::missingIdle},
        {TranslationEngine::deepL, false, false, "https://api.openai.com/v1", EngineKeyStatus::missingIdle,
         EngineKeyStatus::missingSelected},
        {TranslationEngine::deepL, true, true, "https://api.openai.com/v1", EngineKeyStatus::saved,
         EngineKeyStatus::saved},
        // The LAN line is the OpenAI-compatible card's only.
        {TranslationEngine::deepL, false, false, "http://127.0.0.1:11434/v1", EngineKeyStatus::lanDirect,
         EngineKeyStatus::missingSelected},
        {TranslationEngine::apertium, true, false, "http://192.168.1.5:8000/v1", EngineKeyStatus::saved,
         EngineKeyStatus::missingIdle},
    };
    for (const auto& c : cases) {
        surface.configValue.translate.engine = c.selected;
        surface.configValue.translate.openAIBaseURL = c.baseURL;
        // The surface lives through the whole loop, so a key from the row before would otherwise
        // turn a missing status into saved.
        surface.storedKeys.clear();
        if (c.openAIKey) {
            surface.storedKeys[KeyAccount::openAIAPIKey] = "k";
        }
        if (c.deepLKey) {
            surface.storedKeys[KeyAccount::deepLAPIKey] = "k";
        }
        const auto model = shownModel();
        EXPECT_EQ(model->keyStatus(TranslationEngine::apertium), EngineKeyStatus::none);
        EXPECT_EQ(model->keyStatus(TranslationEngine::openAICompatible), c.openAI) << c.baseURL;
        EXPECT_EQ(model->keyStatus(TranslationEngine::deepL), c.deepL) << c.baseURL;
    }
}

TEST_F(TranslatePageModelTest, AppearingCopiesTheStoredEndpointRereadsKeysAndWarmsWhateverTheEngine) {
    surface.configValue.translate.engine = TranslationEngine::deepL;
    // Created directly and not through shownModel, so that the config and the keys can change
    // between construction and appearing, and the warm-up is still on record.
    TranslatePageModel model(surface);
    // What is stored when the page comes on screen counts, untrimmed.
    surface.configValue.translate.openAIBaseURL = " http://10.0.0.9/v1";
    surface.storedKeys[KeyAccount::deepLAPIKey] = "k";
    model.appear();
    EXPECT_EQ(model.openAIEndpoint().baseURLDraft(), " http://10.0.0.9/v1");
    EXPECT_TRUE(model.hasDeepLKey());
    // DeepL is selected, yet the OpenAI-compatible address is warmed, and with its leading space
    // as stored.
    EXPECT_EQ(surface.warmups, std::vector<std::string>{" http://10.0.0.9/v1"});
}

TEST_F(TranslatePageModelTest, AnEmptiedBaseURLDraftDefersToTheStoredEndpoint) {
    surface.configValue.translate.openAIBaseURL = "http://127.0.0.1:11434/v1";
    const auto model = shownModel();
    model->openAIEndpoint().editBaseURL("https://api.deepseek.com/v1");
    EXPECT_FALSE(model->openAIEndpoint().draftIsLocalOrLAN());
    // A blank draft says nothing about the address, so the stored one decides, and that one is
    // local.
    model->openAIEndpoint().editBaseURL("  ");
    EXPECT_TRUE(model->openAIEndpoint().draftIsLocalOrLAN());
    model->openAIEndpoint().editBaseURL("HTTP://127.0.0.1:11434/V1");
    // The match ignores case over the whole address, path included. It does not look at the model:
    // the preset brings qwen2.5:7b while the settings still hold gpt-4o-mini.
    EXPECT_TRUE(model->openAIEndpoint().isPresetSelected(presets()[2]));
    EXPECT_FALSE(model->openAIEndpoint().isPresetSelected(presets()[0]));
}

TEST_F(TranslatePageModelTest, SelectingAnEngineClearsTheStatusLineRereadsKeysAndWarmsOnlyTheLLM) {
    // While this is set, the fake fails key operations with it. That puts an error on the status
    // line, which selecting an engine must then remove.
    surface.keyFailure = std::make_exception_ptr(UserFacingError("keyring locked"));
    const auto model = shownModel();
    model->key(KeyAccount::openAIAPIKey).save("sk-1");
    ASSERT_TRUE(model->keyStatusLine().isError);
    surface.keyFailure = nullptr;
    // Stored behind the model's back, so the flag checked below can become true only if selecting
    // an engine reads the keys again.
    surface.storedKeys[KeyAccount::deepLAPIKey] = "d";
    surface.calls.clear();

    model->selectEngine(TranslationEngine::deepL);
    EXPECT_EQ(translate().engine, TranslationEngine::deepL);
    EXPECT_FALSE(model->keyStatusLine().message);
    EXPECT_FALSE(model->keyStatusLine().isError);
    EXPECT_TRUE(model->hasDeepLKey());
    EXPECT_EQ(warmups(translate().openAIBaseURL), 0);

    model->selectEngine(TranslationEngine::openAICompatible);
    // Selecting the engine that is already selected warms it once more, hence two warm-ups in all.
    model->selectEngine(TranslationEngine::openAICompatible);
    EXPECT_EQ(warmups(translate().openAIBaseURL), 2);
}

TEST_F(TranslatePageModelTest, DebouncedCommitWritesTrimmedDraftsOnceAndNeverFillsDefaults) {
    const auto model = shownModel();
    model->openAIEndpoint().editBaseURL("http://10.0.0.2:8000/v");
    surface.virtualScheduler.advance(200ms);
    // Comes 200 ms after the first edit and must restart the wait. Without the restart the first
    // half-typed address would be written 150 ms from here.
    model->openAIEndpoint().editBaseURL("http://10.0.0.2:8000/v1 ");
    surface.virtualScheduler.advance(349ms);
    EXPECT_EQ(count("updateConfig"), 0);
    // This completes 350 ms since the last edit, and the write happens now, not at 349 ms.
    surface.virtualScheduler.advance(1ms);
    EXPECT_EQ(translate().openAIBaseURL, "http://10.0.0.2:8000/v1");
    // The trimmed text goes to the config, but the draft keeps its trailing space; changing it
    // would disturb someone still typing.
    EXPECT_EQ(model->openAIEndpoint().baseURLDraft(), "http://10.0.0.2:8000/v1 ");
    EXPECT_EQ(count("updateConfig"), 1);
    EXPECT_EQ(count("clearTranslationCache"), 1);
    EXPECT_EQ(warmups("http://10.0.0.2:8000/v1"), 1);

    surface.calls.clear();
    // A blank draft is neither written nor replaced by the default after the wait, since the field
    // may just have been emptied to type a new name. The stored model stays.
    model->openAIEndpoint().editModel("   ");
    surface.virtualScheduler.advance(1s);
    EXPECT_EQ(count("updateConfig"), 0);
    EXPECT_EQ(model->openAIEndpoint().modelDraft(), "   ");
    EXPECT_EQ(translate().openAIModel, "gpt-4o-mini");
}

TEST_F(TranslatePageModelTest, FocusLeavingAnEndpointFieldFillsDefaultsAndCommits) {
    surface.configValue.translate.openAIModel = "llama3";
    const auto model = shownModel();
    model->setFocusedField(TranslateInputField::openAIModel);
    model->openAIEndpoint().editModel("");
    // Moving the focus away ends the editing, so here the empty draft does take the default. That
    // differs from the stored llama3, so it is written and the cache is cleared at once.
    model->setFocusedField(TranslateInputField::openAIKey);
    EXPECT_EQ(model->openAIEndpoint().modelDraft(), "gpt-4o-mini");
    EXPECT_EQ(translate().openAIModel, "gpt-4o-mini");
    EXPECT_EQ(count("clearTranslationCache"), 1);
    // The edit had started a wait; the write on losing focus must end it, or the same draft would
    // be handled twice.
    EXPECT_FALSE(model->openAIEndpoint().isDraftSavePending());

    surface.calls.clear();
    // The focus comes from the key field and no draft differs from the settings, so nothing is
    // written.
    model->setFocusedField(TranslateInputField::openAIBaseURL);
    EXPECT_EQ(count("updateConfig"), 0);
}

TEST_F(TranslatePageModelTest, PresetEqualToTheSettingsWritesNothing) {
    const auto model = shownModel();
    // The fixture's settings already equal this preset. Writing them again would clear the cache
    // for no change.
    model->openAIEndpoint().applyPreset(presets()[0]);
    EXPECT_TRUE(surface.calls.empty());
    EXPECT_TRUE(surface.warmups.empty());
    model->openAIEndpoint().applyPreset(presets()[2]);
    EXPECT_EQ(translate().openAIBaseURL, "http://127.0.0.1:11434/v1");
    EXPECT_EQ(translate().openAIModel, "qwen2.5:7b");
    // The address and the model go into one update, so the cache is cleared once and the endpoint
    // is never stored with the old model in between.
    EXPECT_EQ(count("updateConfig"), 1);
    EXPECT_EQ(count("clearTranslationCache"), 1);
    EXPECT_EQ(warmups("http://127.0.0.1:11434/v1"), 1);
}

TEST_F(TranslatePageModelTest, DraftsFollowOutsideChangesUnlessTheirFieldHasFocus) {
    const auto model = shownModel();
    model->setFocusedField(TranslateInputField::openAIBaseURL);
    model->openAIEndpoint().editBaseURL("http://typing");
    surface.configValue.translate.openAIBaseURL = "http://imported/v1";
    surface.configValue.translate.openAIModel = "imported-model";
    // Tells the model about the change. The focused address keeps what is being typed, while the
    // model field, which has no focus, takes the imported value.
    surface.publish();
    EXPECT_EQ(model->openAIEndpoint().baseURLDraft(), "http://typing");
    EXPECT_EQ(model->openAIEndpoint().modelDraft(), "imported-model");
}

TEST_F(TranslatePageModelTest, LeavingThePageCommitsAtOnceAndCancelsTheDebounceAndTheTest) {
    auto model = shownModel();
    model->runTranslationTest();
    ASSERT_EQ(surface.translations.size(), 1U);
    model->openAIEndpoint().editBaseURL("http://10.1.1.1/v1");
    // 100 ms is less than the wait of 350 ms, so the address is still just a draft when the page
    // goes away.
    surface.virtualScheduler.advance(100ms);
    surface.calls.clear();
    // Destroying the model stands for leaving the page. It has to write the draft, cancel the wait
    // and cancel the running test.
    model.reset();
    EXPECT_EQ(translate().openAIBaseURL, "http://10.1.1.1/v1");
    EXPECT_TRUE(surface.translations[0].cancellation.isCancelled());
    // The cancelled run's late answer changes nothing and logs nothing.
    surface.translations[0].done(TranslationResult::success({"x", "en", "zh-Hans", "m", false}));
    // Goes past the end of the old wait; a second update would show that it was still scheduled.
    surface.virtualScheduler.advance(1s);
    EXPECT_EQ(count("updateConfig"), 1);
    EXPECT_TRUE(surface.diagnostics.empty());
}

TEST_F(TranslatePageModelTest, KeySaveAndClearTable) {
    // The rows cover a trimmed key, the two places a key can be stored in with their own messages,
    // a refused save that keeps the draft, and a blank draft that does nothing.
    const struct {
        KeyAccount account;
        std::string typed;
        std::optional<std::string> failure;
        bool keyring;
        bool stored;
        std::string draftAfter;
        std::optional<std::string> status;
        bool isError;
    } cases[] = {
        {KeyAccount::openAIAPIKey, " sk-abc \n", std::nullopt, true, true, "",
         "Saved securely to the system keyring", false},
        {KeyAccount::deepLAPIKey, "abc:fx", std::nullopt, true, true, "",
         "Saved securely to the system keyring", false},
        {KeyAccount::deepLAPIKey, "abc:fx", std::nullopt, false, true, "",
         "Saved to a private file (no system keyring available)", false},
        {KeyAccount::openAIAPIKey, "sk-abc", "The keyring refused", true, false, "sk-abc",
         "The keyring refused", true},
        {KeyAccount::openAIAPIKey, " \n ", std::nullopt, true, false, " \n ", std::nullopt, false},
    };
    for (const auto& c : cases) {
        surface.storedKeys.clear();
        // Reset in each row, since the surface and its last failure outlive the row.
        surface.keyFailure = c.failure ? std::make_exception_ptr(UserFacingError(*c.failure)) : nullptr;
        surface.keyLocationWhenStored = c.keyring ? KeyLocation::keyring : KeyLocation::file;
        surface.notice.reset();
        const auto model = shownModel();
        APIKeyEditorModel& key = model->key(c.account);
        key.edit(c.typed);
        EXPECT_EQ(key.canSave(), c.typed.find_first_not_of(" \n") != std::string::npos);
        // A blank draft also returns true: there was nothing to save, and that is not a failure.
        // False is kept for a save that was refused.
        EXPECT_EQ(key.saveDraft(), !c.failure);
        EXPECT_EQ(surface.storedKeys.count(c.account) > 0, c.stored) << c.typed;
        EXPECT_EQ(key.draft(), c.draftAfter);
        EXPECT_EQ(model->keyStatusLine().message, c.status);
        EXPECT_EQ(model->keyStatusLine().isError, c.isError);
        // A new key makes old cached results doubtful, so the cache is cleared, but just when a
        // key was really stored.
        EXPECT_EQ(count("clearTranslationCache"), c.stored ? 1 : 0);
        EXPECT_EQ(surface.notice.has_value(), c.stored);
        if (c.stored) {
            EXPECT_EQ(surface.storedKeys[c.account],
                      c.account == KeyAccount::openAIAPIKey ? "sk-abc" : "abc:fx");
            EXPECT_TRUE(c.account == KeyAccount::openAIAPIKey ? model->hasOpenAIKey() : model->hasDeepLKey());
        }
    }
}

TEST_F(TranslatePageModelTest, ClearKeyEmptiesDraftRereadsFlagsAndClearsTheCache) {
    surface.storedKeys[KeyAccount::deepLAPIKey] = "abc:fx";
    const auto model = shownModel();
    // Clearing removes the stored key and also text that was typed but never saved.
    model->key(KeyAccount::deepLAPIKey).edit("half-typed");
    model->key(KeyAccount::deepLAPIKey).clear();
    EXPECT_FALSE(model->hasDeepLKey());
    EXPECT_EQ(model->key(KeyAccount::deepLAPIKey).draft(), "");
    EXPECT_EQ(model->keyStatusLine().message, "Key removed");
    EXPECT_EQ(surface.notice, "Key removed");
    EXPECT_EQ(count("clearTranslationCache"), 1);

    surface.keyFailure = std::make_exception_ptr(UserFacingError("denied"));
    surface.storedKeys[KeyAccount::openAIAPIKey] = "sk";
    // The key was put into the fake directly, so the model has to read the flags again before it
    // knows of it.
    model->refreshKeyPresence();
    // Removes the notice left by the successful clearing above; otherwise the last check would see
    // that one.
    surface.notice.reset();
    model->key(KeyAccount::openAIAPIKey).clear();
    // The removal failed, so the key is still there and the flag must stay true. The failure goes
    // to the status line without a notice.
    EXPECT_TRUE(model->hasOpenAIKey());
    EXPECT_TRUE(model->keyStatusLine().isError);
    EXPECT_FALSE(surface.notice);
}

TEST_F(TranslatePageModelTest, BothCardsShareOneKeyStatusLine) {
    const auto model = shownModel();
    surface.keyFailure = std::make_exception_ptr(UserFacingError("keyring locked"));
    EXPECT_FALSE(model->key(KeyAccount::openAIAPIKey).save("sk-1"));
    EXPECT_EQ(model->keyStatusLine().message, "keyring locked");
    surface.keyFailure = nullptr;
    // A success for the DeepL key replaces the error left by the OpenAI key, because the line
    // belongs to the page and not to one card.
    EXPECT_TRUE(model->key(KeyAccount::deepLAPIKey).save("d:fx"));
    EXPECT_EQ(model->keyStatusLine().message, "Saved securely to the system keyring");
    EXPECT_FALSE(model->keyStatusLine().isError);
    // The endpoint editor reads the same line and keeps no copy of its own that could fall behind.
    EXPECT_EQ(model->openAIEndpoint().keyStatusMessage(), "Saved securely to the system keyring");
    model->selectEngine(TranslationEngine::deepL);
    EXPECT_FALSE(model->keyStatusLine().message);
}

TEST_F(TranslatePageModelTest, TestEngineLabelTable) {
    // For the OpenAI-compatible engine the label is the trimmed draft of the model, or a general
    // name if that is blank. The other engines ignore the draft, and DeepL reads the same with
    // either API setting.
    const struct {
        TranslationEngine engine;
        std::string modelDraft;
        bool freeAPI;
        std::string label;
    } cases[] = {
        {TranslationEngine::apertium, "x", true, "Apertium (on-device)"},
        {TranslationEngine::openAICompatible, " qwen2.5:7b ", true, "qwen2.5:7b"},
        {TranslationEngine::openAICompatible, "  ", true, "OpenAI-compatible"},
        {TranslationEngine::deepL, "x", true, "DeepL"},
        {TranslationEngine::deepL, "x", false, "DeepL"},
    };
    for (const auto& c : cases) {
        surface.configValue.translate.engine = c.engine;
        surface.configValue.translate.deepLUseFreeAPI = c.freeAPI;
        const auto model = shownModel();
        // The label is read right after the edit with no time passed, so it follows the draft and
        // not the stored model.
        model->openAIEndpoint().editModel(c.modelDraft);
        EXPECT_EQ(model->testEngineLabel(), c.label);
    }
}

TEST_F(TranslatePageModelTest, SampleSwapGoesToChineseOnlyFromTheEnglishSample) {
    const auto model = shownModel();
    // This is the English sample with spaces and a line end around it; the comparison trims, so it
    // still counts as the sample.
    model->setTestInput("  Select text. Tap to act.\n");
    model->swapTestSample();
    EXPECT_EQ(model->testInput(), TranslatePageModel::chineseSample);
    model->swapTestSample();
    EXPECT_EQ(model->testInput(), TranslatePageModel::englishSample);
    // Text of one's own is not the English sample, so the swap goes to English, just as it does
    // from the Chinese one.
    model->setTestInput("my own");
    model->swapTestSample();
    EXPECT_EQ(model->testInput(), TranslatePageModel::englishSample);
}

TEST_F(TranslatePageModelTest, StreamedRunShowsPartialsThenTheFinishedTimingAndLogsOnce) {
    const auto model = shownModel();
    model->runTranslationTest();
    ASSERT_EQ(surface.translations.size(), 1U);
    EXPECT_TRUE(model->isTesting());
    EXPECT_FALSE(model->canRunTest());
    // A run that has no text yet shows no empty box and no timing; both begin with the first
    // partial.
    EXPECT_FALSE(model->showsResultBox());
    EXPECT_FALSE(model->testTimingText());
    EXPECT_EQ(model->testStreamingEngineName(), "gpt-4o-mini");
    EXPECT_EQ(model->testStreamingTargetCode(), "zh-Hans");

    auto& run = surface.translations[0];
    surface.virtualScheduler.advance(120ms);
    run.onPartial("选", "gpt-4o-mini");
    EXPECT_TRUE(model->showsResultBox());
    EXPECT_TRUE(model->isStreaming());
    EXPECT_EQ(model->testTimingText(), "TTFT 120 ms · Streaming…");
    surface.virtualScheduler.advance(200ms);
    // A partial holds the whole text so far, so it replaces the earlier one and is not appended.
    // This one has no engine name.
    run.onPartial("选中文本", "");
    EXPECT_EQ(model->testStreamingText(), "选中文本");
    run.done(TranslationResult::success({"选中文本。", "en", "zh-Hans", "gpt-4o-mini", false}));
    EXPECT_FALSE(model->isTesting());
    EXPECT_FALSE(model->isStreaming());
    // The first text came after 120 ms and the answer 200 ms later, so the total is 320 ms. The
    // second partial must not move the first time.
    EXPECT_EQ(model->testTimingText(), "TTFT 120 ms · Total 320 ms");
    ASSERT_EQ(surface.diagnostics.size(), 1U);
    EXPECT_TRUE(surface.diagnostics[0].streamed);
    // Counts the characters of the input, the English sample of 24, and not those of the answer.
    EXPECT_EQ(surface.diagnostics[0].charCount, 24);
    EXPECT_EQ(surface.diagnostics[0].ttftMs, 120);
    EXPECT_DOUBLE_EQ(surface.diagnostics[0].totalMs, 320.0);
}

TEST_F(TranslatePageModelTest, NonStreamingAndCachedRunsTimeAndLogAsTheyShould) {
    surface.configValue.translate.engine = TranslationEngine::deepL;
    surface.configValue.language = "zh-Hans";
    const auto model = shownModel();
    model->runTranslationTest();
    surface.virtualScheduler.advance(80ms);
    surface.translations.back().done(TranslationResult::success({"t", "en", "zh-Hans", "DeepL Free", false}));
    // No partial came, so the answer itself is the first text, and both times are 80 ms.
    EXPECT_EQ(model->testTimingText(), "首字 80 ms · 总计 80 ms");
    EXPECT_FALSE(surface.diagnostics.back().streamed);

    model->runTranslationTest();
    // A cached answer may also arrive through the partial callback. It must still be logged as not
    // streamed, and since no time passes both times are 0.
    surface.translations.back().onPartial("t", "DeepL Free");
    surface.translations.back().done(TranslationResult::success({"t", "en", "zh-Hans", "DeepL Free", true}));
    EXPECT_TRUE(model->testOutput()->cacheHit);
    EXPECT_EQ(model->testTimingText(), "首字 0 ms · 总计 0 ms");
    EXPECT_FALSE(surface.diagnostics.back().streamed);
    EXPECT_TRUE(surface.diagnostics.back().output.cacheHit);
}

TEST_F(TranslatePageModelTest, FailedRunShowsTheEngineMessageAndClearsTheLastResult) {
    const auto model = shownModel();
    model->runTranslationTest();
    // Leaves a result on the page, so the failed run that follows has something to clear.
    surface.translations.back().done(TranslationResult::success({"t", "en", "zh-Hans", "m", false}));
    model->runTranslationTest();
    surface.translations.back().onPartial("par", "m");
    surface.translations.back().done(TranslationResult::failure(TranslationError::networkError("timed out")));
    EXPECT_FALSE(model->testOutput());
    EXPECT_EQ(model->testStreamingText(), "");
    EXPECT_FALSE(model->testTTFTMs());
    ASSERT_TRUE(model->testErrorMessage());
    EXPECT_NE(model->testErrorMessage()->find("timed out"), std::string::npos);
    // The one entry is from the successful run; a failed run is not logged.
    EXPECT_EQ(surface.diagnostics.size(), 1U);
    EXPECT_TRUE(model->canRunTest());
}

TEST_F(TranslatePageModelTest, RunStopsEarlyOnlyWhenTheCurrentEnginesTypedKeyCannotBeSaved) {
    // A typed key is saved before the run. If that fails for the engine in use, the run stops, as
    // it would go ahead without the key just typed. A failure for the other engine is shown but
    // does not stop it. In both cases the typed text is kept.
    const struct {
        TranslationEngine engine;
        KeyAccount typedFor;
        bool starts;
    } cases[] = {
        {TranslationEngine::openAICompatible, KeyAccount::openAIAPIKey, false},
        {TranslationEngine::openAICompatible, KeyAccount::deepLAPIKey, true},
        {TranslationEngine::deepL, KeyAccount::deepLAPIKey, false},
        {TranslationEngine::deepL, KeyAccount::openAIAPIKey, true},
    };
    for (const auto& c : cases) {
        surface.configValue.translate.engine = c.engine;
        surface.keyFailure = std::make_exception_ptr(UserFacingError("locked"));
        // The surface keeps translations from the row before, and the count below has to begin at
        // zero.
        surface.translations.clear();
        const auto model = shownModel();
        model->key(c.typedFor).edit("typed");
        model->runTranslationTest();
        EXPECT_EQ(surface.translations.size(), c.starts ? 1U : 0U);
        EXPECT_EQ(model->isTesting(), c.starts);
        EXPECT_EQ(model->keyStatusLine().message, "locked");
        EXPECT_EQ(model->key(c.typedFor).draft(), "typed");
    }
}

TEST_F(TranslatePageModelTest, BlankInputNeverRunsAndUncommittedDraftsAreWrittenFirst) {
    const auto model = shownModel();
    model->setTestInput(" \n\t");
    EXPECT_FALSE(model->canRunTest());
    // Called although the button would be off, because the run itself has to refuse blank input
    // too.
    model->runTranslationTest();
    EXPECT_TRUE(surface.translations.empty());

    model->setTestInput("hello");
    model->openAIEndpoint().editModel("llama3 ");
    model->runTranslationTest();
    ASSERT_EQ(surface.translations.size(), 1U);
    // The request carries the trimmed draft, so the draft was written before the config was copied
    // for the run, without waiting for the 350 ms.
    EXPECT_EQ(surface.translations[0].config.openAIModel, "llama3");
    EXPECT_EQ(surface.translations[0].text, "hello");
}

TEST_F(TranslatePageModelTest, ANewRunCancelsTheOldOneWhoseLateAnswerIsIgnored) {
    const auto model = shownModel();
    model->runTranslationTest();
    // The first run finishes normally and makes the one log entry that is still expected to stand
    // alone at the end.
    surface.translations.back().done(TranslationResult::success({"a", "en", "zh-Hans", "m", false}));
    model->runTranslationTest();
    model->runTranslationTest();  // the button is disabled; a direct call still replaces the run
    ASSERT_EQ(surface.translations.size(), 3U);
    EXPECT_TRUE(surface.translations[1].cancellation.isCancelled());
    // Both callbacks of the cancelled run are tried. Neither may change the text, end the new run
    // or add a log entry.
    surface.translations[1].onPartial("stale", "m");
    surface.translations[1].done(TranslationResult::success({"stale", "en", "zh-Hans", "m", false}));
    EXPECT_TRUE(model->isTesting());
    EXPECT_EQ(model->testStreamingText(), "");
    EXPECT_EQ(surface.diagnostics.size(), 1U);
}

TEST_F(TranslatePageModelTest, ClearCacheNoticeFollowsTheInterfaceLanguage) {
    const auto model = shownModel();
    model->clearTranslationCache();
    EXPECT_EQ(count("clearTranslationCache"), 1);
    // The fixture's interface language is English, so the notice is the English text.
    EXPECT_EQ(surface.notice, "Translation cache cleared");
}

}  // namespace
}  // namespace glimmet
