/*
 * Runs an editor for an endpoint's address, model and key, with the binding supplying the
 * accessors, defaults and requests for the endpoint at hand. Typed address and model text lives in
 * drafts, saved after a delay or at once when a field loses focus, is submitted or a request needs
 * it; commitDrafts is the one place that writes them to the settings. Changes made elsewhere
 * arrive through settingsChanged, which compares them with the last values seen. Fetches and tests
 * carry a generation number, so that a late answer can be recognised and dropped.
 */
#include "app/models/EndpointEditorModel.h"

#include <exception>
#include <utility>

#include "app/localization/Localization.h"
#include "core/net/LocalEndpoints.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/UserFacingError.h"

namespace glimmet {

namespace {

std::string trimmedDraft(std::string_view text) {
    return std::string(unicode::trimWhitespaceAndNewlines(text));
}

// Lowers ASCII letters only and keeps all other bytes, so the result does not depend on the locale
// and UTF-8 sequences stay intact.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string endpointErrorText(const std::exception_ptr& error, const std::string& language) {
    return error ? userDescriptionOf(error, isChineseLanguage(language)) : std::string();
}

}  // namespace

// The key editor is built from fields of binding_, so binding_ has to be declared before key_.
// Drafts and seen values are filled before the signal is connected, which gives settingsChanged a
// valid state to compare with.
EndpointEditorModel::EndpointEditorModel(ControlSurface& surface, EndpointBinding binding)
    : surface_(surface),
      binding_(std::move(binding)),
      key_(surface, binding_.keyAccount, binding_.keyNameChinese, binding_.keyNameEnglish) {
    seenBaseURL_ = binding_.baseURL(surface_.config());
    seenModel_ = binding_.model(surface_.config());
    baseURLDraft_ = seenBaseURL_;
    modelDraft_ = seenModel_;
    key_.onChange = [this] { emit changed(); };
    key_.afterKeyChange = binding_.afterKeyChange;
    connect(&surface_, &ControlSurface::stateChanged, this, &EndpointEditorModel::settingsChanged);
}

EndpointEditorModel::~EndpointEditorModel() = default;

bool EndpointEditorModel::isChinese() const {
    return isChineseLanguage(surface_.config().language);
}

// Builds a copy of the settings with the drafts laid over it and saves nothing. A blank draft
// leaves the stored value in place, so a request does not go out with an empty address because of
// it.
AppConfig EndpointEditorModel::draftConfig() const {
    AppConfig config = surface_.config();
    const std::string base = trimmedDraft(baseURLDraft_);
    const std::string model = trimmedDraft(modelDraft_);
    if (!base.empty()) {
        binding_.setBaseURL(config, base);
    }
    if (!model.empty()) {
        binding_.setModel(config, model);
    }
    return config;
}

std::string EndpointEditorModel::effectiveBaseURL() const {
    const std::string base = trimmedDraft(baseURLDraft_);
    return base.empty() ? binding_.baseURL(surface_.config()) : base;
}

bool EndpointEditorModel::draftIsLocalOrLAN() const {
    return LocalEndpoints::isLocalOrLANBaseURL(effectiveBaseURL());
}

bool EndpointEditorModel::isDraftSavePending() const {
    return draftSave_ && draftSave_->isPending();
}

bool EndpointEditorModel::isPresetSelected(const EndpointPreset& preset) const {
    return lowered(trimmedDraft(baseURLDraft_)) == lowered(preset.baseURL);
}

void EndpointEditorModel::clearTestMessage() {
    if (testMessage_) {
        testMessage_.reset();
        emit changed();
    }
}

// Takes the stored values afresh and overwrites both drafts; disappear has committed earlier
// typing by then.
void EndpointEditorModel::appear() {
    const AppConfig& config = surface_.config();
    seenBaseURL_ = binding_.baseURL(config);
    seenModel_ = binding_.model(config);
    baseURLDraft_ = seenBaseURL_;
    modelDraft_ = seenModel_;
    key_.refreshPresence();
    emit changed();
}

void EndpointEditorModel::disappear() {
    // Commits first, while the drafts still hold the last typed text.
    commitDrafts(true);
    draftSave_.reset();
    // Answers of the fetch and the test that are still out change nothing; the busy marks go
    // so the buttons work when the page comes back.
    ++fetchGeneration_;
    ++testGeneration_;
    isFetching_ = false;
    isTesting_ = false;
    focused_.reset();
    emit changed();
}

void EndpointEditorModel::editBaseURL(std::string text) {
    // Setting a field to the text it already has, as a view may do when it refreshes, starts no
    // save.
    if (text == baseURLDraft_) {
        return;
    }
    baseURLDraft_ = std::move(text);
    scheduleDraftSave();
    emit changed();
}

void EndpointEditorModel::editModel(std::string text) {
    if (text == modelDraft_) {
        return;
    }
    modelDraft_ = std::move(text);
    scheduleDraftSave();
    emit changed();
}

void EndpointEditorModel::editKey(std::string text) {
    key_.edit(std::move(text));
}

void EndpointEditorModel::setFocusedField(std::optional<EndpointField> field) {
    if (field == focused_) {
        return;
    }
    const std::optional<EndpointField> previous = focused_;
    // Changed before the commit, whose changed signal then already finds the new focus.
    focused_ = field;
    // Leaving the address or the model saves at once and fills a blank field with its default.
    // Leaving the key field triggers nothing here.
    if (previous == EndpointField::baseURL || previous == EndpointField::model) {
        commitDrafts(true);
    }
    emit changed();
}

void EndpointEditorModel::submit(EndpointField field) {
    if (field == EndpointField::apiKey) {
        key_.saveDraft();
    } else {
        commitDrafts(true);
    }
}

void EndpointEditorModel::applyPreset(const EndpointPreset& preset) {
    baseURLDraft_ = preset.baseURL;
    modelDraft_ = preset.model;
    // The listed models came from the previous endpoint and may not exist at the preset's.
    availableModels_.clear();
    fetchMessage_.reset();
    commitDrafts(true);
    emit changed();
}

void EndpointEditorModel::selectModel(const std::string& model) {
    modelDraft_ = model;
    commitDrafts(true);
    emit changed();
}

// Makes sure a request runs on what the user sees. The drafts are committed first, because whether
// an own key is used is asked of the stored settings. Returns false only if a key draft had to be
// saved and that failed, in which case the fetch or test does not start.
bool EndpointEditorModel::prepareForRequest() {
    commitDrafts(true);
    if (binding_.usesOwnKey(surface_.config()) && key_.canSave()) {
        return key_.saveDraft();
    }
    return true;
}

void EndpointEditorModel::fetchModels() {
    if (!binding_.fetchModels || !prepareForRequest()) {
        return;
    }
    // With the counter at 4, two fetches in a row get 5 and 6; when the answer to 5 arrives it no
    // longer equals the counter and is dropped.
    const std::uint64_t generation = ++fetchGeneration_;
    isFetching_ = true;
    fetchMessage_.reset();
    fetchIsError_ = false;
    const AppConfig config = draftConfig();
    // Remembered so that abandonStaleFetch can tell when the stored address has moved away from
    // the one being asked.
    fetchBaseURL_ = binding_.baseURL(config);
    emit changed();
    // The weak pointer expires with the model. The callback has to test it before anything else,
    // because the remaining conditions read members.
    binding_.fetchModels(config, [this, life = std::weak_ptr<bool>(life_), generation,
                                  base = fetchBaseURL_](ModelListResult result) {
        // A superseded fetch, or one for an endpoint that is no longer the stored one, changes nothing.
        if (life.expired() || generation != fetchGeneration_ || base != binding_.baseURL(surface_.config())) {
            return;
        }
        isFetching_ = false;
        if (result.ok()) {
            availableModels_ = std::move(result.models);
            fetchIsError_ = false;
            fetchMessage_ = binding_.fetchedText(availableModels_.size(), isChinese());
        } else {
            fetchIsError_ = true;
            fetchMessage_ = endpointErrorText(result.error, surface_.config().language);
        }
        emit changed();
    });
}

void EndpointEditorModel::testConnection() {
    if (!binding_.testConnection || !prepareForRequest()) {
        return;
    }
    const std::uint64_t generation = ++testGeneration_;
    isTesting_ = true;
    testMessage_.reset();
    emit changed();
    binding_.testConnection(draftConfig(), [this, life = std::weak_ptr<bool>(life_),
                                            generation](ConnectionTestResult result) {
        // The test compares no address; a newer test or disappear makes its answer stale by
        // raising the generation.
        if (life.expired() || generation != testGeneration_) {
            return;
        }
        isTesting_ = false;
        testSucceeded_ = result.ok();
        if (result.ok()) {
            const std::string latency = std::to_string(result.success->latencyMs);
            testMessage_ = isChinese() ? "✓ 已连通（" + result.success->model + "）· " + latency + " ms"
                                       : "✓ Connected (" + result.success->model + ") · " + latency + " ms";
        } else {
            testMessage_ = endpointErrorText(result.error, surface_.config().language);
        }
        emit changed();
    });
}

// The flag decides what a blank draft means. With true the default is put into both the field and
// the settings. With false the stored value is kept and the field stays blank, so a user who
// clears the address to type another does not see text appear when the timer fires.
void EndpointEditorModel::commitDrafts(bool restoreDefaults) {
    draftSave_.reset();
    const AppConfig& config = surface_.config();
    // The trimmed text is what gets stored; a draft that is not blank keeps its outer spaces on
    // screen.
    std::string base = trimmedDraft(baseURLDraft_);
    std::string model = trimmedDraft(modelDraft_);
    if (base.empty()) {
        if (restoreDefaults) {
            base = binding_.defaultBaseURL;
            baseURLDraft_ = base;
        } else {
            base = binding_.baseURL(config);
        }
    }
    if (model.empty()) {
        if (restoreDefaults) {
            model = binding_.defaultModel;
            modelDraft_ = model;
        } else {
            model = binding_.model(config);
        }
    }
    // Identical values are not written again, so losing focus without an edit causes no settings
    // update and no afterEndpointCommit call.
    if (base != binding_.baseURL(config) || model != binding_.model(config)) {
        // Seen before the write, so the echo of this write does not count as a change from elsewhere.
        seenBaseURL_ = base;
        seenModel_ = model;
        surface_.updateConfig([this, &base, &model](AppConfig& edited) {
            binding_.setBaseURL(edited, base);
            binding_.setModel(edited, model);
        });
        if (binding_.afterEndpointCommit) {
            // Handed the settings as they stand after the write.
            binding_.afterEndpointCommit(surface_.config());
        }
        abandonStaleFetch();
    }
    emit changed();
}

// Runs on every state change of the surface, so it first finds out whether the address or the
// model moved at all. A focused field keeps the user's text while the seen value still advances:
// if the stored address goes from A to B during typing, the draft stays and the next commit writes
// it over B.
void EndpointEditorModel::settingsChanged() {
    const AppConfig& config = surface_.config();
    const std::string base = binding_.baseURL(config);
    const std::string model = binding_.model(config);
    bool moved = false;
    if (base != seenBaseURL_) {
        seenBaseURL_ = base;
        if (focused_ != EndpointField::baseURL) {
            baseURLDraft_ = base;
        }
        moved = true;
    }
    if (model != seenModel_) {
        seenModel_ = model;
        if (focused_ != EndpointField::model) {
            modelDraft_ = model;
        }
        moved = true;
    }
    abandonStaleFetch();
    if (moved) {
        emit changed();
    }
}

void EndpointEditorModel::scheduleDraftSave() {
    // Passes false because the user may still be typing; a blank field is filled only by the
    // commits that pass true.
    draftSave_ = surface_.scheduler().schedule(draftSaveDelay, [this] { commitDrafts(false); });
}

void EndpointEditorModel::abandonStaleFetch() {
    // Only the address is compared, so picking another model lets a running fetch finish. Raising
    // the generation makes the late answer void, and clearing the busy mark here is needed because
    // that answer will return before it does so.
    if (isFetching_ && fetchBaseURL_ != binding_.baseURL(surface_.config())) {
        ++fetchGeneration_;
        isFetching_ = false;
        emit changed();
    }
}

}  // namespace glimmet
