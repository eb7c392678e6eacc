#pragma once

#include <cstdint>

#include "core/support/CancellationToken.h"

namespace glimmet {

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
