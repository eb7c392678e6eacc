#pragma once

#include "core/config/CustomActionConfig.h"
#include "core/model/ActionKind.h"

namespace glimmet {

// Which action backends the running session has. An action whose backend is missing is left out
// of the capsule, the palette and the preview; its settings stay as they are.
struct ActionAvailability {
    bool reminders = true;
    // The translation engine the settings choose can run (on-device translation needs its engine).
    bool translate = true;
    bool appleScript = true;
    bool shortcuts = true;

    // Everything but what the backends above decide is always offered.
    bool offers(ActionKind kind) const {
        switch (kind) {
            case ActionKind::reminders:
                return reminders;
            case ActionKind::translate:
                return translate;
            default:
                return true;
        }
    }
    bool offers(const CustomActionConfig& action) const {
        switch (action.executionKind) {
            case CustomActionExecutionKind::appleScript:
                return appleScript;
            case CustomActionExecutionKind::shortcut:
                return shortcuts;
            case CustomActionExecutionKind::urlScheme:
            case CustomActionExecutionKind::shell:
                return true;
        }
        return true;
    }

    bool operator==(const ActionAvailability&) const = default;
};

}  // namespace glimmet
