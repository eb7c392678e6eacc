/*
 * Checks how the endpoint editor turns typed drafts into the stored AI model config, saves or
 * clears the API key, and handles replies to model listing and connection tests. The fake surface
 * stands in for the slow parts: a virtual clock drives delayed commits, and requests are kept as
 * callbacks that a test answers when it chooses. That makes late, stale and failed replies
 * repeatable. The editor is built on first use, so a test can prepare the surface beforehand and
 * reset the model to start again from the current config. A separate table at the end checks the
 * key badge.
 */
#include <gtest/gtest.h>

#include "app/chat/AIChatError.h"
#include "app/keys/KeyStoreError.h"
#include "app/models/AIEndpointBinding.h"
#include "app/models/EndpointEditorModel.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeControlSurface;

class EndpointEditorModelTest : public ::testing::Test {
  protected:
    // Recognisable saved values let a test tell a setting that was left alone from one that was
    // overwritten.
    EndpointEditorModelTest() {
        surface.configValue.language = "en";
        surface.configValue.ai.model.baseURL = "https://saved.example/v1";
        surface.configValue.ai.model.model = "saved-model";
    }
    // Creates the editor on the first call and runs appear() once for that instance. Changes to
    // the surface made before this call are in place when the editor is built; after model.reset()
    // the next call builds a new one on the same surface.
    EndpointEditorModel& editor() {
        if (!model) {
            model = std::make_unique<EndpointEditorModel>(surface,
                                                          aiEndpointBinding(surface, AIEndpointView::aiPage));
            model->appear();
        }
        return *model;
    }
    const AIModelConfig& stored() const { return surface.configValue.ai.model; }
    // Counts over the whole life of the surface, including updates a test makes itself through
    // updateConfig.
    int writes() const {
        return static_cast<int>(std::count(surface.calls.begin(), surface.calls.end(), "updateConfig"));
    }
    // Moves the virtual clock, so delayed commits fall due without any real waiting.
    void pass(std::chrono::milliseconds time) { surface.virtualScheduler.advance(time); }

    FakeControlSurface surface;
    // Declared after surface so that it is destroyed first, as the editor is built on a reference
    // to it.
    std::unique_ptr<EndpointEditorModel> model;
};

// A blank draft has two outcomes. A pause in typing keeps the saved URL, since the person may
// still be typing, while Return or losing focus stores the default and shows it in the field. A
// pause stores the trimmed text but leaves the visible draft as typed.
TEST_F(EndpointEditorModelTest, DraftCommits) {
    struct Case {
        const char* name;
        std::string typed;
        // The step that should or should not commit the draft. The clock cases straddle the limit:
        // 349 ms stores nothing yet, 350 ms does.
        std::function<void(EndpointEditorModel&)> then;
        std::string storedBase;
        std::string shownBase;
    };
    const std::vector<Case> cases{
        {"pause stores trimmed", "  http://10.0.0.2:8000/v1 \n", [this](auto&) { pass(350ms); },
         "http://10.0.0.2:8000/v1", "  http://10.0.0.2:8000/v1 \n"},
        {"pause keeps saved for blank", "   ", [this](auto&) { pass(350ms); }, "https://saved.example/v1",
         "   "},
        {"Return stores default for blank", "", [](auto& m) { m.submit(EndpointField::baseURL); },
         std::string(AIModelConfig::defaultBaseURL), std::string(AIModelConfig::defaultBaseURL)},
        {"focus loss stores default for blank", "", [](auto& m) { m.setFocusedField(EndpointField::model); },
         std::string(AIModelConfig::defaultBaseURL), std::string(AIModelConfig::defaultBaseURL)},
        {"leaving the page commits", "http://h/v1", [](auto& m) { m.disappear(); }, "http://h/v1",
         "http://h/v1"},
        {"not yet at 349 ms", "http://h/v1", [this](auto&) { pass(349ms); }, "https://saved.example/v1",
         "http://h/v1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back before the editor is rebuilt, so the new drafts start from the saved URL and
        // not from the previous case's result.
        surface.configValue.ai.model.baseURL = "https://saved.example/v1";
        model.reset();
        // Focus comes first, so the later move to another field counts as leaving this one.
        editor().setFocusedField(EndpointField::baseURL);
        editor().editBaseURL(c.typed);
        c.then(editor());
        EXPECT_EQ(stored().baseURL, c.storedBase);
        EXPECT_EQ(editor().baseURLDraft(), c.shownBase);
    }
}

TEST_F(EndpointEditorModelTest, KeystrokesRestartTheWaitAndWriteOnce) {
    editor().setFocusedField(EndpointField::model);
    editor().editModel("m");
    pass(300ms);
    editor().editModel("mo");
    pass(300ms);
    // 600 ms have passed since the first keystroke but just 300 since the second, which restarted
    // the wait. Another 50 ms completes 350, and "mo" is written in a single update.
    EXPECT_EQ(writes(), 0);
    pass(50ms);
    EXPECT_EQ(stored().model, "mo");
    EXPECT_EQ(writes(), 1);
    // An unchanged commit writes nothing.
    editor().submit(EndpointField::model);
    EXPECT_EQ(writes(), 1);
}

TEST_F(EndpointEditorModelTest, DraftsFollowTheSettingUnlessFocused) {
    editor().setFocusedField(EndpointField::baseURL);
    editor().editBaseURL("typing");
    // Stands for a change from outside the editor. The focused field keeps what is being typed,
    // while the unfocused one takes the new value at once.
    surface.updateConfig([](AppConfig& c) {
        c.ai.model.baseURL = "http://imported/v1";
        c.ai.model.model = "imported-model";
    });
    EXPECT_EQ(editor().baseURLDraft(), "typing");
    EXPECT_EQ(editor().modelDraft(), "imported-model");
}

TEST_F(EndpointEditorModelTest, PresetChips) {
    const auto presets = aiEndpointPresets(AIEndpointView::aiPage);
    ASSERT_EQ(presets.size(), 10u);
    EXPECT_EQ(aiEndpointPresets(AIEndpointView::settingsSection).size(), 7u);
    EXPECT_EQ(presets.front().baseURL, AIModelConfig::defaultBaseURL);
    // Types a draft and collects every chip that lights up, so a second wrong match would show as
    // well. The comparison trims and ignores case, but a trailing slash still makes a different
    // URL.
    const auto selected = [&](std::string draft) {
        editor().editBaseURL(std::move(draft));
        std::vector<std::string> ids;
        for (const auto& preset : presets) {
            if (editor().isPresetSelected(preset)) {
                ids.push_back(preset.id);
            }
        }
        return ids;
    };
    EXPECT_EQ(selected("  HTTP://127.0.0.1:11434/V1 \n"), std::vector<std::string>{"ollama"});
    EXPECT_EQ(selected("https://api.openai.com/v1/"), std::vector<std::string>{});
    EXPECT_EQ(selected("https://api.deepseek.com/v1"), std::vector<std::string>{"deepseek"});

    // Index 8 is the Ollama preset. Applying it stores URL and model together, without waiting for
    // the clock.
    editor().applyPreset(presets[8]);
    EXPECT_EQ(stored().baseURL, "http://127.0.0.1:11434/v1");
    EXPECT_EQ(stored().model, "qwen2.5:7b");
    EXPECT_TRUE(editor().draftIsLocalOrLAN());
}

TEST_F(EndpointEditorModelTest, TheLANTagFollowsTheDraftWhileTyping) {
    EXPECT_FALSE(editor().draftIsLocalOrLAN());
    editor().setFocusedField(EndpointField::baseURL);
    editor().editBaseURL("http://192.168.1.20:8080/v1");
    EXPECT_TRUE(editor().draftIsLocalOrLAN());
    // The clock has not moved, so nothing is committed and the tag can have come from the draft
    // alone.
    EXPECT_EQ(stored().baseURL, "https://saved.example/v1");
    editor().editBaseURL("  ");
    EXPECT_FALSE(editor().draftIsLocalOrLAN());  // a blank draft means the stored endpoint
}

// The same steps run for both storage locations; the button, note, status and notice have to name
// the place the key really goes to.
TEST_F(EndpointEditorModelTest, KeySaveAndClearSayWhereTheKeyIs) {
    struct Case {
        KeyLocation location;
        std::string note;
        std::string status;
        std::string notice;
        std::string button;
        std::string chineseButton;
    };
    const std::vector<Case> cases{
        {KeyLocation::keyring, "Stored in the system keyring only — never written to the settings file",
         "AI API key saved securely to the system keyring", "Saved securely to the system keyring",
         "Save to Keyring", "保存到钥匙环"},
        {KeyLocation::file,
         "No system keyring available: stored in a private file only you can read — never written to the "
         "settings file",
         "AI API key saved to a private file (no system keyring available)",
         "Saved to a private file (no system keyring available)", "Save to Private File", "保存到私有文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.location)));
        surface.storedKeys.clear();
        // Set before the editor is rebuilt, so the new instance starts with this location.
        surface.keyLocationWhenStored = c.location;
        surface.configValue.language = "zh-Hans";
        model.reset();
        EXPECT_EQ(editor().saveKeyButtonTitle(), c.chineseButton);
        // Switched on a living editor: the title is worked out per call and changes without a
        // rebuild.
        surface.configValue.language = "en";
        EXPECT_EQ(editor().saveKeyButtonTitle(), c.button);
        EXPECT_EQ(editor().keyStorageNote(), c.note);
        // A key of blanks cannot be saved, and submitting the field with Return must not store it
        // either.
        editor().editKey("   ");
        EXPECT_FALSE(editor().canSaveKey());
        editor().submit(EndpointField::apiKey);
        EXPECT_TRUE(surface.storedKeys.empty());
        editor().editKey("  sk-new \n");
        ASSERT_TRUE(editor().saveKey(editor().keyDraft()));
        // Stored without the surrounding blanks and newline. The draft is emptied on success, so
        // the key does not stay in the field.
        EXPECT_EQ(surface.storedKeys.at(KeyAccount::aiAPIKey), "sk-new");
        EXPECT_TRUE(editor().hasKey());
        EXPECT_EQ(editor().keyDraft(), "");
        EXPECT_EQ(editor().keyStatusMessage(), c.status);
        EXPECT_FALSE(editor().keyStatusIsError());
        EXPECT_EQ(surface.notice, c.notice);
        editor().clearKey();
        EXPECT_FALSE(editor().hasKey());
        EXPECT_EQ(editor().keyStatusMessage(), "AI API key cleared");
    }
}

// Behind an unlock prompt the keyring answers when the person does: the page goes on working
// meanwhile, and the outcome counts when it comes, or goes nowhere once the page is gone.
TEST_F(EndpointEditorModelTest, AKeySaveWaitsForTheKeyringWithoutStoppingThePage) {
    surface.holdKeyAnswers = true;
    editor().editKey("sk-late");
    // True here means the save was started, not that it finished: the store is still empty and no
    // status is shown until the answer arrives.
    EXPECT_TRUE(editor().saveKey(editor().keyDraft()));
    EXPECT_TRUE(surface.storedKeys.empty());
    EXPECT_FALSE(editor().hasKey());
    EXPECT_EQ(editor().keyDraft(), "sk-late") << "kept until the key is stored";
    EXPECT_FALSE(editor().keyStatusMessage());
    editor().editBaseURL("https://typed-meanwhile.example/v1");
    EXPECT_EQ(editor().baseURLDraft(), "https://typed-meanwhile.example/v1");

    ASSERT_EQ(surface.heldKeyAnswers.size(), 1u);
    // Delivers the held answer, and only now do the key state, the draft and the status change.
    surface.heldKeyAnswers.front()();
    EXPECT_TRUE(editor().hasKey());
    EXPECT_EQ(editor().keyDraft(), "");
    EXPECT_EQ(editor().keyStatusMessage(), "AI API key saved securely to the system keyring");

    editor().clearKey();
    // The editor is destroyed while the removal is still waiting. Its answer must still remove the
    // key from the store, but may not touch the editor that is gone.
    model.reset();
    ASSERT_EQ(surface.heldKeyAnswers.size(), 2u);
    surface.heldKeyAnswers.back()();
    EXPECT_TRUE(surface.storedKeys.empty());
}

// Fetching first stores a typed key. When that fails no request goes out, the error is shown, and
// the draft stays so the person can try again.
TEST_F(EndpointEditorModelTest, AKeyThatCannotBeStoredStopsTheFetch) {
    surface.keyFailure = std::make_exception_ptr(KeyStoreError::fallbackStorageFailed("disk full"));
    editor().editKey("sk-x");
    editor().fetchModels();
    EXPECT_TRUE(surface.modelFetches.empty());
    EXPECT_FALSE(editor().isFetchingModels());
    EXPECT_TRUE(editor().keyStatusIsError());
    EXPECT_EQ(editor().keyDraft(), "sk-x");
    EXPECT_FALSE(surface.notice);
}

TEST_F(EndpointEditorModelTest, FetchFillsTheMenuAndAFailureKeepsIt) {
    editor().setFocusedField(EndpointField::baseURL);
    editor().editBaseURL("http://127.0.0.1:1234/v1");
    // The clock has not moved, so the URL sent with the request is there because the fetch commits
    // the draft itself.
    editor().fetchModels();  // commits first
    EXPECT_EQ(stored().baseURL, "http://127.0.0.1:1234/v1");
    ASSERT_EQ(surface.modelFetches.size(), 1u);
    EXPECT_EQ(surface.modelFetches[0].overrideModelConfig->baseURL, "http://127.0.0.1:1234/v1");
    EXPECT_TRUE(editor().isFetchingModels());
    // Answers the request by hand with three models and no error. Requests pile up in the list, so
    // the second fetch below is index 1.
    surface.modelFetches[0].done(ModelListResult{{"a", "b", "c"}, nullptr});
    EXPECT_FALSE(editor().isFetchingModels());
    EXPECT_EQ(editor().availableModels().size(), 3u);
    EXPECT_EQ(editor().fetchMessage(), "Fetched 3 models — click the dropdown next to Model Name");

    editor().fetchModels();
    surface.modelFetches[1].done(
        ModelListResult{{}, std::make_exception_ptr(AIChatError::invalidResponse("no models"))});
    EXPECT_TRUE(editor().fetchIsError());
    // The failed fetch reports an error but keeps the three models from the earlier one.
    EXPECT_EQ(editor().availableModels().size(), 3u);

    editor().selectModel("b");
    EXPECT_EQ(stored().model, "b");
    // The list and its message belonged to the previous endpoint, so a preset clears both.
    editor().applyPreset(aiEndpointPresets(AIEndpointView::aiPage)[0]);
    EXPECT_TRUE(editor().availableModels().empty());
    EXPECT_FALSE(editor().fetchMessage());
}

// A reply counts only while the base URL it was requested for is still the stored one. The three
// ways of changing that URL are tried in turn, each followed by a late reply that must be dropped.
TEST_F(EndpointEditorModelTest, AFetchForAnEndpointNoLongerStoredChangesNothing) {
    editor().fetchModels();
    ASSERT_EQ(surface.modelFetches.size(), 1u);
    // A preset moves the endpoint while the old one is still listing.
    editor().applyPreset(aiEndpointPresets(AIEndpointView::aiPage)[8]);
    // The busy state ends as soon as the endpoint changes, without waiting for the old reply.
    EXPECT_FALSE(editor().isFetchingModels());
    surface.modelFetches[0].done(ModelListResult{{"old-1", "old-2"}, nullptr});
    EXPECT_TRUE(editor().availableModels().empty());
    EXPECT_FALSE(editor().fetchMessage());

    // Likewise a base URL committed by typing, and an import from elsewhere.
    editor().fetchModels();
    editor().setFocusedField(EndpointField::baseURL);
    editor().editBaseURL("http://10.1.1.1/v1");
    // Lets the typed URL reach the config; that stored change is what makes the pending reply
    // stale.
    pass(350ms);
    surface.modelFetches[1].done(ModelListResult{{"stale"}, nullptr});
    EXPECT_TRUE(editor().availableModels().empty());
    editor().fetchModels();
    surface.updateConfig([](AppConfig& c) { c.ai.model.baseURL = "http://imported/v1"; });
    surface.modelFetches[2].done(ModelListResult{{"stale"}, nullptr});
    EXPECT_TRUE(editor().availableModels().empty());

    // A model chosen meanwhile is the same endpoint: the list still arrives.
    editor().fetchModels();
    editor().selectModel("other");
    surface.modelFetches[3].done(ModelListResult{{"x"}, nullptr});
    EXPECT_EQ(editor().availableModels(), std::vector<std::string>{"x"});
}

TEST_F(EndpointEditorModelTest, ConnectionTestLineAndLeavingThePage) {
    editor().testConnection();
    ASSERT_EQ(surface.connectionTests.size(), 1u);
    EXPECT_TRUE(editor().isTestingConnection());
    surface.connectionTests[0](
        ConnectionTestResult{ConnectionTestResult::Success{"gpt-4o-mini", 321}, nullptr});
    EXPECT_EQ(editor().testMessage(), "✓ Connected (gpt-4o-mini) · 321 ms");
    EXPECT_TRUE(editor().testSucceeded());

    editor().testConnection();
    // A new test clears the previous line at once, so an old success is not shown while the new
    // result is pending.
    EXPECT_FALSE(editor().testMessage());
    // Leaving the page ends the wait, and the reply that arrives afterwards must not write a line.
    editor().disappear();
    EXPECT_FALSE(editor().isTestingConnection());
    surface.connectionTests[1](ConnectionTestResult{ConnectionTestResult::Success{"late", 1}, nullptr});
    EXPECT_FALSE(editor().testMessage());

    surface.configValue.language = "zh-Hans";
    editor().testConnection();
    surface.connectionTests[2](ConnectionTestResult{ConnectionTestResult::Success{"m", 5}, nullptr});
    EXPECT_EQ(editor().testMessage(), "✓ 已连通（m）· 5 ms");
}

TEST_F(EndpointEditorModelTest, HooksFollowWrittenChangesAndStoredKeysOnly) {
    std::vector<std::string> events;
    EndpointBinding binding = aiEndpointBinding(surface, AIEndpointView::aiPage);
    // With these two left empty the editor has nothing to call, so fetching and testing do nothing
    // and must not save the typed key on the way.
    binding.fetchModels = nullptr;
    binding.testConnection = nullptr;
    // Receives the config after the write, so the event shows the trimmed URL.
    binding.afterEndpointCommit = [&events](const AppConfig& written) {
        events.push_back("endpoint " + written.ai.model.baseURL + " " + written.ai.model.model);
    };
    // Looks into the store to name the event, so the hook has to run after the key was stored or
    // removed.
    binding.afterKeyChange = [&events, this] {
        events.push_back(surface.storedKeys.count(KeyAccount::aiAPIKey) > 0 ? "key stored" : "key removed");
    };
    // Built directly because editor() would use the unmodified binding. appear() must then be
    // called by hand.
    model = std::make_unique<EndpointEditorModel>(surface, std::move(binding));
    model->appear();

    model->submit(EndpointField::baseURL);  // nothing differs
    model->editBaseURL("http://10.0.0.3/v1 ");
    pass(350ms);
    model->applyPreset(model->binding().presets[1]);
    // The second use of the same preset changes nothing stored, so it adds no event.
    model->applyPreset(model->binding().presets[1]);
    model->editKey("sk-1");
    model->fetchModels();  // no model list here: nothing is sent, no key stored
    model->testConnection();
    // While the store fails, saving returns false and neither saving nor clearing reports a key
    // change.
    surface.keyFailure = std::make_exception_ptr(KeyStoreError::fallbackStorageFailed("disk full"));
    EXPECT_FALSE(model->saveKey("sk-1"));
    model->clearKey();
    surface.keyFailure = nullptr;
    EXPECT_TRUE(model->saveKey("sk-1"));
    model->clearKey();

    EXPECT_TRUE(surface.modelFetches.empty());
    EXPECT_TRUE(surface.connectionTests.empty());
    EXPECT_EQ(events, (std::vector<std::string>{"endpoint http://10.0.0.3/v1 saved-model",
                                                "endpoint https://api.deepseek.com/v1 deepseek-chat",
                                                "key stored", "key removed"}));
}

// Rows are tried in order and the first match wins. With reuse on, a saved AI key does not help
// and the resolved config decides whether the key is optional. Without reuse the saved key comes
// first, then the fallback, then the separate lan argument, which is why the last row is "Not
// Configured" although its resolved config is local.
TEST(AIKeyBadgeTest, FirstMatchingRow) {
    ResolvedAIConfig plain;
    ResolvedAIConfig local;
    local.isLocalOrLAN = true;
    ResolvedAIConfig fallback;
    fallback.isUsingTranslateFallback = true;
    struct Case {
        bool reuse, aiKey, translateKey;
        ResolvedAIConfig resolved;
        bool lan;
        AIKeyBadge english;
        std::string chinese;
    };
    const std::vector<Case> cases{
        {true, true, true, plain, false, {"Using Translate Key", false}, "复用翻译 Key"},
        {true, true, false, local, false, {"Key Optional", false}, "Key 可选"},
        {true, true, false, plain, true, {"Translate Key Missing", true}, "翻译 Key 未配置"},
        {false, true, true, fallback, true, {"Key Saved", false}, "已配置 Key"},
        {false, false, true, fallback, true, {"Fallback Key", false}, "自动继承 Key"},
        {false, false, false, plain, true, {"Key Optional", false}, "Key 可选"},
        {false, false, true, local, false, {"Not Configured", true}, "未配置"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // The last argument selects the language, so each row is checked in English with its flag
        // and in Chinese by text.
        EXPECT_EQ(aiKeyBadge(c.reuse, c.aiKey, c.translateKey, c.resolved, c.lan, false), c.english);
        EXPECT_EQ(aiKeyBadge(c.reuse, c.aiKey, c.translateKey, c.resolved, c.lan, true).text, c.chinese);
    }
}

// With the translation endpoint in use, a typed key is not part of the connection. The test is
// still sent, but the draft must not be stored on the way.
TEST_F(EndpointEditorModelTest, ReuseOfTheTranslationEndpointStoresNoTypedKey) {
    surface.configValue.ai.model.useTranslateOpenAIConfig = true;
    editor().editKey("sk-typed");
    editor().testConnection();
    EXPECT_TRUE(surface.storedKeys.empty());
    EXPECT_EQ(surface.connectionTests.size(), 1u);
}

}  // namespace
}  // namespace glimmet
