/*
 * Supplies the AI page with its endpoint state and texts, and writes the page's choices back to
 * the configuration. The endpoint getters go through facts(), which combines the surface's config,
 * the editor's drafts and the translate key flag cached here. Settings are written with
 * updateConfig() on the surface, while a typed key is saved by the editor. Because the key flag is
 * a copy, refreshKeyPresence() has to run before changed() makes the page read again.
 */
#include "app/models/AIModelSectionModel.h"

#include <QPointer>

#include "app/localization/Localization.h"
#include "app/models/AITuningValues.h"
#include "app/models/SurfaceTexts.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {

// The key flag is read during construction, so facts() has a current value even before the first
// appear(). The editor's changed() is passed on, which lets the page listen to one object.
AIModelSectionModel::AIModelSectionModel(ControlSurface& surface)
    : surface_(surface),
      editor_(std::make_unique<EndpointEditorModel>(surface,
                                                    aiEndpointBinding(surface, AIEndpointView::aiPage))) {
    connect(editor_.get(), &EndpointEditorModel::changed, this, &AIModelSectionModel::changed);
    refreshKeyPresence();
}

AIModelSectionModel::~AIModelSectionModel() = default;

bool AIModelSectionModel::isChinese() const {
    return isChineseLanguage(surface_.config().language);
}

void AIModelSectionModel::appear() {
    editor_->appear();
    // The translate key may have been stored or removed while the page was off screen, so the flag
    // is read again before the signal.
    refreshKeyPresence();
    emit changed();
}

void AIModelSectionModel::disappear() {
    editor_->disappear();
}

AIEndpointFacts AIModelSectionModel::facts() const {
    return AIEndpointFacts::of(surface_, *editor_, hasTranslateKey_);
}

ResolvedAIConfig AIModelSectionModel::resolved() const {
    return facts().resolved;
}

bool AIModelSectionModel::reusesTranslateEndpoint() const {
    return surface_.config().ai.model.useTranslateOpenAIConfig;
}

bool AIModelSectionModel::effectiveEndpointIsLocalOrLAN() const {
    return facts().isLocalOrLAN;
}

std::string AIModelSectionModel::effectiveModelName() const {
    // A model name of blanks counts as missing: " \n" trims to nothing and gives defaultModel,
    // while " abc " gives "abc". Building the std::string in this statement keeps the text after
    // the temporary from resolved() is gone.
    const std::string model(unicode::trimWhitespaceAndNewlines(resolved().model));
    return model.empty() ? std::string(AIModelConfig::defaultModel) : model;
}

std::string AIModelSectionModel::headerTag() const {
    return surface_.config().ai.activeAskAITarget().displayName(
               isChineseLanguage(surface_.config().language)) +
           " · " + effectiveModelName();
}

bool AIModelSectionModel::showsFallbackTag() const {
    return facts().showsFallbackTag;
}

AIKeyBadge AIModelSectionModel::keyBadge() const {
    return facts().keyBadge;
}

std::string AIModelSectionModel::inheritedEndpointLine() const {
    return facts().inheritedEndpointLine;
}

bool AIModelSectionModel::inheritedEndpointReady() const {
    return facts().inheritedEndpointReady;
}

void AIModelSectionModel::setReuseTranslateEndpoint(bool reuse) {
    // The coordinator warms the connection itself when this setting changes.
    surface_.updateConfig([reuse](AppConfig& config) { config.ai.model.useTranslateOpenAIConfig = reuse; });
    editor_->clearTestMessage();
    // The editor and this section look up keys separately, so both refresh before changed() is
    // emitted.
    editor_->refreshKeyPresence();
    refreshKeyPresence();
    emit changed();
}

void AIModelSectionModel::openTranslatePage() {
    surface_.selectPage(MainPage::translate);
}

double AIModelSectionModel::temperatureSliderValue() const {
    return AITuningValues::temperatureSliderValue(surface_.config().ai.model);
}

double AIModelSectionModel::timeoutSliderValue() const {
    return AITuningValues::timeoutSliderValue(surface_.config().ai.model);
}

void AIModelSectionModel::setTemperature(double value) {
    // Rounding happens before the write, so the config gets a tenth from 0 to 1: a slider at 0.34
    // stores 0.3.
    const double stored = AITuningValues::storedTemperature(value);
    surface_.updateConfig([stored](AppConfig& config) { config.ai.model.temperature = stored; });
}

void AIModelSectionModel::setTimeout(double value) {
    const std::int64_t stored = AITuningValues::storedTimeout(value);
    surface_.updateConfig([stored](AppConfig& config) { config.ai.model.timeoutSeconds = stored; });
}

std::string AIModelSectionModel::temperatureTag() const {
    return AITuningValues::temperatureTag(surface_.config().ai.model);
}

std::string AIModelSectionModel::timeoutTag() const {
    return AITuningValues::timeoutTag(surface_.config().ai.model);
}

bool AIModelSectionModel::storeTypedKey() {
    // Having nothing to store counts as success, because false is reserved for a failed save. A
    // draft typed before the translation endpoint was reused stays in the editor.
    if (reusesTranslateEndpoint() || !editor_->canSaveKey()) {
        return true;
    }
    return editor_->saveKey(editor_->keyDraft());
}

std::optional<std::string> AIModelSectionModel::keyHeldForOtherAddress() const {
    return surface_.apiKeyHeldForOtherAddress(KeyAccount::aiAPIKey);
}

std::string AIModelSectionModel::keyHeldLine() const {
    const std::optional<std::string> held = keyHeldForOtherAddress();
    if (!held) {
        return {};
    }
    const SurfaceTexts t(std::nullopt, surface_.config().language);
    return t.pair("已保存的 AI Key 属于 ", "The stored AI key belongs to ") + *held +
           t.pair("，不会发往当前地址。若信任当前地址，可为它使用这个 Key。",
                  " and is not sent to the address set now. If you trust this address, use the key for it.");
}

std::string AIModelSectionModel::confirmKeyAddressTitle() const {
    return SurfaceTexts(std::nullopt, surface_.config().language)
        .pair("为此地址使用已存的 Key", "Use the Stored Key Here");
}

void AIModelSectionModel::confirmKeyAddress() {
    // The answer may come after this model is destroyed; QPointer is then null and nothing is
    // emitted. The outcome itself is not examined: listeners of changed() can ask
    // keyHeldForOtherAddress() again.
    surface_.confirmAPIKeyAddress(KeyAccount::aiAPIKey, [self = QPointer(this)](const KeyOperationOutcome&) {
        if (self) {
            emit self->changed();
        }
    });
}

void AIModelSectionModel::refreshKeyPresence() {
    hasTranslateKey_ = surface_.apiKeyLocation(KeyAccount::openAIAPIKey) != KeyLocation::none;
}

}  // namespace glimmet
