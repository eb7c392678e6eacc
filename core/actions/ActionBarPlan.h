#pragma once

#include <vector>

#include "core/actions/ActionDescriptor.h"

namespace glimmet {

// The ordered buttons for one selection: those shown directly, then those behind the overflow control.
struct ActionBarPlan {
    std::vector<ActionDescriptor> primaryActions;
    std::vector<ActionDescriptor> overflowActions;

    // The plan's full order as one new list.
    std::vector<ActionDescriptor> allActions() const {
        std::vector<ActionDescriptor> all;
        all.reserve(primaryActions.size() + overflowActions.size());
        all.insert(all.end(), primaryActions.begin(), primaryActions.end());
        all.insert(all.end(), overflowActions.begin(), overflowActions.end());
        return all;
    }

    bool isEmpty() const { return primaryActions.empty() && overflowActions.empty(); }
    bool hasOverflow() const { return !overflowActions.empty(); }

    bool operator==(const ActionBarPlan&) const = default;
};

}  // namespace glimmet
