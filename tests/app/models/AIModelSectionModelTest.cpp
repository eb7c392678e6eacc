/*
 * Checks what the AI model section shows and stores while a person flips its switches, types
 * drafts and moves sliders. The configuration sits in the fake surface and the tests change it in
 * place. Endpoint resolution runs the AI client's own code, which looks for keys in a separate key
 * store, so a key that should count has to be in both records. The section is built on the first
 * call of section(), so configuration and keys set before that call are there when it appears.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "app/ai/OpenAIChatClient.h"
#include "app/keys/KeyStore.h"
#include "app/models/AIModelSectionModel.h"
#include "app/platform/fake/FakeSecretBackend.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeControlSurface;

// The section on the fake surface; the endpoint resolves as the AI client resolves it, from keys
// kept in a key store the test fills alongside the fake's own record.
class AIModelSectionModelTest : public ::testing::Test {
  protected:
    AIModelSectionModelTest() {
        // Google Test builds a new fixture for each test. The process id keeps parallel runs apart
        // and the counter keeps fixtures of one process apart, so no two share a key folder.
        static std::atomic<int> counter{0};
        folder = std::filesystem::temp_directory_path() /
                 ("glimmet-ai-section-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        keys = std::make_shared<KeyStore>(std::make_shared<FakeSecretBackend>(), folder);
        surface.configValue.language = "en";
        surface.configValue.translate.openAIBaseURL = "https://translate.example/v1";
        surface.configValue.translate.openAIModel = "translate-model";
        // Keys are looked up when the hook runs, not when it is installed, so a key saved in the
        // middle of a test changes the next resolution.
        surface.resolveHook = [this](const AIModelConfig& ai, const TranslateConfig& translate) {
            return OpenAIChatClient::resolveEffectiveConfig(ai, translate, keys.get());
        };
    }
    ~AIModelSectionModelTest() override {
        // The section holds on to the surface, so it goes first, while the surface, the key store
        // and the folder still exist.
        model.reset();
        // The overload taking an error code does not report a failed removal by throwing, which in
        // a destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Builds the section on first use and calls appear() once for it. After model.reset() the next
    // call builds a new one from the configuration as it stands then.
    AIModelSectionModel& section() {
        if (!model) {
            model = std::make_unique<AIModelSectionModel>(surface);
            model->appear();
        }
        return *model;
    }
    // Writes both records: the surface's own, which the tests inspect, and the key store, which
    // the resolve hook reads. With one of them left out the two would disagree about whether a key
    // exists.
    void storeKey(KeyAccount account, const std::string& key) {
        surface.storedKeys[account] = key;
        keys->save(key, account);
    }
    // A reference into the live configuration, so tests use it both to prepare values and to see
    // what the section wrote.
    AIModelConfig& stored() { return surface.configValue.ai.model; }

    FakeControlSurface surface;
    std::filesystem::path folder;
    std::shared_ptr<KeyStore> keys;
    std::unique_ptr<AIModelSectionModel> model;
};

TEST_F(AIModelSectionModelTest, ReuseSwitchAndInheritedPanel) {
    struct Case {
        const char* name;
        bool translateKey;
        std::string translateBase;
        std::string badge;
        bool muted;
        bool ready;
    };
    const std::vector<Case> cases{
        {"translation key stored", true, "https://translate.example/v1", "Using Translate Key", false, true},
        {"local translation endpoint", false, "http://127.0.0.1:11434/v1", "Key Optional", false, true},
        {"nothing to borrow", false, "https://translate.example/v1", "Translate Key Missing", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one fixture, so the key of the first row is taken out of both records;
        // otherwise the rows without a key would find it.
        surface.storedKeys.clear();
        keys->remove(KeyAccount::openAIAPIKey);
        if (c.translateKey) {
            storeKey(KeyAccount::openAIAPIKey, "sk-translate");
        }
        surface.configValue.translate.openAIBaseURL = c.translateBase;
        stored().useTranslateOpenAIConfig = false;
        // Dropping the section makes each row start with a new one that appears with the switch
        // off.
        model.reset();
        section().editor().testConnection();
        surface.connectionTests.back()(ConnectionTestResult{ConnectionTestResult::Success{"m", 9}, nullptr});
        // Proves that there is a message to lose. Without it the later check that the message is
        // gone would pass even if none had ever been set.
        ASSERT_TRUE(section().editor().testMessage());

        section().setReuseTranslateEndpoint(true);
        EXPECT_TRUE(stored().useTranslateOpenAIConfig);
        EXPECT_TRUE(section().reusesTranslateEndpoint());
        EXPECT_FALSE(section().editor().testMessage()) << "the test line goes with the switch";
        // A loopback endpoint works without a key, so the second row is ready with no key at all,
        // while the same lack of a key on the cloud address gives a muted badge and no readiness.
        EXPECT_EQ(section().keyBadge(), (AIKeyBadge{c.badge, c.muted}));
        EXPECT_EQ(section().inheritedEndpointReady(), c.ready);
        EXPECT_EQ(section().inheritedEndpointLine(), c.translateBase + "  ·  translate-model");
        EXPECT_FALSE(section().showsFallbackTag()) << "the fallback tag is for the own endpoint only";
        EXPECT_EQ(section().effectiveModelName(), "translate-model");
    }
    // Off again: the own drafts come back as they were.
    section().editor().editBaseURL("http://10.0.0.9:8000/v1");
    section().setReuseTranslateEndpoint(false);
    EXPECT_FALSE(stored().useTranslateOpenAIConfig);
    EXPECT_EQ(section().editor().baseURLDraft(), "http://10.0.0.9:8000/v1");
    EXPECT_TRUE(section().effectiveEndpointIsLocalOrLAN());
}

// Without an AI key the section borrows the translation key, and the translation's model name
// comes with it. Saving an own key ends both at once, and the name goes to the default model.
TEST_F(AIModelSectionModelTest, FallbackToTheTranslationKeyUntilAnAIKeyIsSaved) {
    storeKey(KeyAccount::openAIAPIKey, "sk-translate");
    EXPECT_TRUE(section().showsFallbackTag());
    EXPECT_EQ(section().keyBadge(), (AIKeyBadge{"Fallback Key", false}));
    EXPECT_EQ(section().effectiveModelName(), "translate-model");

    section().editor().editKey("sk-own");
    ASSERT_TRUE(section().editor().saveKey(section().editor().keyDraft()));
    // The resolver reads the key store and not the surface's record, so the own key is put there
    // too; otherwise it would go on borrowing.
    keys->save("sk-own", KeyAccount::aiAPIKey);
    EXPECT_FALSE(section().showsFallbackTag());
    EXPECT_EQ(section().keyBadge(), (AIKeyBadge{"Key Saved", false}));
    EXPECT_EQ(section().effectiveModelName(), AIModelConfig::defaultModel);
}

TEST_F(AIModelSectionModelTest, TheLANTagFollowsTheTypedEndpoint) {
    struct Case {
        std::string draft;
        bool lan;
    };
    stored().baseURL = "https://api.example.com/v1";
    // Loopback and the private ranges 192.168.x.x and 10.x.x.x count as LAN, with or without a
    // port or path. A draft of blanks gives no tag, the same answer as the stored cloud address.
    for (const Case& c :
         {Case{"http://192.168.1.5:11434/v1", true}, Case{"http://localhost:1234/v1", true},
          Case{"https://api.deepseek.com/v1", false}, Case{"   ", false}, Case{"http://10.1.2.3", true}}) {
        SCOPED_TRACE(c.draft);
        section().editor().setFocusedField(EndpointField::baseURL);
        section().editor().editBaseURL(c.draft);
        EXPECT_EQ(section().effectiveEndpointIsLocalOrLAN(), c.lan);
        EXPECT_EQ(stored().baseURL, "https://api.example.com/v1") << "nothing stored while typing";
    }
    // While reusing, the translation endpoint decides, whatever the own draft says.
    surface.configValue.translate.openAIBaseURL = "http://127.0.0.1:1234/v1";
    section().editor().editBaseURL("https://api.deepseek.com/v1");
    section().setReuseTranslateEndpoint(true);
    // The own draft is a cloud address and the translation endpoint is loopback, so a true here
    // can come from the translation side alone.
    EXPECT_TRUE(section().effectiveEndpointIsLocalOrLAN());
}

TEST_F(AIModelSectionModelTest, HeaderTagNamesTheActiveTargetAndTheModelBeingTyped) {
    stored().baseURL = "http://127.0.0.1:11434/v1";
    stored().model = "qwen2.5:7b";
    // With no targets configured the first half of the tag reads "ChatGPT Web", which lets the
    // test watch the model half by itself.
    surface.configValue.ai.askAI.targets.clear();
    EXPECT_EQ(section().headerTag(), "ChatGPT Web · qwen2.5:7b");
    section().editor().setFocusedField(EndpointField::model);
    // The blanks around the draft are trimmed for the tag, although nothing has been saved yet.
    section().editor().editModel("  llama3.1:8b ");
    EXPECT_EQ(section().headerTag(), "ChatGPT Web · llama3.1:8b");
    section().editor().editModel(" ");
    EXPECT_EQ(section().headerTag(), "ChatGPT Web · qwen2.5:7b") << "a blank draft means the stored model";
}

// One typed key goes through three runs: skipped while the translation endpoint is reused, refused
// while storing fails, then stored. The draft has to outlive the first two, because it is not
// typed again before the third.
TEST_F(AIModelSectionModelTest, ATypedKeyIsStoredBeforeARunUnlessTheTranslationEndpointIsReused) {
    EXPECT_TRUE(section().storeTypedKey()) << "an empty key field does not stop a run";
    section().editor().editKey(" sk-typed ");
    section().setReuseTranslateEndpoint(true);
    EXPECT_TRUE(section().storeTypedKey());
    EXPECT_FALSE(surface.storedKeys.contains(KeyAccount::aiAPIKey));
    section().setReuseTranslateEndpoint(false);
    // Makes the surface fail to store a key. The run must then be stopped by a false result, and
    // the editor must show the error.
    surface.keyFailure = std::make_exception_ptr(std::runtime_error("locked"));
    EXPECT_FALSE(section().storeTypedKey());
    EXPECT_TRUE(section().editor().keyStatusIsError());
    surface.keyFailure = nullptr;
    EXPECT_TRUE(section().storeTypedKey());
    EXPECT_EQ(surface.storedKeys.at(KeyAccount::aiAPIKey), "sk-typed");
}

TEST_F(AIModelSectionModelTest, SlidersWriteAtOnceAndOpenTranslateSwitchesPage) {
    struct Case {
        double temperature;
        double timeout;
        double storedTemperature;
        std::int64_t storedTimeout;
    };
    // Temperature goes to the nearest tenth within 0 to 1, timeout to the nearest 15 seconds
    // within 30 to 180. For example 37.5 / 15 is 2.5, which rounds up to 3 steps or 45, while 97 /
    // 15 is about 6.47 and gives 6 steps or 90. Not-a-number lands on the lower bound of either
    // range.
    for (const Case& c : {Case{0.36, 37.5, 0.4, 45}, Case{0.34, 22.5, 0.3, 30}, Case{1.7, 200, 1.0, 180},
                          Case{-0.2, std::nan(""), 0.0, 30}, Case{std::nan(""), 97, 0.0, 90}}) {
        SCOPED_TRACE(c.temperature);
        section().setTemperature(c.temperature);
        section().setTimeout(c.timeout);
        EXPECT_EQ(stored().temperature, c.storedTemperature);
        EXPECT_EQ(stored().timeoutSeconds, c.storedTimeout);
    }
    // A value beyond the slider's range can still be in the configuration. The tag tells the
    // stored 200 while the slider stops at its end, 180.
    stored().timeoutSeconds = 200;
    EXPECT_EQ(section().timeoutTag(), "200s");
    EXPECT_EQ(section().timeoutSliderValue(), 180);

    section().openTranslatePage();
    EXPECT_EQ(surface.page, MainPage::translate);
    EXPECT_EQ(surface.calls.back(), "selectPage:translate");
}

}  // namespace
}  // namespace glimmet
