/*
 * Builds the outcomes an executor can answer with and reads them back for the user and the log. A
 * factory fixes the case, the rvalue modifiers add to a fresh result and hand it on, and the
 * coordinator then looks at the one case it holds.
 */
#include "app/executors/ActionExecutionResult.h"

namespace glimmet {

ActionExecutionResult ActionExecutionResult::success(std::string message, bool dismissPanel) {
    return ActionExecutionResult(std::in_place_type<Success>, std::move(message), dismissPanel);
}

ActionExecutionResult ActionExecutionResult::showBubble(BubbleContent content) {
    return ActionExecutionResult(std::in_place_type<ShowBubble>, std::move(content));
}

ActionExecutionResult ActionExecutionResult::replaceSelection(std::string text, std::string message) {
    return ActionExecutionResult(std::in_place_type<ReplaceSelection>, std::move(text), std::move(message));
}

ActionExecutionResult ActionExecutionResult::failure(std::string message,
                                                     std::optional<std::string> logMessage) {
    // No bubble title at first; inBubble() adds it.
    return ActionExecutionResult(std::in_place_type<Failure>, std::move(message), std::move(logMessage),
                                 std::nullopt);
}

// Callable on a temporary or a moved result, and returns a new object by value, so a chain such as
// failure(...).withNotice() leaves no reference to a dead temporary.
ActionExecutionResult ActionExecutionResult::withNotice() && {
    showsNotice_ = true;
    return std::move(*this);
}

ActionExecutionResult ActionExecutionResult::inBubble(std::string title) && {
    // The other cases pass through unchanged and the title is discarded.
    if (auto* const failure = std::get_if<Failure>(&value_)) {
        failure->bubbleTitle = std::move(title);
    }
    return std::move(*this);
}

const std::string& ActionExecutionResult::message() const {
    // Static, because a reference to it is returned.
    static const std::string empty;
    if (const auto* s = asSuccess()) {
        return s->message;
    }
    if (const auto* r = asReplaceSelection()) {
        return r->message;
    }
    if (const auto* f = asFailure()) {
        return f->message;
    }
    return empty;
}

std::string ActionExecutionResult::logDescription() const {
    // Success messages may quote what was copied (a colour code, a result), so only their case.
    if (asSuccess() != nullptr) {
        return "success";
    }
    if (const auto* b = asShowBubble()) {
        return "showBubble: " + std::string(rawValue(b->content.kind));
    }
    if (const auto* r = asReplaceSelection()) {
        // Bytes of UTF-8, not characters: two Chinese characters count as 6.
        return "replaceSelection (" + std::to_string(r->text.size()) + " bytes)";
    }
    // The last of the four cases, so the pointer is not null here.
    const auto* f = asFailure();
    return "failure: " + f->logMessage.value_or(f->message);
}

}  // namespace glimmet
