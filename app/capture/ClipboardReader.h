#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "app/platform/Clipboard.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"

namespace glimmet {

// Reads clipboards off the main thread: another program answers each request, and a slow or
// endless one must never hold the event loop. A read is begun on the main thread, made on the
// read queue within its limits, and its result comes back on the main thread; nothing comes back
// once the reader is gone. The queue's jobs touch only the reading and the scheduler, which
// outlive the queue.
class ClipboardReader {
  public:
    // Reads of another program's content in captures, snapshots and pastes.
    static constexpr ClipboardReadLimits limits{std::chrono::milliseconds(1000), std::size_t{32} << 20};

    ClipboardReader(SerialQueue& queue, Scheduler& scheduler) : queue_(queue), scheduler_(scheduler) {}
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    template <typename Result>
    void read(Clipboard& pasteboard, ClipboardReadLimits bounds, std::function<Result(ClipboardReading&)> job,
              std::function<void(Result)> done) {
        std::shared_ptr<ClipboardReading> reading = pasteboard.beginReading(bounds);
        queue_.async([reading, job = std::move(job), done = std::move(done), &scheduler = scheduler_,
                      alive = std::weak_ptr<int>(alive_)]() mutable {
            auto result = std::make_shared<Result>(job(*reading));
            scheduler.post([alive, result, done = std::move(done)] {
                if (!alive.expired()) {
                    done(std::move(*result));
                }
            });
        });
    }

    Scheduler& scheduler() { return scheduler_; }

  private:
    SerialQueue& queue_;
    Scheduler& scheduler_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
