#pragma once

#include <optional>
#include <string>
#include <variant>

#include "app/executors/BubbleContent.h"

namespace glimmet {

// The one answer of an executor. Every outcome, bad input and refused system calls included, is
// one of these; an executor never hands an error to the coordinator.
class ActionExecutionResult {
  public:
    struct Success {
        std::string message;
        bool dismissPanel = true;
        bool operator==(const Success&) const = default;
    };
    struct ShowBubble {
        BubbleContent content;
        bool operator==(const ShowBubble&) const = default;
    };
    struct ReplaceSelection {
        std::string text;
        std::string message;
        bool operator==(const ReplaceSelection&) const = default;
    };
    struct Failure {
        std::string message;
        // The message as the log may hold it, when the user text quotes something that may carry
        // selected text; absent when the message itself is safe to log.
        std::optional<std::string> logMessage;
        // Where set, the message is also shown in the result bubble under this title: a reason a
        // mark on the button cannot give, and the button may go with what the failure revealed.
        std::optional<std::string> bubbleTitle;
        bool operator==(const Failure&) const = default;
    };

    static ActionExecutionResult success(std::string message, bool dismissPanel = true);
    static ActionExecutionResult showBubble(BubbleContent content);
    static ActionExecutionResult replaceSelection(std::string text, std::string message);
    static ActionExecutionResult failure(std::string message,
                                         std::optional<std::string> logMessage = std::nullopt);

    const Success* asSuccess() const { return std::get_if<Success>(&value_); }
    const ShowBubble* asShowBubble() const { return std::get_if<ShowBubble>(&value_); }
    // For taking the content out of a result that is no longer needed.
    ShowBubble* asShowBubble() { return std::get_if<ShowBubble>(&value_); }
    const ReplaceSelection* asReplaceSelection() const { return std::get_if<ReplaceSelection>(&value_); }
    const Failure* asFailure() const { return std::get_if<Failure>(&value_); }

    // The user-facing message (empty for a bubble, whose content speaks for itself).
    const std::string& message() const;
    // The same result, its message shown to the user as a notice beside the button's mark: where
    // the action did less than its name says (a plain copy in place of a formatted one).
    ActionExecutionResult withNotice() &&;
    // The same failure, its message shown in the result bubble under `title` as well.
    ActionExecutionResult inBubble(std::string title) &&;
    bool showsNotice() const { return showsNotice_; }
    // What the coordinator may write to the log: the case, the length of a replacement, a bubble's
    // kind, and a failure's message (its log form where it has one); never selected text.
    std::string logDescription() const;

    bool operator==(const ActionExecutionResult&) const = default;

  private:
    using Value = std::variant<Success, ShowBubble, ReplaceSelection, Failure>;
    template <typename Case, typename... Args>
    explicit ActionExecutionResult(std::in_place_type_t<Case> tag, Args&&... args)
        : value_(tag, Case{std::forward<Args>(args)...}) {}

    Value value_;
    bool showsNotice_ = false;
};

}  // namespace glimmet
