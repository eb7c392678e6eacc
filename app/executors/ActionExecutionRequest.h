#pragma once

#include "core/actions/ActionDescriptor.h"
#include "core/actions/ActionModifierState.h"
#include "core/config/AppConfig.h"
#include "core/text/SelectionContext.h"

namespace glimmet {

// One chosen action with everything its executor may read, fixed when the action is dispatched.
struct ActionExecutionRequest {
    const ActionDescriptor action;
    const SelectionContext context;
    const ActionModifierState modifiers;
    const AppConfig config;  // a copy of the settings at dispatch
};

}  // namespace glimmet
