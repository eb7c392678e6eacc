#pragma once

#include <functional>
#include <vector>

#include "app/executors/ActionExecutionRequest.h"
#include "app/executors/ActionExecutionResult.h"
#include "core/model/ActionKind.h"

namespace glimmet {

// Carries out the actions of one or more kinds. Runs on the main thread; waits are timed calls
// on the scheduler, never sleeps.
class ActionExecutor {
  public:
    using Completion = std::function<void(ActionExecutionResult)>;

    virtual ~ActionExecutor() = default;

    // The kinds this executor handles, in its own order; fixed at creation.
    virtual std::vector<ActionKind> supportedKinds() const = 0;

    // Calls `completion` exactly once, possibly before returning, with every outcome as a result.
    // The executor does not watch for cancellation: the caller drops a result it no longer wants.
    virtual void execute(const ActionExecutionRequest& request, Completion completion) = 0;
};

}  // namespace glimmet
