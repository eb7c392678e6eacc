#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/executors/ActionExecutor.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/RemindersStore.h"

namespace glimmet {

// Turns the selection into a reminder: the first non-blank line is its title, the rest its
// notes, saved in the list named in the settings or one chosen by fixed rules. Every step that asks
// the store answers later; a cancelled request still saves its reminder.
class RemindersExecutor final : public ActionExecutor {
  public:
    struct ParsedReminder {
        std::string title;
        std::optional<std::string> notes;
        bool operator==(const ParsedReminder&) const = default;
    };

    // Where the desktop has no reminders store: what to install.
    static constexpr std::string_view unavailableMessage =
        "未找到桌面任务列表服务，请安装 evolution-data-server 后重试";

    RemindersExecutor(RemindersStore& store, HapticPerformer& haptic);
    ~RemindersExecutor() override;

    std::vector<ActionKind> supportedKinds() const override { return {ActionKind::reminders}; }
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    // The list titles the settings offer, trimmed, without blanks and repeats; empty unless full
    // access was already granted. Answers once (never asks for access).
    static void loadReminderListNames(RemindersStore& store,
                                      std::function<void(std::vector<std::string>)> done);
    static std::vector<std::string> reminderListNames(const RemindersStore::Lists& lists);
    static std::optional<ParsedReminder> parseReminderText(std::string_view text);
    static std::optional<RemindersStore::List> resolveReminderList(const RemindersStore::Lists& lists,
                                                                   std::string_view name);

  private:
    void saveInList(const ParsedReminder& reminder, const RemindersStore::Lists& lists,
                    const ActionExecutionRequest& request, Completion completion);

    RemindersStore& store_;
    HapticPerformer& haptic_;
    // Answers of the store that arrive after the executor went are dropped.
    const std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace glimmet
