#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/RemindersAccess.h"
#include "app/platform/RemindersStore.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"

namespace glimmet {

class ChildStopSignal;
class EdsSourcesWatch;

// Reminders as tasks in the desktop's task lists (Evolution Data Server), which Evolution, GNOME To
// Do and Errands show. Each look runs the helper glimmet-tasks as a child process on a queue of its
// own, with a time limit, so the program loads none of the service's libraries and never waits for
// it on the main thread. A service that answers counts as access granted; whether it answers, and
// with lists or without any, is asked once at start (checkOnce), again when the drawer refreshes or
// a reminder is saved, and again shortly after the service tells of a change to its sources (a list
// added, removed, switched on or off), which it is heard for from the first ask on.
class EdsRemindersStore final : public RemindersStore {
  public:
    enum class Service { unknown, answering, answeringWithoutLists, absent };

    static constexpr std::chrono::seconds helperTimeout{15};
    // A change to the sources comes as a burst of signals: they are asked about once it settles.
    static constexpr std::chrono::milliseconds changeSettle{400};

    // The queue is made on the first look, so an idle program keeps no thread for it. A look that
    // takes longer than `timeout` counts as no answer.
    EdsRemindersStore(std::string helperPath, Scheduler& scheduler,
                      std::function<std::shared_ptr<SerialQueue>()> makeQueue,
                      std::chrono::milliseconds timeout = helperTimeout);
    // A look still running is stopped; its answer reaches nobody.
    ~EdsRemindersStore() override;
    EdsRemindersStore(const EdsRemindersStore&) = delete;
    EdsRemindersStore& operator=(const EdsRemindersStore&) = delete;

    Service service() const { return service_; }
    // Asks the service once when nobody did yet; later asks come from refresh().
    void checkOnce();
    // Ends a helper that runs and waits for its thread, while the scheduler it answers through is
    // still there; nothing is asked after this.
    void shutDown();
    // Hears every change of service(), on the main thread.
    void setServiceObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    bool isAvailable() const override { return service_ != Service::absent; }
    bool hasLists() const override { return service_ != Service::answeringWithoutLists; }
    Authorization authorization() const override;
    void requestFullAccess(std::function<void(AccessAnswer)> answer) override;
    void reset() override {}
    void refresh(std::function<void()> done) override;
    void loadLists(std::function<void(Lists)> done) override;
    void save(const Reminder& reminder, std::function<void(std::optional<SaveFailure>)> done) override;

  private:
    struct HelperRun {
        int exitCode = -1;
        bool timedOut = false;
        bool launched = true;
        std::string output;
        std::string error;
    };

    void runHelper(std::vector<std::string> arguments, std::optional<std::string> input,
                   std::function<void(HelperRun)> done);
    void learn(Service service);
    void listAndLearn(std::function<void(std::optional<Lists>)> done);
    void sourcesChanged();

    const std::string helperPath_;
    Scheduler& scheduler_;
    const std::chrono::milliseconds timeout_;
    std::function<std::shared_ptr<SerialQueue>()> makeQueue_;
    std::shared_ptr<SerialQueue> queue_;
    bool shutDown_ = false;
    const std::shared_ptr<ChildStopSignal> stop_;
    Service service_ = Service::unknown;
    bool checking_ = false;
    // A change heard while a look ran: asked again once it answers.
    bool changedWhileChecking_ = false;
    std::unique_ptr<EdsSourcesWatch> sourcesWatch_;
    std::unique_ptr<ScheduledCall> recheck_;
    std::function<void()> observer_;
    const std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

// Full access to reminders is the task list service answering.
class EdsRemindersAccess final : public RemindersAccess {
  public:
    explicit EdsRemindersAccess(std::shared_ptr<const EdsRemindersStore> store) : store_(std::move(store)) {}
    bool hasFullAccess() override {
        const EdsRemindersStore::Service service = store_->service();
        return service == EdsRemindersStore::Service::answering ||
               service == EdsRemindersStore::Service::answeringWithoutLists;
    }
    RequestResult requestFullAccess() override { return {hasFullAccess(), false}; }

  private:
    std::shared_ptr<const EdsRemindersStore> store_;
};

}  // namespace glimmet
