/*
 * Works through resident clean file pages in two stages: a job on the worker reads the mappings
 * and groups them into turns, then the main thread drops one turn per posted task, each task
 * posting the next. The list of turns travels from task to task, while the tasks hold the shared
 * state only weakly, so destroying the object ends the chain at its next step.
 */
#include "app/platform/linux/CleanFilePageRelease.h"

#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"

namespace glimmet {

struct CleanFilePageRelease::Shared {
    std::shared_ptr<SerialQueue> worker;
    std::shared_ptr<Scheduler> mainThread;
    std::vector<std::string> keptPrefixes;
    std::function<void()> afterward;
    bool running = false;
};

CleanFilePageRelease::CleanFilePageRelease(std::shared_ptr<SerialQueue> worker,
                                           std::shared_ptr<Scheduler> mainThread,
                                           std::vector<std::string> keptPrefixes,
                                           std::function<void()> afterward)
    : shared_(std::make_shared<Shared>(Shared{.worker = std::move(worker),
                                              .mainThread = std::move(mainThread),
                                              .keptPrefixes = std::move(keptPrefixes),
                                              .afterward = std::move(afterward)})) {}

CleanFilePageRelease::~CleanFilePageRelease() = default;

void CleanFilePageRelease::handBack(bool withKeptFiles) {
    // `running` has no lock and is cleared in a main-thread task, so this must be called on the
    // main thread as well.
    if (shared_->running) {
        return;
    }
    shared_->running = true;
    shared_->worker->async([weak = std::weak_ptr(shared_), mainThread = shared_->mainThread,
                            kept = withKeptFiles ? std::vector<std::string>{} : shared_->keptPrefixes] {
        // Reading smaps walks every page table: the costly part, kept off the main thread.
        auto turns =
            std::make_shared<Turns>(releaseTurns(cleanFileMappingsOfThisProcess(kept), residentKiBPerTurn));
        mainThread->post([weak, turns = std::move(turns)]() mutable { dropTurn(weak, std::move(turns), 0); });
    });
}

void CleanFilePageRelease::dropTurn(const std::weak_ptr<Shared>& weak, std::shared_ptr<Turns> turns,
                                    std::size_t index) {
    const auto shared = weak.lock();
    if (!shared) {
        return;
    }
    if (index < turns->size()) {
        glimmet::dropStillMapped(std::move((*turns)[index]));
        shared->mainThread->post([weak, turns = std::move(turns), index]() mutable {
            dropTurn(weak, std::move(turns), index + 1);
        });
        return;
    }
    // Reached once `index` equals the number of turns, at once for an empty list. The flag is
    // cleared before the callback, so `afterward` may itself call `handBack`.
    shared->running = false;
    if (shared->afterward) {
        shared->afterward();
    }
}

}  // namespace glimmet
