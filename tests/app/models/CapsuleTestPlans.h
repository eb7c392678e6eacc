/*
 * Builds a small fixed action plan whose ids, order and confirmation flags the capsule tests rely
 * on, so reordering it changes which button they tap.
 */
#pragma once

#include <string>

#include "core/actions/ActionBarPlan.h"

namespace glimmet::testing_support {

inline ActionDescriptor capsuleAction(std::string id, ActionKind kind = ActionKind::copy,
                                      bool requiresConfirmation = false) {
    // The title is derived from the id, so "copy" is titled "T copy".
    ActionDescriptor action(id, kind, "T " + id);
    action.requiresConfirmation = requiresConfirmation;
    return action;
}

// copy, search, a terminal run that needs confirming; a dictionary lookup behind "more".
inline ActionBarPlan capsuleTestPlan() {
    ActionBarPlan plan;
    plan.primaryActions = {capsuleAction("copy"), capsuleAction("search", ActionKind::search),
                           capsuleAction("terminal", ActionKind::terminal, true)};
    // The overflow list also holds one action that needs confirming, custom:wipe.
    plan.overflowActions = {capsuleAction("dictionary", ActionKind::dictionary),
                            capsuleAction("custom:wipe", ActionKind::custom, true)};
    return plan;
}

}  // namespace glimmet::testing_support
