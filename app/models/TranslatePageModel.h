#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chat/TranslationOutput.h"
#include "app/keys/KeyAccount.h"
#include "app/models/APIKeyEditorModel.h"
#include "app/models/ControlSurface.h"
#include "app/models/EndpointEditorModel.h"
#include "core/support/CancellationToken.h"
#include "core/support/Enumeration.h"

namespace glimmet {

// The text inputs of the translate page, in page order.
enum class TranslateInputField { openAIBaseURL, openAIModel, openAIKey, deepLKey, testInput };

template <>
struct EnumCases<TranslateInputField> {
    static constexpr std::array values{TranslateInputField::openAIBaseURL, TranslateInputField::openAIModel,
                                       TranslateInputField::openAIKey, TranslateInputField::deepLKey,
                                       TranslateInputField::testInput};
    static constexpr std::array<std::string_view, values.size()> names{"openAIBaseURL", "openAIModel",
                                                                       "openAIKey", "deepLKey", "testInput"};
};

constexpr std::string_view rawValue(TranslateInputField value) {
    return EnumCases<TranslateInputField>::names[static_cast<std::size_t>(value)];
}

// The trailing key status of an engine card.
enum class EngineKeyStatus { none, saved, lanDirect, missingSelected, missingIdle };

template <>
struct EnumCases<EngineKeyStatus> {
    static constexpr std::array values{EngineKeyStatus::none, EngineKeyStatus::saved,
                                       EngineKeyStatus::lanDirect, EngineKeyStatus::missingSelected,
                                       EngineKeyStatus::missingIdle};
    static constexpr std::array<std::string_view, values.size()> names{"none", "saved", "lanDirect",
                                                                       "missingSelected", "missingIdle"};
};

constexpr std::string_view rawValue(EngineKeyStatus value) {
    return EnumCases<EngineKeyStatus>::names[static_cast<std::size_t>(value)];
}

// The state and operations of the translate page: engine, languages, the OpenAI-compatible
// endpoint (the shared endpoint editor) and the DeepL key, sharing one key status line, and the
// test translation. Main thread. Destroying the model is the page leaving the screen: drafts are
// committed and a running test is cancelled.
class TranslatePageModel {
  public:
    static constexpr std::string_view englishSample = "Select text. Tap to act.";
    static constexpr std::string_view chineseSample =
        "划词即现，轻点即达。支持离线本地翻译与剪贴板零污染保护。";
    static constexpr std::string_view deepLFreeKeySuffix = ":fx";

    struct LanguageOption {
        std::string code;
        std::string name;
        bool operator==(const LanguageOption&) const = default;
    };
    // The eight menu entries, and one more for a trimmed code that is none of them.
    static std::vector<LanguageOption> languageOptions(std::string_view code);

    explicit TranslatePageModel(ControlSurface& surface);
    ~TranslatePageModel();
    TranslatePageModel(const TranslatePageModel&) = delete;
    TranslatePageModel& operator=(const TranslatePageModel&) = delete;

    // Called after every change of the page's own state.
    std::function<void()> onChange;

    // Lifecycle.
    void appear();
    void disappear();
    void setFocusedField(std::optional<TranslateInputField> field);
    std::optional<TranslateInputField> focusedField() const { return focusedField_; }

    // Engine and languages.
    bool isChineseUI() const;
    TranslationEngine engine() const { return surface_.config().translate.engine; }
    void selectEngine(TranslationEngine engine);
    EngineKeyStatus keyStatus(TranslationEngine card) const;
    void setTargetLanguage(const std::string& code);
    void setSecondaryLanguage(const std::string& code);
    void setShowInlineBubble(bool on);
    void setDeepLUseFreeAPI(bool on);

    // The OpenAI-compatible endpoint card and the keys.
    EndpointEditorModel& openAIEndpoint() { return *openAIEndpoint_; }
    const EndpointEditorModel& openAIEndpoint() const { return *openAIEndpoint_; }
    APIKeyEditorModel& key(KeyAccount account);
    const APIKeyEditorModel& key(KeyAccount account) const;
    bool hasOpenAIKey() const { return openAIEndpoint_->hasKey(); }
    bool hasDeepLKey() const { return deepLKey_.hasKey(); }
    void refreshKeyPresence();
    // The address the stored OpenAI-compatible key belongs to, when the endpoint set now is
    // another: the key is not sent there until the person confirms it; the line that says so,
    // the button's title, and the confirmation.
    std::optional<std::string> openAIKeyHeldForOtherAddress() const;
    std::string openAIKeyHeldLine() const;
    std::string confirmKeyAddressTitle() const;
    void confirmOpenAIKeyAddress();
    // The status line of the last key save or removal on either card.
    const KeyStatusLine& keyStatusLine() const { return deepLKey_.status(); }

    // The test panel.
    const std::string& testInput() const { return testInput_; }
    void setTestInput(std::string text);
    bool canRunTest() const;
    bool isTesting() const { return isTesting_; }
    void runTranslationTest();
    void swapTestSample();
    void clearTranslationCache();
    std::string testEngineLabel() const;
    std::optional<std::string> testTimingText() const;
    const std::optional<TranslationOutput>& testOutput() const { return testOutput_; }
    const std::string& testStreamingText() const { return testStreamingText_; }
    const std::string& testStreamingEngineName() const { return testStreamingEngineName_; }
    const std::string& testStreamingSourceCode() const { return testStreamingSourceCode_; }
    const std::string& testStreamingTargetCode() const { return testStreamingTargetCode_; }
    const std::optional<std::string>& testErrorMessage() const { return testErrorMessage_; }
    std::optional<std::int64_t> testTTFTMs() const { return testTTFTMs_; }
    std::optional<std::int64_t> testElapsedMs() const { return testElapsedMs_; }
    bool showsResultBox() const { return testOutput_ || (isTesting_ && !testStreamingText_.empty()); }
    bool isStreaming() const { return isTesting_ && !testOutput_; }

  private:
    std::string text(std::string_view chinese, std::string_view english) const;
    void changed();
    void cancelTest();
    void applyTestPartial(const std::string& partial, const std::string& engineName,
                          const CancellationToken& token, Scheduler::TimePoint start);
    void finishTest(const TranslationResult& result, const CancellationToken& token,
                    Scheduler::TimePoint start, const TranslateConfig& settings, std::int64_t charCount);
    std::string testErrorText(const std::exception_ptr& error) const;
    double millisecondsSince(Scheduler::TimePoint start) const;

    ControlSurface& surface_;
    bool shown_ = false;
    const std::unique_ptr<EndpointEditorModel> openAIEndpoint_;
    APIKeyEditorModel deepLKey_;
    std::string testInput_{englishSample};
    bool isTesting_ = false;
    std::optional<TranslationOutput> testOutput_;
    std::string testStreamingText_;
    std::string testStreamingEngineName_;
    std::string testStreamingSourceCode_;
    std::string testStreamingTargetCode_;
    std::optional<std::string> testErrorMessage_;
    std::optional<std::int64_t> testTTFTMs_;
    std::optional<std::int64_t> testElapsedMs_;
    std::optional<CancellationToken> testToken_;
    std::optional<TranslateInputField> focusedField_;
    // Set while the model lives; pending callbacks check it.
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace glimmet
