/*
 * Gives the keyboard focus back to the program a selection came from and then calls the caller's
 * continuation. refocusTargetApplication() decides whether there is anything to activate, and a
 * FocusReturnRun then polls the desktop through scheduled calls until the target is in front or
 * the checks run out. Both ways lead to finish(), so a target that never comes forward delays the
 * continuation but does not stop it.
 */
#include "app/coordinator/FocusReturn.h"

namespace glimmet::FocusReturn {
namespace {

// One focus return in progress; it keeps itself alive through its pending wait.
struct FocusReturnRun : std::enable_shared_from_this<FocusReturnRun> {
    std::shared_ptr<Scheduler> scheduler;
    Workspace workspace;
    std::int32_t target = 0;
    int checks = 0;
    std::function<void()> done;
    std::unique_ptr<ScheduledCall> wait;

    void after(std::chrono::milliseconds delay, void (FocusReturnRun::*next)()) {
        // The run owns the wait and the wait's callback owns the run; this cycle keeps it alive.
        // The new callback takes its reference before the old wait is replaced, so there is no
        // moment without one.
        wait = scheduler->schedule(delay, [self = shared_from_this(), next] { ((*self).*next)(); });
    }

    // The first check runs at once, the later ones 10 ms apart. A target in front at the third
    // check gives about 20 + 20 = 40 ms; one that never comes takes 90 ms for ten checks and 30 ms
    // for the last wait, 120 ms in all.
    void check() {
        ++checks;
        const auto front =
            workspace.frontmostProcessIdentifier ? workspace.frontmostProcessIdentifier() : std::nullopt;
        // An empty front compares unequal to the target, so a desktop with no active window is
        // polled on.
        if (front == target) {
            after(settleDelay, &FocusReturnRun::finish);
        } else if (checks < frontmostChecks) {
            after(checkInterval, &FocusReturnRun::check);
        } else {
            // Not in front after the last check either: its wait, then the settling time.
            after(checkInterval + settleDelay, &FocusReturnRun::finish);
        }
    }

    void finish() {
        const auto callback = std::move(done);
        // Ends the run: the wait held the only reference.
        auto self = shared_from_this();
        wait.reset();
        if (callback) {
            callback();
        }
    }
};

}  // namespace

std::optional<RunningApplication> runningTargetApplication(std::optional<std::int32_t> pid,
                                                           std::int32_t ownPID,
                                                           std::optional<std::string_view> bundleID,
                                                           const std::vector<RunningApplication>& running) {
    if (pid && *pid != ownPID) {
        for (const auto& application : running) {
            if (application.processIdentifier == *pid && !application.isTerminated) {
                return application;
            }
        }
    }
    // Reached also when the given process has ended: a restarted program has a new process number
    // but the same identifier.
    if (bundleID && !bundleID->empty()) {
        for (const auto& application : running) {
            if (application.bundleIdentifier == *bundleID && !application.isTerminated &&
                application.processIdentifier != ownPID) {
                return application;
            }
        }
    }
    return std::nullopt;
}

void refocusTargetApplication(std::shared_ptr<Scheduler> scheduler, Workspace workspace,
                              std::optional<std::int32_t> pid, std::optional<std::string> bundleID,
                              std::function<void()> done) {
    const auto front =
        workspace.frontmostProcessIdentifier ? workspace.frontmostProcessIdentifier() : std::nullopt;
    // Another program in front: the user moved on, leave the focus where it is.
    if (front && *front != workspace.ownProcessIdentifier) {
        if (done) {
            done();
        }
        return;
    }
    const auto target = runningTargetApplication(
        pid, workspace.ownProcessIdentifier,
        bundleID ? std::optional<std::string_view>(*bundleID) : std::nullopt,
        workspace.runningApplications ? workspace.runningApplications() : std::vector<RunningApplication>{});
    if (!target) {
        if (done) {
            done();
        }
        return;
    }
    if (workspace.activate) {
        workspace.activate(target->processIdentifier);
    }
    auto run = std::make_shared<FocusReturnRun>();
    run->scheduler = std::move(scheduler);
    run->workspace = std::move(workspace);
    run->target = target->processIdentifier;
    run->done = std::move(done);
    // The local pointer may go after this: each branch of check() schedules a wait that holds the
    // run.
    run->check();
}

}  // namespace glimmet::FocusReturn
