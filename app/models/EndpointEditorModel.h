#pragma once

#include <QObject>
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/ConnectionTestResult.h"
#include "app/ai/ModelListResult.h"
#include "app/keys/KeyAccount.h"
#include "app/models/APIKeyEditorModel.h"
#include "app/models/ControlSurface.h"
#include "core/support/Enumeration.h"

namespace glimmet {

// A one-click endpoint: the chip's title, the base URL and the model it writes.
struct EndpointPreset {
    std::string id;
    std::string title;
    std::string baseURL;
    std::string model;
    bool operator==(const EndpointPreset&) const = default;
};

// The editor's text fields.
enum class EndpointField { baseURL, model, apiKey };

constexpr std::string_view rawValue(EndpointField field) {
    switch (field) {
        case EndpointField::baseURL:
            return "baseURL";
        case EndpointField::model:
            return "model";
        case EndpointField::apiKey:
            return "apiKey";
    }
    return "";
}

template <>
struct EnumCases<EndpointField> {
    static constexpr std::array values{EndpointField::baseURL, EndpointField::model, EndpointField::apiKey};
};

// Which settings one editor edits and how its endpoint is asked; the AI endpoint and the
// translation engine's OpenAI-compatible endpoint are two bindings of the same editor.
struct EndpointBinding {
    using ModelsDone = std::function<void(ModelListResult)>;
    using TestDone = std::function<void(ConnectionTestResult)>;

    std::function<std::string(const AppConfig&)> baseURL;
    std::function<std::string(const AppConfig&)> model;
    std::function<void(AppConfig&, const std::string&)> setBaseURL;
    std::function<void(AppConfig&, const std::string&)> setModel;
    std::string defaultBaseURL;
    std::string defaultModel;
    KeyAccount keyAccount = KeyAccount::aiAPIKey;
    std::vector<EndpointPreset> presets;
    // Whether the editor's own key is used (a typed key is stored before a request).
    std::function<bool(const AppConfig&)> usesOwnKey = [](const AppConfig&) { return true; };
    // The endpoint's models and the connection test, with the settings as committed.
    std::function<void(const AppConfig&, ModelsDone)> fetchModels;
    std::function<void(const AppConfig&, TestDone)> testConnection;
    // The key's name in the status lines, Chinese and English ("AI API Key", "AI API key").
    std::string keyNameChinese;
    std::string keyNameEnglish;
    // The fetch's success line for a count.
    std::function<std::string(std::size_t count, bool chinese)> fetchedText;
    // What else an endpoint change written to the settings (given as written) and a key stored or
    // removed bring along, such as emptying a cache of answers from the old endpoint.
    std::function<void(const AppConfig&)> afterEndpointCommit;
    std::function<void()> afterKeyChange;
};

// The endpoint editor shared by the AI page, the AI section of the settings page and the
// translation page: base URL and model drafts that follow their setting unless their field has
// focus and reach it on Return, focus loss, a preset or menu choice, a fetch, a test, a run and
// when the page goes, or 350 ms after the last keystroke; the key's save and removal; the model
// list and the connection test. Main thread.
class EndpointEditorModel final : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds draftSaveDelay{350};

    EndpointEditorModel(ControlSurface& surface, EndpointBinding binding);
    ~EndpointEditorModel() override;

    const EndpointBinding& binding() const { return binding_; }
    bool isChinese() const;

    // Drafts and focus.
    const std::string& baseURLDraft() const { return baseURLDraft_; }
    const std::string& modelDraft() const { return modelDraft_; }
    const std::string& keyDraft() const { return key_.draft(); }
    std::optional<EndpointField> focusedField() const { return focused_; }
    // The stored settings with the trimmed drafts laid over them (a blank draft keeps the stored value).
    AppConfig draftConfig() const;
    // The base URL requests would go to now: the trimmed draft, or the stored one for a blank draft.
    std::string effectiveBaseURL() const;
    bool draftIsLocalOrLAN() const;
    bool isDraftSavePending() const;

    // Presets.
    bool isPresetSelected(const EndpointPreset& preset) const;

    // The key.
    APIKeyEditorModel& key() { return key_; }
    const APIKeyEditorModel& key() const { return key_; }
    bool hasKey() const { return key_.hasKey(); }
    KeyLocation keyLocation() const { return key_.location(); }
    bool keyringUsable() const { return key_.keyringUsable(); }
    // Where a key of this editor is kept, for the note beside the key field.
    std::string keyStorageNote() const { return key_.storageNote(); }
    std::string saveKeyButtonTitle() const { return key_.saveButtonTitle(); }
    bool canSaveKey() const { return key_.canSave(); }
    const std::optional<std::string>& keyStatusMessage() const { return key_.status().message; }
    bool keyStatusIsError() const { return key_.status().isError; }

    // The model list.
    const std::vector<std::string>& availableModels() const { return availableModels_; }
    bool isFetchingModels() const { return isFetching_; }
    const std::optional<std::string>& fetchMessage() const { return fetchMessage_; }
    bool fetchIsError() const { return fetchIsError_; }

    // The connection test.
    bool isTestingConnection() const { return isTesting_; }
    const std::optional<std::string>& testMessage() const { return testMessage_; }
    bool testSucceeded() const { return testSucceeded_; }
    void clearTestMessage();

    // The page came on screen: drafts from the settings, the key's presence read again.
    void appear();
    // The page went: the drafts are committed with defaults; the fetch and the test are abandoned.
    void disappear();

    void editBaseURL(std::string text);
    void editModel(std::string text);
    void editKey(std::string text);
    void setFocusedField(std::optional<EndpointField> field);
    // Return in a field.
    void submit(EndpointField field);
    void applyPreset(const EndpointPreset& preset);
    void selectModel(const std::string& model);
    // Stores a typed key; false only when storing failed.
    bool saveKey(std::string_view text) { return key_.save(text); }
    void clearKey() { key_.clear(); }
    void fetchModels();
    void testConnection();
    // What a request of the page does first: the drafts committed with defaults and a typed key
    // stored; false when the key could not be stored (nothing should be sent then).
    bool prepareForRequest();
    // Writes the trimmed drafts that differ from the settings; a blank draft becomes the default
    // (shown in its field) with `restoreDefaults`, and keeps the stored value otherwise.
    void commitDrafts(bool restoreDefaults);
    void refreshKeyPresence() { key_.refreshPresence(); }

  signals:
    void changed();

  private:
    void settingsChanged();
    void scheduleDraftSave();
    void abandonStaleFetch();

    ControlSurface& surface_;
    const EndpointBinding binding_;
    std::string baseURLDraft_;
    std::string modelDraft_;
    std::string seenBaseURL_;
    std::string seenModel_;
    std::optional<EndpointField> focused_;
    std::unique_ptr<ScheduledCall> draftSave_;

    APIKeyEditorModel key_;

    std::vector<std::string> availableModels_;
    bool isFetching_ = false;
    std::optional<std::string> fetchMessage_;
    bool fetchIsError_ = false;
    std::uint64_t fetchGeneration_ = 0;
    std::string fetchBaseURL_;

    bool isTesting_ = false;
    std::optional<std::string> testMessage_;
    bool testSucceeded_ = false;
    std::uint64_t testGeneration_ = 0;

    const std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace glimmet
