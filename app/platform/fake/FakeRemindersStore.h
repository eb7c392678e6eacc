#pragma once

#include "app/platform/RemindersStore.h"

namespace glimmet {

// A scripted store: its permission state, the answer to a request, its lists and save errors.
class FakeRemindersStore final : public RemindersStore {
  public:
    bool isAvailable() const override { return available; }
    Authorization authorization() const override { return status; }
    void requestFullAccess(std::function<void(AccessAnswer)> answerCallback) override {
        ++requests;
        if (answer.granted) {
            status = Authorization::fullAccess;
        }
        answerCallback(answer);
    }
    void reset() override { ++resets; }
    std::vector<List> lists() const override { return storeLists; }
    std::optional<List> defaultListForNewReminders() const override { return defaultList; }
    std::optional<std::string> save(const Reminder& reminder) override {
        if (saveError) {
            return saveError;
        }
        saved.push_back(reminder);
        return std::nullopt;
    }

    bool available = true;
    Authorization status = Authorization::notDetermined;
    AccessAnswer answer{true, std::nullopt};
    std::vector<List> storeLists;
    std::optional<List> defaultList;
    std::optional<std::string> saveError;
    std::vector<Reminder> saved;
    int requests = 0;
    int resets = 0;
};

}  // namespace glimmet
