#pragma once

#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "app/executors/ActionExecutionResult.h"
#include "app/executors/ActionExecutor.h"
#include "app/platform/URLOpener.h"

namespace glimmet {

// An action's last step when it ends by opening a URL: the result for either answer of the
// desktop's handler, and what to do once it took the URL (haptic feedback).
struct URLHandOff {
    std::string url;
    ActionExecutionResult opened;
    ActionExecutionResult refused;
    std::function<void()> whenOpened = nullptr;
};

// A result known at once, or a URL still to be handed over.
using ResultOrHandOff = std::variant<ActionExecutionResult, URLHandOff>;

// Completes with the result, or opens the URL first and completes with its answer's result.
inline void completeHandOff(URLOpener& opener, ResultOrHandOff outcome,
                            ActionExecutor::Completion completion) {
    if (auto* result = std::get_if<ActionExecutionResult>(&outcome)) {
        completion(std::move(*result));
        return;
    }
    URLHandOff handOff = std::get<URLHandOff>(std::move(outcome));
    const std::string url = handOff.url;
    opener.open(url, [handOff = std::move(handOff), completion = std::move(completion)](bool opened) {
        if (!opened) {
            completion(handOff.refused);
            return;
        }
        if (handOff.whenOpened) {
            handOff.whenOpened();
        }
        completion(handOff.opened);
    });
}

}  // namespace glimmet
