#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace glimmet {

// Cooperative cancellation shared between the owner of a piece of work and the work itself.
class CancellationToken {
  public:
    CancellationToken() : state_(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { state_->store(true, std::memory_order_release); }
    bool isCancelled() const { return state_->load(std::memory_order_acquire); }

  private:
    std::shared_ptr<std::atomic<bool>> state_;
};

// The one current piece of work of a kind (capture, action, check...). Starting a new one cancels
// the previous one and raises the generation, so a late result of superseded work can tell that
// it is stale and drop itself.
class TaskSlot {
  public:
    struct Ticket {
        CancellationToken token;
        std::uint64_t generation = 0;
    };

    ~TaskSlot() { cancel(); }

    Ticket start() {
        cancel();
        current_ = CancellationToken();
        return Ticket{current_, generation_};
    }

    // Cancels the current work (if any) and makes every ticket handed out so far stale.
    void cancel() {
        current_.cancel();
        ++generation_;
    }

    bool isCurrent(const Ticket& ticket) const {
        return ticket.generation == generation_ && !ticket.token.isCancelled();
    }

    std::uint64_t generation() const { return generation_; }

  private:
    CancellationToken current_;
    std::uint64_t generation_ = 0;
};

}  // namespace glimmet
