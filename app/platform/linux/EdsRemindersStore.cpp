/*
 * Reaches the desktop's task lists by running a helper program for each request and reading its
 * exit status and output. Runs go through a queue, and their results come back through the
 * scheduler, where they update what is known of the service before the caller's callback is
 * called. That knowledge starts as unknown, is what authorization() reports, and its changes are
 * told to the observer. A watch on the sources, begun with the first listing, leads to a new
 * listing after each settled change.
 */
#include "app/platform/linux/EdsRemindersStore.h"

#include "app/platform/linux/ChildProcess.h"
#include "app/platform/linux/ChildStopSignal.h"
#include "app/platform/linux/EdsSourcesWatch.h"
#include "app/platform/linux/EdsTasksProtocol.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet {

EdsRemindersStore::EdsRemindersStore(std::string helperPath, Scheduler& scheduler,
                                     std::function<std::shared_ptr<SerialQueue>()> makeQueue,
                                     std::chrono::milliseconds timeout)
    : helperPath_(std::move(helperPath)),
      scheduler_(scheduler),
      timeout_(timeout),
      makeQueue_(std::move(makeQueue)),
      stop_(std::make_shared<ChildStopSignal>()) {}

// Ends a helper still running; its result is then dropped, because `life_` is gone by the time it
// is delivered.
EdsRemindersStore::~EdsRemindersStore() {
    stop_->fire();
}

RemindersStore::Authorization EdsRemindersStore::authorization() const {
    switch (service_) {
        case Service::answering:
        case Service::answeringWithoutLists:
            return Authorization::fullAccess;
        case Service::absent:
            return Authorization::denied;
        case Service::unknown:
            break;
    }
    return Authorization::notDetermined;
}

// The flag comes first, so nothing below can start a new run or recheck. The stop is fired before
// the queue is let go, so a running helper is told to end. Results that still arrive while the
// store exists are delivered as usual.
void EdsRemindersStore::shutDown() {
    shutDown_ = true;
    recheck_.reset();
    sourcesWatch_.reset();
    stop_->fire();
    queue_.reset();
}

void EdsRemindersStore::runHelper(std::vector<std::string> arguments, std::optional<std::string> input,
                                  std::function<void(HelperRun)> done) {
    // After the shutdown `done` is not called at all, so no caller may depend on an answer then.
    if (shutDown_) {
        return;
    }
    ChildProcess::Plan plan;
    plan.executablePath = helperPath_;
    plan.arguments = std::move(arguments);
    plan.standardInput = std::move(input);
    plan.timeout = timeout_;
    plan.maxCapturedBytes = 256 * 1024;
    // A hanging helper's own children go with it: at its end, its time-out, the store's end and
    // the quit's deadline.
    plan.groupEndsWithRun = true;
    if (!queue_) {
        queue_ = makeQueue_();
    }
    // The job may outlast the store, so it holds its own share of the stop signal and only a weak
    // hold on `life_`. It refers to the scheduler directly, which must therefore outlive every
    // queued job.
    std::weak_ptr<bool> life = life_;
    queue_->async([plan = std::move(plan), stop = stop_, &scheduler = scheduler_, life,
                   done = std::move(done)]() mutable {
        const ChildProcess::Outcome outcome = ChildProcess::run(plan, {}, stop->fd());
        HelperRun run;
        run.launched = outcome.launchErrno == 0;
        run.exitCode = outcome.exitCode;
        run.timedOut = outcome.timedOut;
        run.output = outcome.standardOutput;
        run.error = utf8::repaired(outcome.standardError);
        scheduler.post([life, done = std::move(done), run = std::move(run)]() mutable {
            // Callbacks capture `this`, so they run only while the store exists.
            if (!life.expired()) {
                done(std::move(run));
            }
        });
    });
}

// Tells the observer only of a real change. It is called through a copy, so that it may replace
// `observer_` while it runs.
void EdsRemindersStore::learn(Service service) {
    if (service == service_) {
        return;
    }
    service_ = service;
    if (observer_) {
        const auto observer = observer_;
        observer();
    }
}

// Every listing comes through here, so each one also refreshes the known state. `done` gets no
// value when the service is absent, and an empty list when it answers but has no lists.
void EdsRemindersStore::listAndLearn(std::function<void(std::optional<Lists>)> done) {
    if (!sourcesWatch_ && !shutDown_) {
        sourcesWatch_ = std::make_unique<EdsSourcesWatch>([this] { sourcesChanged(); });
    }
    checking_ = true;
    runHelper({EdsTasksProtocol::listsCommand}, std::nullopt, [this, done = std::move(done)](HelperRun run) {
        checking_ = false;
        // A change that came during this run may be missing from its output, so another listing is
        // scheduled.
        if (changedWhileChecking_) {
            changedWhileChecking_ = false;
            sourcesChanged();
        }
        std::optional<Lists> lists;
        if (run.launched && !run.timedOut && run.exitCode == 0) {
            lists = EdsTasksProtocol::parseLists(run.output);
        }
        // This exit status is an answer, not a failure: access counts as granted though there is
        // nothing to choose from.
        if (run.launched && !run.timedOut && run.exitCode == EdsTasksProtocol::exitNoLists) {
            learn(Service::answeringWithoutLists);
            done(Lists{});
            return;
        }
        // Only a service that answered in time counts; a helper that cannot start or read the
        // answer means the same to the user: there is nothing to write to.
        learn(lists ? Service::answering : Service::absent);
        done(std::move(lists));
    });
}

// A burst of changes leads to one listing: while a recheck is pending, further changes are covered
// by it.
void EdsRemindersStore::sourcesChanged() {
    if (shutDown_ || recheck_) {
        return;
    }
    std::weak_ptr<bool> life = life_;
    recheck_ = scheduler_.schedule(changeSettle, [this, life] {
        if (life.expired()) {
            return;
        }
        // Cleared before the listing, so that a change from here on can schedule the next recheck.
        recheck_.reset();
        // No second listing beside a running one; the flag makes that one schedule another when it
        // ends.
        if (checking_) {
            changedWhileChecking_ = true;
            return;
        }
        listAndLearn([](std::optional<Lists>) {});
    });
}

void EdsRemindersStore::checkOnce() {
    if (service_ == Service::unknown && !checking_) {
        listAndLearn([](std::optional<Lists>) {});
    }
}

void EdsRemindersStore::refresh(std::function<void()> done) {
    listAndLearn([done = std::move(done)](std::optional<Lists>) { done(); });
}

// The known answer is posted too, so the callback does not run inside this call.
void EdsRemindersStore::requestFullAccess(std::function<void(AccessAnswer)> answer) {
    if (service_ == Service::answering || service_ == Service::answeringWithoutLists) {
        scheduler_.post([answer = std::move(answer)] { answer(AccessAnswer{true, std::nullopt}); });
        return;
    }
    listAndLearn([answer = std::move(answer)](std::optional<Lists> lists) {
        answer(AccessAnswer{lists.has_value(), std::nullopt});
    });
}

// An absent service and one without lists look the same here: both give an empty list.
void EdsRemindersStore::loadLists(std::function<void(Lists)> done) {
    listAndLearn([done = std::move(done)](std::optional<Lists> lists) { done(lists.value_or(Lists{})); });
}

void EdsRemindersStore::save(const Reminder& reminder, std::function<void(std::optional<SaveFailure>)> done) {
    using Reason = SaveFailure::Reason;
    runHelper(
        {EdsTasksProtocol::addCommand}, EdsTasksProtocol::addRequest(reminder),
        [this, done = std::move(done)](HelperRun run) {
            if (!run.launched) {
                done(SaveFailure{Reason::helperMissing, std::string(EdsTasksProtocol::helperName)});
            } else if (run.timedOut) {
                // A time-out leaves the known state alone: the helper may have been slow with the
                // service still there.
                done(SaveFailure{Reason::timedOut, {}});
            } else if (run.exitCode == EdsTasksProtocol::exitUnreachable) {
                learn(Service::absent);
                done(SaveFailure{Reason::serviceGone, {}});
            } else if (run.exitCode != 0) {
                // The helper's own error text is the reason shown; if it is blank, the status
                // stands in, such as "exit status 7".
                const std::string reason(unicode::trimWhitespaceAndNewlines(run.error));
                done(SaveFailure{Reason::refused,
                                 reason.empty() ? "exit status " + std::to_string(run.exitCode) : reason});
            } else {
                // A saved reminder proves the service answers, even if the last listing found it
                // absent.
                learn(Service::answering);
                done(std::nullopt);
            }
        });
}

}  // namespace glimmet
