#pragma once

#include <string_view>
#include <vector>

#include "core/actions/ActionAvailability.h"
#include "core/actions/ActionBarPlan.h"
#include "core/actions/ActionDescriptor.h"
#include "core/config/AppConfig.h"
#include "core/text/SelectionContext.h"

// Which actions a captured selection gets, in which order, which one is emphasised and how many the
// capsule shows directly. Pure functions: no state, no input or output, safe on any thread.
namespace glimmet::ActionRegistry {

// Runs for every captured selection and again after enrichment; an empty plan means nothing is shown.
// Actions whose backend `availability` lacks are never planned. The translate button names
// `translateTarget`, the language the translator takes this text to when the caller knows it;
// empty: the one the settings point to (ActionTitles::translateTarget).
ActionBarPlan buildPlan(const SelectionContext& context, const AppConfig& config, bool isChineseUI,
                        const ActionAvailability& availability = {}, std::string_view translateTarget = {});

// The live capsule preview of the actions settings page: one flat list, no selection looked at,
// without the actions the capsule could not offer.
std::vector<ActionDescriptor> previewActions(const AppConfig& config, bool isChineseUI,
                                             const ActionAvailability& availability = {});

}  // namespace glimmet::ActionRegistry
