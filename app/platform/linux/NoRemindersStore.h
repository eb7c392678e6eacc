/*
 * Stands in for a reminders store where there is none: queries come back empty or denied, and a
 * save returns an error text.
 */
#pragma once

#include "app/platform/RemindersStore.h"

namespace glimmet {

// Linux has no reminders store the program could write to.
class NoRemindersStore final : public RemindersStore {
  public:
    bool isAvailable() const override { return false; }
    Authorization authorization() const override { return Authorization::denied; }
    // Answers before returning, so the caller's callback runs inside this call and must not be
    // empty.
    void requestFullAccess(std::function<void(AccessAnswer)> answer) override { answer(AccessAnswer{}); }
    void reset() override {}
    std::vector<List> lists() const override { return {}; }
    std::optional<List> defaultListForNewReminders() const override { return std::nullopt; }
    std::optional<std::string> save(const Reminder&) override { return std::string("no reminders store"); }
};

}  // namespace glimmet
