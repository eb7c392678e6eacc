/*
 * Keeps string settings in a map and counts the writes to it, both behind one mutex, so that
 * threads can share the object; nothing outlasts it.
 */
#pragma once

#include <map>
#include <mutex>

#include "app/platform/UserDefaults.h"

namespace glimmet {

// User defaults kept in memory; also the store in place until the real one is installed.
class MemoryUserDefaults final : public UserDefaults {
  public:
    std::optional<std::string> string(std::string_view key) const override {
        const std::lock_guard guard(mutex_);
        const auto it = values_.find(std::string(key));
        // Copied under the lock, so a later write cannot change the caller's value; a stored empty
        // string still differs from an absent key.
        return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void setString(std::string_view key, std::string_view value) override {
        const std::lock_guard guard(mutex_);
        values_[std::string(key)] = std::string(value);
        // Storing the same value again counts too; remove() does not.
        ++writeCount_;
    }
    void remove(std::string_view key) override {
        const std::lock_guard guard(mutex_);
        values_.erase(std::string(key));
    }
    int writeCount() const {
        const std::lock_guard guard(mutex_);
        return writeCount_;
    }

  private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> values_;
    int writeCount_ = 0;
};

}  // namespace glimmet
