/*
 * Copies of a token share one mutex-guarded state holding the flag, the waiting threads' condition
 * variable and the callbacks by id. Cancelling sets the flag, wakes the waiters and then runs the
 * callbacks outside the lock. A registration refers to the state weakly, so it can outlive the
 * tokens, and its end removes the callback if that is still listed.
 */
#include "core/support/CancellationToken.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace glimmet {

struct CancellationState {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    // Ids start at 1 because 0 marks a registration that holds nothing.
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};

CancellationToken::CancellationToken() : state_(std::make_shared<CancellationState>()) {}

void CancellationToken::cancel() const {
    std::map<std::uint64_t, std::function<void()>> callbacks;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->cancelled) {
            return;
        }
        state_->cancelled = true;
        // Taking the callbacks out under the lock lets them run without it. The mutex is not
        // recursive, so a callback that asks isCancelled() or drops a registration of this token
        // would otherwise deadlock.
        callbacks.swap(state_->callbacks);
    }
    state_->changed.notify_all();
    for (auto& [id, callback] : callbacks) {
        callback();
    }
}

bool CancellationToken::isCancelled() const {
    const std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

bool CancellationToken::waitFor(std::chrono::nanoseconds duration) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, duration, [&] { return state_->cancelled; });
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const {
    {
        const std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            const std::uint64_t id = state_->nextId++;
            state_->callbacks.emplace(id, std::move(callback));
            return Registration(state_, id);
        }
    }
    callback();
    return {};
}

std::pair<CancellationToken, CancellationToken::Registration> CancellationToken::linkedTo(
    const CancellationToken& parent) {
    CancellationToken child;
    // The callback holds a copy of the child, which keeps the child's state alive while
    // registered. If the parent is already cancelled, it runs here and the child is returned
    // cancelled.
    auto registration = parent.onCancel([child] { child.cancel(); });
    return {child, std::move(registration)};
}

CancellationToken::Registration::Registration(std::weak_ptr<CancellationState> state, std::uint64_t id)
    : state_(std::move(state)), id_(id) {}

CancellationToken::Registration& CancellationToken::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

CancellationToken::Registration::~Registration() {
    reset();
}

void CancellationToken::Registration::reset() {
    if (const auto state = state_.lock(); state && id_ != 0) {
        const std::lock_guard lock(state->mutex);
        state->callbacks.erase(id_);
    }
    state_.reset();
    id_ = 0;
}

}  // namespace glimmet
