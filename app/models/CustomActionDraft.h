#pragma once

#include <optional>
#include <string>

#include "core/config/CustomActionConfig.h"

namespace glimmet {

// The editable copy of one custom action. Its texts keep whatever was typed, surrounding blanks
// included; they are trimmed only when the draft becomes a stored action.
struct CustomActionDraft {
    // Icons are named as the desktop's icon theme names them.
    static constexpr const char* defaultIconName = "system-run";

    std::string id;
    bool isNew = true;
    std::string name;
    std::string iconName = defaultIconName;
    CustomActionMatchKind matchKind = CustomActionMatchKind::any;
    CustomActionExecutionKind executionKind = CustomActionExecutionKind::urlScheme;
    CustomActionOutputMode outputMode = CustomActionOutputMode::bubble;
    std::string template_;
    bool enabled = true;

    // A draft for a new action under a fresh upper-case UUID.
    static CustomActionDraft makeNew();
    // A draft of a stored action, every field as stored.
    static CustomActionDraft fromConfig(const CustomActionConfig& config);

    // The action to store: name, icon and template trimmed, a blank icon the default one.
    CustomActionConfig makeConfig() const;
    // Why the draft cannot be saved, in the editor's language; none when it can. The first
    // failing check decides.
    std::optional<std::string> validationMessage(bool isChineseUI) const;
    // The message is shown once something was typed into the name or the template.
    bool showsValidationLine(bool isChineseUI) const;

    bool operator==(const CustomActionDraft&) const = default;
};

}  // namespace glimmet
