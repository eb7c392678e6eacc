#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/executors/ActionExecutor.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/RemindersStore.h"

namespace glimmet {

// Turns the selection into a reminder: the first non-blank line is its title, the rest its
// notes, saved in the list named in the settings or one chosen by fixed rules.
class RemindersExecutor final : public ActionExecutor {
  public:
    struct ParsedReminder {
        std::string title;
        std::optional<std::string> notes;
        bool operator==(const ParsedReminder&) const = default;
    };

    RemindersExecutor(RemindersStore& store, HapticPerformer& haptic);

    std::vector<ActionKind> supportedKinds() const override { return {ActionKind::reminders}; }
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    // The list titles the settings offer; empty unless full access was already granted.
    static std::vector<std::string> availableReminderListNames(const RemindersStore& store);
    static std::optional<ParsedReminder> parseReminderText(std::string_view text);
    static std::optional<RemindersStore::List> resolveReminderList(const RemindersStore& store,
                                                                   std::string_view name);

  private:
    ActionExecutionResult save(const ParsedReminder& reminder, const ActionExecutionRequest& request);

    RemindersStore& store_;
    HapticPerformer& haptic_;
};

}  // namespace glimmet
