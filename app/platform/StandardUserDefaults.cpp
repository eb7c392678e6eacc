/*
 * Keeps one replaceable store behind a mutex; readers get their own shared_ptr, so a store in use
 * outlives its replacement.
 */
#include "app/platform/StandardUserDefaults.h"

#include <mutex>

#include "app/platform/MemoryUserDefaults.h"

namespace glimmet {
namespace {

std::mutex& standardMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers hold standardMutex() while they use this reference: the lock guards the pointer, not the
// store's contents.
std::shared_ptr<UserDefaults>& standardSlot() {
    static std::shared_ptr<UserDefaults> slot = std::make_shared<MemoryUserDefaults>();
    return slot;
}

}  // namespace

std::shared_ptr<UserDefaults> standardUserDefaults() {
    const std::lock_guard guard(standardMutex());
    return standardSlot();
}

void setStandardUserDefaults(std::shared_ptr<UserDefaults> defaults) {
    const std::lock_guard guard(standardMutex());
    standardSlot() = defaults ? std::move(defaults) : std::make_shared<MemoryUserDefaults>();
}

}  // namespace glimmet
