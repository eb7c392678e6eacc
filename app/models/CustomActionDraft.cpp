/*
 * Converts a custom action between its stored form and the copy being edited, and decides whether
 * that copy may be saved. validationMessage() trims the name and template just as makeConfig()
 * does, so its verdict is about the text that would be stored. makeConfig() does not run that
 * check itself: a caller that must not store an invalid action has to ask validationMessage()
 * first.
 */
#include "app/models/CustomActionDraft.h"

#include "app/executors/ShellTemplateProblemText.h"
#include "app/localization/Localization.h"
#include "core/actions/SearchTemplate.h"
#include "core/actions/ShellScriptTemplate.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Uuid.h"

namespace glimmet {
namespace {

std::string trimmedDraftText(const std::string& text) {
    return std::string(unicode::trimWhitespaceAndNewlines(text));
}

std::string pickDraftText(bool isChineseUI, const char* chinese, const char* english) {
    return isChineseUI ? chinese : english;
}

}  // namespace

CustomActionDraft CustomActionDraft::makeNew() {
    // `isNew` keeps its default of true here, while fromConfig() sets it to false; that flag is
    // what tells the two kinds of draft apart.
    CustomActionDraft draft;
    draft.id = Uuid::random().toString();
    return draft;
}

CustomActionDraft CustomActionDraft::fromConfig(const CustomActionConfig& config) {
    return CustomActionDraft{
        .id = config.id,
        .isNew = false,
        .name = config.name,
        .iconName = config.iconName,
        .matchKind = config.matchKind,
        .executionKind = config.executionKind,
        .outputMode = config.outputMode,
        .template_ = config.template_,
        .enabled = config.enabled,
    };
}

// `isNew` has no place in the stored action and is dropped, while the id passes through unchanged,
// so an edited action keeps its identity.
CustomActionConfig CustomActionDraft::makeConfig() const {
    std::string icon = trimmedDraftText(iconName);
    if (icon.empty()) {
        icon = defaultIconName;
    }
    return CustomActionConfig{
        .id = id,
        .name = trimmedDraftText(name),
        .iconName = std::move(icon),
        .matchKind = matchKind,
        .executionKind = executionKind,
        .outputMode = outputMode,
        .template_ = trimmedDraftText(template_),
        .enabled = enabled,
    };
}

std::optional<std::string> CustomActionDraft::validationMessage(bool isChineseUI) const {
    if (unicode::trimWhitespaceAndNewlines(name).empty()) {
        return pickDraftText(isChineseUI, "请填写动作名称", "Please enter an action name");
    }
    // This is a view into `template_`, not a copy; it holds for the whole call because nothing
    // here changes the draft.
    const std::string_view script = unicode::trimWhitespaceAndNewlines(template_);
    if (script.empty()) {
        // Only another system's kinds take a name instead of a template.
        if (executionKind == CustomActionExecutionKind::urlScheme ||
            executionKind == CustomActionExecutionKind::shell) {
            return pickDraftText(isChineseUI, "请填写执行模板", "Please enter a template");
        }
        return pickDraftText(isChineseUI, "请填写执行模板或指令名称",
                             "Please enter a template or shortcut name");
    }
    // A shell script whose placeholder no quoting keeps inert would be refused at every run.
    if (executionKind == CustomActionExecutionKind::shell) {
        // An empty result means the script is accepted. Every path of this branch returns, so a
        // shell script never reaches the address check below.
        const std::optional<ShellScriptTemplate::Problem> problem = ShellScriptTemplate::check(script);
        if (!problem) {
            return std::nullopt;
        }
        // The editor's language is passed with each lookup, so the prefix and the description come
        // out in the same one.
        const std::string_view language = isChineseUI ? "zh-Hans" : "en";
        const auto translate = [language](std::string_view key) { return L(key, language); };
        return translate(ShellTemplateProblemText::editorPrefix) +
               ShellTemplateProblemText::describe(*problem, isChineseUI, translate);
    }
    // Other scripts and shortcut names are the executor's business; addresses are checked here.
    if (executionKind != CustomActionExecutionKind::urlScheme || SearchTemplate::isValidTemplate(script)) {
        return std::nullopt;
    }
    return pickDraftText(isChineseUI,
                         "URL 模板格式无效，需包含合法 Scheme 且不能含空格（如 https://... 或 ruvo://...）",
                         "Invalid URL template: must include a valid scheme with no whitespace (e.g. "
                         "https://... or ruvo://...)");
}

// The raw texts are tested, not the trimmed ones: an untouched new draft shows nothing although it
// cannot be saved yet, but a single space typed as the name already brings up the request for a
// name.
bool CustomActionDraft::showsValidationLine(bool isChineseUI) const {
    return (!name.empty() || !template_.empty()) && validationMessage(isChineseUI).has_value();
}

}  // namespace glimmet
