/*
 * Builds a descriptor in one pass and fills in the texts and the icon the caller left out.
 */
#include "core/actions/ActionDescriptor.h"

#include <utility>

namespace glimmet {

// Members are initialised in their declared order, so title is already in place when shortTitle
// and tooltip fall back to it. They read this->title because the parameter of that name has been
// moved from.
ActionDescriptor::ActionDescriptor(std::string id, ActionKind kind, std::string title,
                                   std::optional<std::string> shortTitle,
                                   std::optional<std::string> systemImage, bool isPrimary,
                                   std::string tooltip, std::optional<ActionModifierHint> modifierHint,
                                   std::optional<std::string> payload, bool requiresConfirmation)
    : id(std::move(id)),
      kind(kind),
      title(std::move(title)),
      shortTitle(shortTitle ? std::move(*shortTitle) : this->title),
      systemImage(systemImage ? std::move(*systemImage) : std::string(defaultSystemImage(kind))),
      isPrimary(isPrimary),
      tooltip(tooltip.empty() ? this->title : std::move(tooltip)),
      modifierHint(std::move(modifierHint)),
      payload(std::move(payload)),
      requiresConfirmation(requiresConfirmation) {}

}  // namespace glimmet
