#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glimmet {

// The user's reminders: permission, the lists, and saving one reminder. Called on the main thread;
// whatever asks the system answers later, on the main thread, so a slow service never holds it.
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

    // The lists in the system's order, and its default list for new reminders.
    struct Lists {
        std::vector<List> lists;
        std::optional<List> defaultList;
        bool operator==(const Lists&) const = default;
    };

    struct Reminder {
        std::string title;
        std::optional<std::string> notes;
        std::string listId;
        bool operator==(const Reminder&) const = default;
    };

    // Why a reminder was not saved; the executor says it in the interface language.
    struct SaveFailure {
        enum class Reason {
            serviceGone,    // the store's service no longer answers
            timedOut,       // it did not answer in time
            helperMissing,  // the program that reaches it could not be started
            refused,        // the store refused; `detail` holds the system's words
        };
        Reason reason = Reason::refused;
        std::string detail;
        bool operator==(const SaveFailure&) const = default;
    };

    virtual ~RemindersStore() = default;

    // False once the system is known to have no reminders store at all.
    virtual bool isAvailable() const = 0;
    // False while the store is known to answer without a single list to write to.
    virtual bool hasLists() const { return true; }
    virtual Authorization authorization() const = 0;
    // Answers once, possibly after the user or the system was asked.
    virtual void requestFullAccess(std::function<void(AccessAnswer)> answer) = 0;
    // Forgets cached state after access was granted.
    virtual void reset() = 0;
    // Asks the system again whether it has a store and grants access, never asking the user;
    // answers once.
    virtual void refresh(std::function<void()> done) = 0;
    // Answers once; no lists when they cannot be read.
    virtual void loadLists(std::function<void(Lists)> done) = 0;
    // Answers once with why it failed, or nothing when the reminder was saved.
    virtual void save(const Reminder& reminder, std::function<void(std::optional<SaveFailure>)> done) = 0;
};

}  // namespace glimmet
