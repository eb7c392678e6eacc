#pragma once

#include "app/platform/RemindersStore.h"

namespace glimmet {

// A scripted store: its permission state, the answer to a request, its lists and save errors.
// Answers at once unless `holdAnswers` is set; then each answer waits in `held` for the test.
class FakeRemindersStore final : public RemindersStore {
  public:
    bool isAvailable() const override { return available; }
    bool hasLists() const override { return withLists; }
    Authorization authorization() const override { return status; }
    void requestFullAccess(std::function<void(AccessAnswer)> answerCallback) override {
        ++requests;
        deliver([this, answerCallback = std::move(answerCallback)] {
            if (!availableAfterRequest) {
                available = false;
            }
            if (answer.granted) {
                status = Authorization::fullAccess;
            }
            answerCallback(answer);
        });
    }
    void reset() override { ++resets; }
    void refresh(std::function<void()> done) override {
        ++refreshes;
        deliver([this, done = std::move(done)] {
            if (!availableAfterRequest) {
                available = false;
            }
            done();
        });
    }
    void loadLists(std::function<void(Lists)> done) override {
        ++loads;
        deliver([this, done = std::move(done)] { done(Lists{storeLists, defaultList}); });
    }
    void save(const Reminder& reminder, std::function<void(std::optional<SaveFailure>)> done) override {
        deliver([this, reminder, done = std::move(done)] {
            if (saveError) {
                done(saveError);
                return;
            }
            saved.push_back(reminder);
            done(std::nullopt);
        });
    }

    // Runs the answers held so far, in order.
    void releaseHeld() {
        auto answers = std::move(held);
        held.clear();
        for (auto& answerNow : answers) {
            answerNow();
        }
    }

    bool available = true;
    // False: the store answers without a single list.
    bool withLists = true;
    // False: the request finds the system has no store after all.
    bool availableAfterRequest = true;
    Authorization status = Authorization::notDetermined;
    AccessAnswer answer{true, std::nullopt};
    std::vector<List> storeLists;
    std::optional<List> defaultList;
    std::optional<SaveFailure> saveError;
    std::vector<Reminder> saved;
    bool holdAnswers = false;
    std::vector<std::function<void()>> held;
    int requests = 0;
    int resets = 0;
    int loads = 0;
    int refreshes = 0;

  private:
    void deliver(std::function<void()> answerNow) {
        if (holdAnswers) {
            held.push_back(std::move(answerNow));
        } else {
            answerNow();
        }
    }
};

}  // namespace glimmet
