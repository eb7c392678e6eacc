#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/executors/ActionExecutor.h"
#include "app/executors/ExecutorLanguage.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/RemindersStore.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"

namespace glimmet {

// Turns the selection into a reminder: the first non-blank line is its title, the rest its
// notes, saved in the list named in the settings or one chosen by fixed rules. The selection is read
// on a queue of its own, whatever its size, and every step that asks the store answers later; a
// cancelled request still saves its reminder.
class RemindersExecutor final : public ActionExecutor {
  public:
    struct Ports {
        RemindersStore& store;
        HapticPerformer& haptic;
        // Where the selection is read into a reminder; answers come back through the scheduler.
        SerialQueue& textQueue;
        Scheduler& scheduler;
    };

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
    static std::string unavailableMessage(const ExecutorLanguage& language);

    explicit RemindersExecutor(Ports ports);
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
    // What the request needs after its text was read: no selected text travels further.
    struct Settings {
        std::string listName;
        bool haptic = false;
        ExecutorLanguage language;
    };
    struct Reading {
        std::optional<ParsedReminder> reminder;
        bool holdsNul = false;
    };

    static Reading read(std::string_view text, bool chinese);
    void addReminder(ParsedReminder reminder, Settings settings, Completion completion);
    void saveInList(const ParsedReminder& reminder, const RemindersStore::Lists& lists,
                    const Settings& settings, Completion completion);

    Ports ports_;
    // Answers of the store that arrive after the executor went are dropped.
    const std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace glimmet
