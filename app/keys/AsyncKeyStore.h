#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/keys/KeyOperationOutcome.h"
#include "app/keys/KeyStore.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"

namespace glimmet {

// The key store as the main thread uses it. A keyring may stop answering (behind an unlock
// prompt, or hung on the bus), so every call that reaches a store runs on the keys queue and its
// answer comes back through the scheduler; what the pages show of the keys (whether a keyring
// answered, where each key is) is what the queue last found. A save or removal the keyring has not
// finished within `answerLimit` is reported unanswered; its real outcome follows when it comes.
// Main thread only.
class AsyncKeyStore {
  public:
    using Report = std::function<void(const KeyOperationOutcome&)>;

    static constexpr Scheduler::Duration answerLimit = std::chrono::seconds(8);

    // All three must outlive the jobs they run; the queue runs one job at a time.
    AsyncKeyStore(std::shared_ptr<KeyStore> store, std::shared_ptr<SerialQueue> queue, Scheduler& scheduler);
    ~AsyncKeyStore();
    AsyncKeyStore(const AsyncKeyStore&) = delete;
    AsyncKeyStore& operator=(const AsyncKeyStore&) = delete;

    // Looks again, on the queue: the keyring probe and each account's key (which also fills the
    // store's cache for the requests). `then` runs once the look is back.
    void refresh(std::function<void()> then = nullptr);
    // Until the first look is back: no key, and a keyring taken to be usable.
    bool isKnown() const { return known_; }
    bool keyringUsable() const { return keyringUsable_; }
    KeyLocation location(KeyAccount account) const;

    // Stores the trimmed key (a blank one removes it). A key no store could take throws its
    // KeyStoreError at once; everything else is reported. The requests use the new key (or none)
    // at once, while the stores are still being asked.
    // `origin`: the address the key is entered for (see KeyStore::address); it is sent to no other.
    void save(std::string_view key, KeyAccount account, Report report,
              std::optional<std::string> origin = std::nullopt);
    void remove(KeyAccount account, Report report);
    // The person confirmed the stored key for `origin`; requests there use it at once.
    void confirmAddress(KeyAccount account, const std::string& origin, Report report);
    // Keys stored before keys had an address take the one the settings give them now.
    void adoptAddresses(const std::map<KeyAccount, std::string>& origins);

    // What the pages show of the keys changed.
    std::function<void()> onChange;

  private:
    struct Look {
        bool keyringUsable = true;
        std::map<KeyAccount, KeyLocation> locations;
    };
    struct Pending {
        Report report;
        std::unique_ptr<ScheduledCall> limit;
    };
    // Carries answers from the queue; cleared when the keychain goes, so late ones find nobody.
    struct Relay {
        Scheduler& scheduler;
        AsyncKeyStore* keychain;
    };

    static Look lookAt(KeyStore& store);
    void start(std::function<KeyOperationOutcome(KeyStore&)> operation, Report report);
    void finish(std::uint64_t id, const KeyOperationOutcome& outcome, const Look& look);
    void apply(const Look& look);

    const std::shared_ptr<KeyStore> store_;
    const std::shared_ptr<SerialQueue> queue_;
    Scheduler& scheduler_;
    const std::shared_ptr<Relay> relay_;
    bool known_ = false;
    bool keyringUsable_ = true;
    std::map<KeyAccount, KeyLocation> locations_;
    std::uint64_t nextId_ = 0;
    std::map<std::uint64_t, Pending> pending_;
};

}  // namespace glimmet
