#pragma once

#include <optional>
#include <string>

#include "core/actions/ActionModifierHint.h"
#include "core/model/ActionKind.h"

namespace glimmet {

// One button of the capsule (or one palette entry). Never stored.
struct ActionDescriptor {
    // The kind's stored name for a built-in action, "spelling:<word>" for a suggestion and
    // "custom:<id>" for a custom action.
    std::string id;
    ActionKind kind = ActionKind::copy;
    std::string title;
    std::string shortTitle;
    std::string systemImage;
    bool isPrimary = false;
    std::string tooltip;
    std::optional<ActionModifierHint> modifierHint;
    std::optional<std::string> payload;  // what the executor needs beyond the selection
    bool requiresConfirmation = false;

    ActionDescriptor() = default;

    // An absent short title becomes the title, an absent icon the kind's default icon and an empty
    // tooltip the title; everything else is stored as given.
    ActionDescriptor(std::string id, ActionKind kind, std::string title,
                     std::optional<std::string> shortTitle = std::nullopt,
                     std::optional<std::string> systemImage = std::nullopt, bool isPrimary = false,
                     std::string tooltip = {}, std::optional<ActionModifierHint> modifierHint = std::nullopt,
                     std::optional<std::string> payload = std::nullopt, bool requiresConfirmation = false);

    bool operator==(const ActionDescriptor&) const = default;
};

}  // namespace glimmet
