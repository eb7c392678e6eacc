#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/executors/AIResult.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// Runs the AI executors' blocking chat calls on a worker queue and brings their outcomes back to
// the main thread. Outcomes that arrive after the owner is gone are dropped.
class AIRequestRunner {
  public:
    AIRequestRunner(SerialQueue& worker, Scheduler& scheduler)
        : worker_(worker), scheduler_(scheduler), alive_(std::make_shared<bool>(true)) {}
    ~AIRequestRunner() { cancelAll(); }
    AIRequestRunner(const AIRequestRunner&) = delete;
    AIRequestRunner& operator=(const AIRequestRunner&) = delete;

    // `work` runs on the worker with the token of the requests now running; `done` gets its value
    // or what it threw, on the main thread.
    template <class T>
    void run(std::function<T(const CancellationToken&)> work, std::function<void(AIResult<T>)> done) {
        std::weak_ptr<bool> alive = alive_;
        Scheduler& scheduler = scheduler_;
        worker_.async([alive, &scheduler, token = current_, work = std::move(work), done = std::move(done)] {
            auto result = [&] {
                try {
                    return AIResult<T>::success(work(token));
                } catch (...) {
                    return AIResult<T>::failure(std::current_exception());
                }
            }();
            if (alive.expired()) {
                return;
            }
            // Handed on, not copied: an answer may be megabytes long. The call runs once.
            scheduler.post([alive, done, result = std::move(result)]() mutable {
                if (!alive.expired()) {
                    done(std::move(result));
                }
            });
        });
    }

    // Fire and forget on the worker; the outcome is ignored.
    void runDetached(std::function<void()> work) {
        worker_.async([work = std::move(work)] {
            try {
                work();
            } catch (...) {
            }
        });
    }

    // Hands a call from the worker to the main thread (a streamed partial text).
    void toMain(std::function<void()> call) {
        std::weak_ptr<bool> alive = alive_;
        scheduler_.post([alive, call = std::move(call)] {
            if (!alive.expired()) {
                call();
            }
        });
    }

    // Cancels every request started so far; later ones get a fresh token.
    void cancelAll() {
        current_.cancel();
        current_ = CancellationToken();
    }

    // The token of the work started now; cancelAll() cancels it.
    const CancellationToken& currentToken() const { return current_; }
    Scheduler& scheduler() const { return scheduler_; }

  private:
    SerialQueue& worker_;
    Scheduler& scheduler_;
    std::shared_ptr<bool> alive_;
    CancellationToken current_;
};

}  // namespace glimmet
