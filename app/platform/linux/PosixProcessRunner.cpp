/*
 * Runs each requested child process on a thread of its own and hands the result to the scheduler.
 * run() moves the request into a ChildProcess plan, starts the thread and keeps its Run in runs_,
 * which the mutex guards against a second caller and the destructor. The thread raises finished as
 * its last step. Ended runs are collected by the next run() call or by the destructor, not as they
 * end.
 */
#include "app/platform/linux/PosixProcessRunner.h"

#include <atomic>
#include <thread>

#include "app/platform/linux/ChildProcess.h"
#include "app/platform/linux/ChildStopSignal.h"
#include "core/support/Utf8.h"

namespace glimmet {

// The thread uses this object by reference, so it cannot be copied, and its destructor joins
// before stopSignal and finished go away.
struct PosixProcessRunner::Run {
    std::thread thread;
    ChildStopSignal stopSignal;
    std::atomic<bool> finished{false};

    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
        if (thread.joinable()) {
            thread.join();
        }
    }
    void stop() const { stopSignal.fire(); }
};

namespace {

ProcessRunResult toProcessRunResult(const ChildProcess::Outcome& outcome) {
    ProcessRunResult result;
    // -1 stands for a failed launch and for a time-out alike; launchError and timedOut tell them
    // apart.
    result.exitCode = outcome.launchErrno != 0 || outcome.timedOut ? -1 : outcome.exitCode;
    result.standardOutput = utf8::repaired(outcome.standardOutput);
    result.standardError = utf8::repaired(outcome.standardError);
    result.timedOut = outcome.timedOut;
    if (outcome.launchErrno != 0) {
        result.launchError = ChildProcess::describeError(outcome.launchErrno);
    }
    return result;
}

}  // namespace

PosixProcessRunner::PosixProcessRunner(Scheduler& scheduler) : scheduler_(scheduler) {
    ChildProcess::ignoreBrokenPipeSignal();
}

PosixProcessRunner::~PosixProcessRunner() {
    const std::lock_guard lock(mutex_);
    // All are signalled before clear() joins the first, so the children end side by side, not one
    // after another.
    for (const auto& run : runs_) {
        run->stop();
    }
    runs_.clear();
}

void PosixProcessRunner::joinFinished() {
    // Erasing a Run joins its thread, which has nothing left to do once finished is set.
    runs_.remove_if([](const std::unique_ptr<Run>& run) { return run->finished.load(); });
}

void PosixProcessRunner::run(ProcessRunRequest request, Completion completion) {
    const std::lock_guard lock(mutex_);
    joinFinished();
    auto run = std::make_unique<Run>();
    Run& self = *run;
    ChildProcess::Plan plan;
    plan.executablePath = std::move(request.executablePath);
    plan.arguments = std::move(request.arguments);
    plan.environment = std::move(request.environment);
    plan.standardInput = std::move(request.standardInput);
    plan.timeout = request.timeout;
    plan.maxCapturedBytes = maxCapturedBytes;
    self.thread = std::thread([this, &self, plan = std::move(plan), completion = std::move(completion)] {
        bool delivered = false;
        const auto deliver = [&](const ChildProcess::Outcome& outcome) {
            delivered = true;
            scheduler_.post([completion, result = toProcessRunResult(outcome)] { completion(result); });
        };
        const ChildProcess::Outcome outcome = ChildProcess::run(plan, deliver, self.stopSignal.fd());
        // A time-out already delivered from inside ChildProcess::run is not delivered twice, and a
        // stopped run delivers nothing.
        if (!delivered && !outcome.stopped) {
            deliver(outcome);
        }
        self.finished = true;
    });
    runs_.push_back(std::move(run));
}

}  // namespace glimmet
