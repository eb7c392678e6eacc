/*
 * Answers what the settings page's AI section shows and carries out its switch and page links.
 * Apart from the editor it keeps no state of its own: getters read the config, the key location
 * and the endpoint facts anew. Writes go to the surface, and changed() tells the page to read
 * again, whether the cause was the editor, the surface or the reuse switch.
 */
#include "app/models/AISettingsSectionModel.h"

#include "app/localization/Localization.h"

namespace glimmet {

namespace {

std::string sectionPick(bool chinese, const char* zh, const char* en) {
    return chinese ? zh : en;
}

}  // namespace

AISettingsSectionModel::AISettingsSectionModel(ControlSurface& surface)
    : surface_(surface), editor_(surface, aiEndpointBinding(surface, AIEndpointView::settingsSection)) {
    connect(&editor_, &EndpointEditorModel::changed, this, &AISettingsSectionModel::changed);
    // Config and keys belong to the surface and can change from elsewhere, so its signal is
    // relayed too; without it the section could go on showing old values.
    connect(&surface_, &ControlSurface::stateChanged, this, &AISettingsSectionModel::changed);
}

AISettingsSectionModel::~AISettingsSectionModel() = default;

bool AISettingsSectionModel::isChinese() const {
    return isChineseLanguage(surface_.config().language);
}

bool AISettingsSectionModel::reusesTranslateEndpoint() const {
    return surface_.config().ai.model.useTranslateOpenAIConfig;
}

void AISettingsSectionModel::setReuseTranslateEndpoint(bool reuse) {
    // The config is written only when the value differs. The steps below run either way, so
    // setting the same value still clears the test line and emits changed().
    if (reuse != reusesTranslateEndpoint()) {
        surface_.updateConfig(
            [reuse](AppConfig& config) { config.ai.model.useTranslateOpenAIConfig = reuse; });
    }
    // A result of the other endpoint would mislead.
    editor_.clearTestMessage();
    editor_.refreshKeyPresence();
    emit changed();
}

bool AISettingsSectionModel::hasTranslateKey() const {
    return surface_.apiKeyLocation(KeyAccount::openAIAPIKey) != KeyLocation::none;
}

AIEndpointFacts AISettingsSectionModel::facts() const {
    // The translate key is looked up on each call, so no refresh has to come before reading the
    // facts.
    return AIEndpointFacts::of(surface_, editor_, hasTranslateKey());
}

ResolvedAIConfig AISettingsSectionModel::resolved() const {
    return facts().resolved;
}

bool AISettingsSectionModel::lanDirect() const {
    return facts().isLocalOrLAN;
}

bool AISettingsSectionModel::showsFallbackTag() const {
    return facts().showsFallbackTag;
}

AIKeyBadge AISettingsSectionModel::keyBadge() const {
    return facts().keyBadge;
}

std::string AISettingsSectionModel::keyFieldPlaceholder() const {
    const bool chinese = isChinese();
    // The placeholder names the store that really holds the key.
    switch (editor_.keyLocation()) {
        case KeyLocation::keyring:
            return sectionPick(chinese, "系统钥匙环已保存 AI 密钥（输入新密钥可更新）",
                               "AI key saved in the system keyring (enter a new key to replace)");
        case KeyLocation::file:
            return sectionPick(chinese, "私有文件已保存 AI 密钥（输入新密钥可更新）",
                               "AI key saved in a private file (enter a new key to replace)");
        case KeyLocation::none:
            break;
    }
    // Reached only when no AI key is stored, so a dedicated key takes precedence over the fallback
    // text. Without a key or a fallback, the field shows just the usual key prefix as a hint.
    if (resolved().isUsingTranslateFallback) {
        return sectionPick(chinese, "当前自动继承翻译密钥（也可填入独立 AI Key）",
                           "Using Translate key (or enter a dedicated AI key)");
    }
    return "sk-…";
}

std::string AISettingsSectionModel::inheritedEndpoint() const {
    return facts().inheritedEndpointLine;
}

bool AISettingsSectionModel::inheritedEndpointReady() const {
    return facts().inheritedEndpointReady;
}

void AISettingsSectionModel::openTranslatePage() {
    surface_.selectPage(MainPage::translate);
}

void AISettingsSectionModel::openAIPage() {
    surface_.selectPage(MainPage::ai);
}

void AISettingsSectionModel::appear() {
    editor_.appear();
}

void AISettingsSectionModel::disappear() {
    editor_.disappear();
}

}  // namespace glimmet
