#include "app/executors/AIWarmupLimiter.h"

#include "core/support/Unicode.h"

namespace glimmet {

bool AIWarmupLimiter::shouldStart(const ResolvedAIConfig& resolved, Scheduler::TimePoint now) {
    if (!resolved.apiKey && !resolved.isLocalOrLAN) {
        return false;
    }
    std::string lowered = unicode::toLower(resolved.baseURL);
    if (last_ && last_->baseURL == lowered && now - last_->at < interval) {
        return false;
    }
    last_ = Last{std::move(lowered), now};
    return true;
}

}  // namespace glimmet
