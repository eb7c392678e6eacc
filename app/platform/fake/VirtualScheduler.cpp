/*
 * Keeps delayed calls in a queue ordered by due time and sequence number, and runs them on the
 * thread that calls advance() or runPosted(). The queue and the returned handle share one Entry,
 * which is how a cancel reaches a call still queued. Posted calls have their own list under a
 * mutex, so post() may come from another thread; the queue has no lock, so scheduling and
 * advancing must stay on one thread.
 */
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {

struct VirtualScheduler::Entry {
    std::function<void()> callback;
    bool cancelled = false;
    bool done = false;
};

class VirtualScheduler::Call final : public ScheduledCall {
  public:
    explicit Call(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    // Dropping the handle cancels the call, so the caller must keep it until the call has run.
    ~Call() override { cancel(); }
    // The closure goes at once: it may hold what owns this scheduler.
    void cancel() override {
        entry_->cancelled = true;
        entry_->callback = nullptr;
    }
    bool isPending() const override { return !entry_->cancelled && !entry_->done; }

  private:
    std::shared_ptr<Entry> entry_;
};

VirtualScheduler::VirtualScheduler(Date wallStart) : wallStart_(wallStart) {}

Date VirtualScheduler::wallNow() const {
    return wallStart_.addingSeconds(std::chrono::duration<double>(now_ - start_).count() + wallStep_);
}

std::unique_ptr<ScheduledCall> VirtualScheduler::schedule(Duration delay, std::function<void()> callback) {
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(callback);
    // A negative delay counts as zero: the call is due now, behind those already queued for this
    // moment.
    const TimePoint due = now_ + std::max(delay, Duration::zero());
    queue_.emplace(std::make_pair(due, sequence_++), entry);
    return std::make_unique<Call>(entry);
}

void VirtualScheduler::post(std::function<void()> callback) {
    const std::lock_guard guard(postedMutex_);
    posted_.push_back(std::move(callback));
}

bool VirtualScheduler::runNextDue(TimePoint limit) {
    while (!queue_.empty()) {
        auto it = queue_.begin();
        if (it->first.first > limit) {
            return false;
        }
        const auto entry = it->second;
        now_ = std::max(now_, it->first.first);
        queue_.erase(it);
        if (!entry->cancelled) {
            entry->done = true;
            // Moved out first: the call may cancel its own handle while it runs.
            const auto callback = std::move(entry->callback);
            entry->callback = nullptr;
            callback();
            return true;
        }
    }
    return false;
}

void VirtualScheduler::runPosted() {
    while (true) {
        std::vector<std::function<void()>> batch;
        {
            const std::lock_guard guard(postedMutex_);
            // Taken under the lock but run without it, so a callback can post() again without
            // deadlock; what it posts runs in the next round.
            batch.swap(posted_);
        }
        const bool ranDue = runNextDue(now_);
        for (auto& callback : batch) {
            callback();
        }
        if (batch.empty() && !ranDue) {
            return;
        }
    }
}

void VirtualScheduler::advance(Duration by) {
    const TimePoint target = now_ + by;
    runPosted();
    while (runNextDue(target)) {
        runPosted();
    }
    now_ = target;
    runPosted();
}

std::size_t VirtualScheduler::pendingCount() const {
    std::size_t n = 0;
    for (const auto& [key, entry] : queue_) {
        // A cancelled entry stays queued until its due time is reached, so it is left out of the
        // count here.
        n += entry->cancelled ? 0 : 1;
    }
    const std::lock_guard guard(postedMutex_);
    return n + posted_.size();
}

}  // namespace glimmet
