/*
 * Hands out and swaps a shared store under one lock, creating an in-memory one on first use.
 */
#include "app/platform/UserDefaults.h"

#include <mutex>

#include "app/platform/MemoryUserDefaults.h"

namespace glimmet {
namespace {

std::mutex& standardMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<UserDefaults>& standardSlot() {
    static std::shared_ptr<UserDefaults> slot = std::make_shared<MemoryUserDefaults>();
    return slot;
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    const std::lock_guard guard(standardMutex());
    return standardSlot();
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    const std::lock_guard guard(standardMutex());
    // Null is replaced here, so the slot never holds null and standard() can return it unchecked;
    // earlier callers keep the store they already have.
    standardSlot() = defaults ? std::move(defaults) : std::make_shared<MemoryUserDefaults>();
}

}  // namespace glimmet
