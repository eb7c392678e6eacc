/*
 * Turns what the user does on the custom actions page into configuration edits made through the
 * control surface, and raises the notices that report them. An optional draft marks the editor as
 * open; saving from the editor reads its flag, clears it and then stores the action. Quick
 * templates take the same storing path once a duplicate check has passed. The two ecosystem
 * presets each consist of two settings that are switched together in one update.
 */
#include "app/models/CustomActionsPageModel.h"

#include <algorithm>

#include "app/models/ActionsPageTexts.h"
#include "app/models/CustomActionTexts.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Uuid.h"

namespace glimmet {
namespace {

std::string quotedActionName(const std::string& name, bool isChineseUI) {
    return isChineseUI ? "「" + name + "」" : "\"" + name + "\"";
}

}  // namespace

CustomActionsPageModel::CustomActionsPageModel(ControlSurface& surface) : surface_(surface) {}

bool CustomActionsPageModel::isChineseUI() const {
    return ActionsPageTexts::isChineseUI(config().language);
}

void CustomActionsPageModel::presentNewActionEditor() {
    editorDraft_ = CustomActionDraft::makeNew();
}

void CustomActionsPageModel::presentEditor(const CustomActionConfig& action) {
    editorDraft_ = CustomActionDraft::fromConfig(action);
}

void CustomActionsPageModel::editorSaved(const CustomActionConfig& action) {
    // The flag has to be read before the draft is cleared. Without an open draft the action counts
    // as new and is appended.
    const bool isNew = !editorDraft_ || editorDraft_->isNew;
    // Cleared ahead of the save, so code that the update or the notice sets off finds the editor
    // already closed.
    editorDraft_.reset();
    saveCustomAction(action, isNew);
}

void CustomActionsPageModel::editorCancelled() {
    editorDraft_.reset();
}

void CustomActionsPageModel::saveCustomAction(const CustomActionConfig& saved, bool isNew) {
    // A copy, because the argument may refer to an entry of the list that the update changes, and
    // the name is needed again for the notice afterwards.
    const CustomActionConfig action = saved;
    surface_.updateConfig([&action, isNew](AppConfig& edited) {
        auto& actions = edited.customActions;
        // A new action skips the search by starting at end(), so it is appended even if its id
        // were already stored. An edit looks for its id and replaces that entry in place, which
        // keeps its position in the list.
        const auto stored =
            isNew ? actions.end() : std::ranges::find(actions, action.id, &CustomActionConfig::id);
        if (stored != actions.end()) {
            *stored = action;
        } else {
            actions.push_back(action);
        }
    });
    // The notice reports what was asked for, also when an edited action was gone and appended.
    const bool zh = isChineseUI();
    const std::string name = quotedActionName(action.name, zh);
    if (isNew) {
        surface_.showNotice(zh ? "已添加自定义动作" + name : "Added custom action " + name);
    } else {
        surface_.showNotice(zh ? "已更新自定义动作" + name : "Updated custom action " + name);
    }
}

void CustomActionsPageModel::setCustomActionEnabled(const std::string& id, bool enabled) {
    // A copy: the caller's text may live in the list being edited.
    surface_.updateConfig([id = std::string(id), enabled](AppConfig& edited) {
        // An id that is not in the list leaves the actions as they are.
        if (const auto stored = std::ranges::find(edited.customActions, id, &CustomActionConfig::id);
            stored != edited.customActions.end()) {
            stored->enabled = enabled;
        }
    });
}

void CustomActionsPageModel::deleteCustomAction(const std::string& idToDelete) {
    // A copy, because the id may belong to an entry that erase_if is about to remove or move over
    // while it still compares against it.
    const std::string id = idToDelete;
    const auto& actions = config().customActions;
    const auto first = std::ranges::find(actions, id, &CustomActionConfig::id);
    // The name is copied out before the update, since the entry it comes from no longer exists
    // when the notice is built.
    const std::optional<std::string> name =
        first != actions.end() ? std::optional(first->name) : std::nullopt;
    surface_.updateConfig([&id](AppConfig& edited) {
        std::erase_if(edited.customActions, [&id](const auto& a) { return a.id == id; });
    });
    if (name) {
        const bool zh = isChineseUI();
        surface_.showNotice(zh ? "已删除" + quotedActionName(*name, zh)
                               : "Deleted " + quotedActionName(*name, zh));
    }
}

// Only the template text counts, not the id or the name, so a renamed action still marks its
// preset as added. The stored side alone is trimmed: a stored "abc" with a trailing line break
// matches the preset "abc".
bool CustomActionsPageModel::isTemplateAdded(const QuickTemplatePreset& preset) const {
    return std::ranges::any_of(config().customActions, [&preset](const CustomActionConfig& action) {
        return unicode::trimWhitespaceAndNewlines(action.template_) == preset.template_;
    });
}

void CustomActionsPageModel::addQuickTemplate(const QuickTemplatePreset& preset) {
    const bool zh = isChineseUI();
    const std::string& name = zh ? preset.titleZH : preset.titleEN;
    if (isTemplateAdded(preset)) {
        surface_.showNotice(zh ? "模板「" + name + "」已在列表中" : "\"" + name + "\" is already added");
        return;
    }
    // The fresh random id makes the result an independent action: later edits and deletion go by
    // that id and do not touch the preset. The title is stored in the language of this moment and
    // does not follow a later language change.
    saveCustomAction(
        CustomActionConfig{
            .id = Uuid::random().toString(),
            .name = name,
            .iconName = preset.iconName,
            .matchKind = preset.matchKind,
            .executionKind = preset.executionKind,
            .outputMode = preset.outputMode,
            .template_ = preset.template_,
            .enabled = true,
        },
        true);
}

bool CustomActionsPageModel::isRuvoPresetOn() const {
    return config().ecosystem.enableRuvoAction && config().isActionEnabled(ActionKind::ruvoRule);
}

bool CustomActionsPageModel::isPallidoPresetOn() const {
    return config().ecosystem.enablePallidoAction && config().isActionEnabled(ActionKind::pallidoSearch);
}

// Writes both halves that isRuvoPresetOn reads. With only one of them set, the preset would still
// show as off.
void CustomActionsPageModel::setRuvoPreset(bool on) {
    surface_.updateConfig([on](AppConfig& edited) {
        edited.ecosystem.enableRuvoAction = on;
        setActionShownInCapsule(edited.actionOrder, ActionKind::ruvoRule, on);
    });
}

// Same pairing as setRuvoPreset, for the Pallido flag and its capsule entry.
void CustomActionsPageModel::setPallidoPreset(bool on) {
    surface_.updateConfig([on](AppConfig& edited) {
        edited.ecosystem.enablePallidoAction = on;
        setActionShownInCapsule(edited.actionOrder, ActionKind::pallidoSearch, on);
    });
}

void CustomActionsPageModel::setPallidoBaseURL(const std::string& address) {
    surface_.updateConfig([&address](AppConfig& edited) { edited.ecosystem.pallidoBaseURL = address; });
}

// The address is stored untrimmed, so it is trimmed here: one made of spaces alone counts as
// blank. While the preset is off, a blank address raises no warning.
bool CustomActionsPageModel::showsPallidoAddressWarning() const {
    return isPallidoPresetOn() &&
           unicode::trimWhitespaceAndNewlines(config().ecosystem.pallidoBaseURL).empty();
}

std::string CustomActionsPageModel::matchKindLabel(CustomActionMatchKind kind) const {
    return CustomActionTexts::matchKindLabel(kind, isChineseUI());
}

// Uses the short list wording ("Bubble"), not the longer text that
// CustomActionTexts::outputModeLabel returns ("Show Bubble").
std::string CustomActionsPageModel::outputModeLabel(CustomActionOutputMode mode) const {
    return CustomActionTexts::outputModeListLabel(mode, isChineseUI());
}

}  // namespace glimmet
