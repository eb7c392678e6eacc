#include "app/executors/AIWarmupLimiter.h"

#include "core/support/Unicode.h"

namespace glimmet {

bool AIWarmupLimiter::shouldStart(std::string_view baseURL, Scheduler::TimePoint now) {
    std::string lowered = unicode::toLower(baseURL);
    if (last_ && last_->baseURL == lowered && now - last_->at < interval) {
        return false;
    }
    last_ = Last{std::move(lowered), now};
    return true;
}

}  // namespace glimmet
