/*
 * Keeps secrets in a map keyed by service and account, and lets switches make reads, writes or
 * removals fail. One mutex guards the map and the read and write counts. The switches are plain
 * public fields, so set them while no other thread is calling in.
 */
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/platform/SecretBackend.h"

namespace glimmet {

// A secret store in memory whose failures the test scripts.
class FakeSecretBackend final : public SecretBackend {
  public:
    bool available = true;
    bool failWrites = false;
    bool failRemoves = false;
    // Reads give this instead of the stored value (a store that keeps something else).
    std::optional<std::string> readBackOverride;
    bool lockedReads = false;  // reads give nothing, as a locked collection does

    int availabilityProbes = 0;
    int writes = 0;
    int reads = 0;

    bool isAvailable() override {
        ++availabilityProbes;
        return available;
    }
    std::optional<std::string> read(const std::string& service, const std::string& account) override {
        const std::lock_guard lock(mutex_);
        ++reads;
        // To the caller this looks the same as a missing item; the secret stays in the map and
        // stored() still finds it.
        if (lockedReads) {
            return std::nullopt;
        }
        const auto found = items_.find({service, account});
        if (found == items_.end()) {
            return std::nullopt;
        }
        // The override needs an existing item: with "x" as override, a read before any write gives
        // nothing, and after writing "a" it gives "x" while stored() still gives "a".
        return readBackOverride ? readBackOverride : found->second;
    }
    Outcome write(const std::string& service, const std::string& account,
                  const std::string& secret) override {
        const std::lock_guard lock(mutex_);
        ++writes;
        // A refused write is counted but leaves the earlier secret untouched.
        if (failWrites) {
            return Outcome::failure(2, "write refused");
        }
        items_[{service, account}] = secret;
        return Outcome::success();
    }
    Outcome remove(const std::string& service, const std::string& account) override {
        const std::lock_guard lock(mutex_);
        if (failRemoves) {
            return Outcome::failure(3, "remove refused");
        }
        // Erasing an absent key does nothing, so removing an unknown item also succeeds.
        items_.erase({service, account});
        return Outcome::success();
    }

    // Test access to the stored items, bypassing the scripted failures.
    void put(const std::string& service, const std::string& account, const std::string& secret) {
        const std::lock_guard lock(mutex_);
        items_[{service, account}] = secret;
    }
    std::optional<std::string> stored(const std::string& service, const std::string& account) const {
        const std::lock_guard lock(mutex_);
        const auto found = items_.find({service, account});
        return found == items_.end() ? std::nullopt : std::optional(found->second);
    }

  private:
    // Mutable so that the const stored() can lock it.
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace glimmet
