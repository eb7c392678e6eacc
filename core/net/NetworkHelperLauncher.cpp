/*
 * Passes process starts from any calling thread to one long-lived thread. spawn() keeps a Job on
 * its own stack, publishes its address in job_ and sleeps until run() has stored the result there.
 * One mutex and one condition variable carry the signals both ways, so each wait tests its own
 * predicate.
 */
#include "core/net/NetworkHelperLauncher.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace glimmet {

NetworkHelperLauncher::NetworkHelperLauncher() : thread_([this] { run(); }) {}

NetworkHelperLauncher::~NetworkHelperLauncher() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

int NetworkHelperLauncher::spawn(pid_t& pid, const char* path, const posix_spawn_file_actions_t* actions,
                                 char* const* arguments) {
    Job job{.pid = &pid, .path = path, .actions = actions, .arguments = arguments};
    std::unique_lock lock(mutex_);
    // One start at a time: the callers hold the helper's own lock.
    changed_.wait(lock, [this] { return job_ == nullptr; });
    job_ = &job;
    changed_.notify_all();
    changed_.wait(lock, [&job] { return job.done; });
    return job.result;
}

void NetworkHelperLauncher::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || (job_ != nullptr && !job_->done); });
        // No job left here means stopping_ ended the wait; a job already published is still
        // started first.
        if (job_ == nullptr || job_->done) {
            return;
        }
        Job& job = *job_;
        job.result = ::posix_spawn(job.pid, job.path, job.actions, nullptr, job.arguments, environ);
        job.done = true;
        // Cleared under the lock, before the caller can return and take the Job off its stack.
        job_ = nullptr;
        changed_.notify_all();
    }
}

}  // namespace glimmet
