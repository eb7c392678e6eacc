#include "app/executors/TransientPaste.h"

namespace glimmet {

struct TransientPaste::Run {
    std::uint64_t id = 0;
    Snapshot snapshot;
    std::int64_t changeCountAfterWrite = 0;
    std::optional<std::int64_t> fetchesAfterWrite;
    Scheduler::TimePoint start;
    std::function<void(Outcome)> completion;
};

TransientPaste::TransientPaste(Clipboard& general, ClipboardSnapshotter& snapshotter,
                               SyntheticKeyPoster& keys, Scheduler& scheduler, ClipboardManagerRule* managers)
    : general_(general), snapshotter_(snapshotter), keys_(keys), scheduler_(scheduler), managers_(managers) {}

TransientPaste::~TransientPaste() = default;

void TransientPaste::paste(const std::string& text, const KeyDestination& to,
                           const SyntheticKeyProfile& profile, bool shiftPaste,
                           std::function<void(Outcome)> completion) {
    auto run = std::make_shared<Run>();
    run->id = nextID_++;
    run->completion = std::move(completion);
    if (!managers_) {
        write(run, text, to, profile, shiftPaste);
        return;
    }
    managers_->ask([this, alive = std::weak_ptr<int>(alive_), run, text, to, profile,
                    shiftPaste](const std::optional<std::string>& manager) {
        if (alive.expired()) {
            return;
        }
        if (manager) {
            finish(run, Outcome::managerRuns);
            return;
        }
        write(run, text, to, profile, shiftPaste);
    });
}

void TransientPaste::write(const std::shared_ptr<Run>& run, const std::string& text, const KeyDestination& to,
                           const SyntheticKeyProfile& profile, bool shiftPaste) {
    // The user's clipboard is read off the main thread before the text takes its place.
    snapshotter_.captureSnapshot(general_, [this, alive = std::weak_ptr<int>(alive_), run, text, to, profile,
                                            shiftPaste](Snapshot snapshot) {
        if (alive.expired()) {
            return;
        }
        run->snapshot = std::move(snapshot);
        if (!keys_.reaches(to)) {
            // Another program came to the front while the clipboard was read: the text stays out
            // of it, and off the clipboard.
            finish(run, Outcome::noKey);
            return;
        }
        if (!snapshotter_.writeString(text, general_, true)) {
            // The paste key would insert whatever the clipboard held before.
            finish(run, Outcome::notWritten);
            return;
        }
        run->changeCountAfterWrite = general_.changeCount();
        run->fetchesAfterWrite = general_.fetchCount();
        if (!keys_.postPaste(to, profile, shiftPaste)) {
            // The key was refused as it was due: what the clipboard held goes back.
            snapshotter_.restore(run->snapshot, general_, true);
            finish(run, Outcome::noKey);
            return;
        }
        run->start = scheduler_.now();
        pending_[run->id] = scheduler_.schedule(minimumWait, [this, run] { check(run); });
    });
}

void TransientPaste::check(const std::shared_ptr<Run>& run) {
    if (general_.changeCount() != run->changeCountAfterWrite) {
        finish(run, Outcome::leftToOther);
        return;
    }
    const bool fetched =
        !run->fetchesAfterWrite || general_.fetchCount().value_or(0) > *run->fetchesAfterWrite;
    if (!fetched && scheduler_.now() - run->start < maximumWait) {
        pending_[run->id] = scheduler_.schedule(pollInterval, [this, run] { check(run); });
        return;
    }
    finish(run,
           snapshotter_.restore(run->snapshot, general_, true) ? Outcome::restored : Outcome::restoreFailed);
}

void TransientPaste::finish(const std::shared_ptr<Run>& run, Outcome outcome) {
    // The schedulers let a call's handle go while the call runs.
    pending_.erase(run->id);
    if (run->completion) {
        run->completion(outcome);
    }
}

}  // namespace glimmet
