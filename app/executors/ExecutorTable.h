#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/executors/ActionExecutor.h"

namespace glimmet {

// The executors of the run and the kind each one answers for. A kind belongs to the first
// executor that declared it; a later claim is refused so no kind runs through two executors.
class ExecutorTable {
  public:
    // Takes the executor; returns the kinds it claimed that were already taken (not routed to it).
    std::vector<ActionKind> add(std::unique_ptr<ActionExecutor> executor);

    // Null when no executor handles the kind.
    ActionExecutor* executorFor(ActionKind kind) const;

    // Kinds of allCases() without an executor, in their declaration order.
    std::vector<ActionKind> uncoveredKinds() const;

    // The warning the coordinator logs for an action no executor handles.
    static std::string missingExecutorWarning(ActionKind kind);

  private:
    std::vector<std::unique_ptr<ActionExecutor>> executors_;
    std::map<ActionKind, ActionExecutor*> byKind_;
};

}  // namespace glimmet
