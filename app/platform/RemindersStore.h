#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glimmet {

// The user's reminders: permission, the lists, and saving one reminder. Main thread.
class RemindersStore {
  public:
    enum class Authorization { notDetermined, restricted, denied, fullAccess, writeOnly };

    struct AccessAnswer {
        bool granted = false;
        std::optional<std::string> error;  // the request failed instead of answering
    };

    struct List {
        std::string id;
        std::string title;
        bool allowsContentModifications = true;
        bool operator==(const List&) const = default;
    };

    struct Reminder {
        std::string title;
        std::optional<std::string> notes;
        std::string listId;
        bool operator==(const Reminder&) const = default;
    };

    virtual ~RemindersStore() = default;

    // False where the system has no reminders store at all.
    virtual bool isAvailable() const = 0;
    virtual Authorization authorization() const = 0;
    // Answers once, on the main thread, possibly after the user was asked.
    virtual void requestFullAccess(std::function<void(AccessAnswer)> answer) = 0;
    // Forgets cached state after access was granted.
    virtual void reset() = 0;
    virtual std::vector<List> lists() const = 0;
    virtual std::optional<List> defaultListForNewReminders() const = 0;
    // The error text when saving failed.
    virtual std::optional<std::string> save(const Reminder& reminder) = 0;
};

}  // namespace glimmet
