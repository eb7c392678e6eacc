#include "app/executors/AIWarmupLimiter.h"

#include "core/support/Unicode.h"

namespace glimmet {

bool AIWarmupLimiter::shouldStart(const ResolvedAIConfig& resolved, Scheduler::TimePoint now) {
    // A server hears nothing before it has the key, and nothing at all while a stored key waits to
    // be confirmed for its address.
    if ((!resolved.apiKey && !resolved.isLocalOrLAN) || resolved.keyHeldForOrigin) {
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
