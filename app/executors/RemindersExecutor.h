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
        // The title or the notes were cut to what a reminder keeps.
        bool shortened = false;
        bool operator==(const ParsedReminder&) const = default;
    };

    // What one reminder keeps of a selection (characters): a title longer than a line of a task
    // list ends in "…", and notes longer than a few pages end in a note that says the rest was
    // not saved.
    static constexpr std::size_t maxTitleCharacters = 500;
    static constexpr std::size_t maxNotesCharacters = 20000;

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
    // The reminder cut to the limits above; the note that says so is in the interface language.
    static ParsedReminder capped(ParsedReminder reminder, bool chinese);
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
