/*
 * Runs key store work on a serial queue and brings the answers back through the scheduler, so the
 * state shown and the pending operations are touched only on the scheduler's side. save and remove
 * first stage their value in the store's cache, then go through start, which queues the work,
 * takes a fresh look at the stores and posts finish; refresh posts a look alone. Queued jobs share
 * ownership of the store but reach this object only through a weak relay, so they may outlast it.
 */
#include "app/keys/AsyncKeyStore.h"

#include <exception>

#include "app/keys/KeyStoreError.h"

namespace glimmet {

AsyncKeyStore::AsyncKeyStore(std::shared_ptr<KeyStore> store, std::shared_ptr<SerialQueue> queue,
                             Scheduler& scheduler)
    : store_(std::move(store)),
      queue_(std::move(queue)),
      scheduler_(scheduler),
      relay_(std::make_shared<Relay>(Relay{scheduler, this})) {}

AsyncKeyStore::~AsyncKeyStore() {
    // Expiry of the weak pointers is not enough: a queue job may hold a locked relay at this
    // moment, and the relay would then outlive the object with a dangling pointer.
    relay_->keychain = nullptr;
}

KeyLocation AsyncKeyStore::location(KeyAccount account) const {
    const auto found = locations_.find(account);
    return found == locations_.end() ? KeyLocation::none : found->second;
}

AsyncKeyStore::Look AsyncKeyStore::lookAt(KeyStore& store) {
    Look look;
    look.keyringUsable = store.keyringUsable();
    for (const KeyAccount account : allCases<KeyAccount>()) {
        // A load first: it fills the cache the requests and the main thread read.
        store.load(account);
        // Reads the address file into memory too, so that later cache-only lookups can answer
        // without touching the disk.
        store.address(account);
        look.locations[account] = store.location(account);
    }
    return look;
}

void AsyncKeyStore::refresh(std::function<void()> then) {
    queue_->async([store = store_, weak = std::weak_ptr<Relay>(relay_), then = std::move(then)] {
        const Look look = lookAt(*store);
        const auto relay = weak.lock();
        if (!relay) {
            return;
        }
        relay->scheduler.post([weak, look, then] {
            // Locked again because the object may have gone between the queue's check and this
            // call; `then` is dropped along with the look.
            const auto live = weak.lock();
            if (live && live->keychain != nullptr) {
                live->keychain->apply(look);
                if (then) {
                    then();
                }
            }
        });
    });
}

void AsyncKeyStore::save(std::string_view key, KeyAccount account, Report report,
                         std::optional<std::string> origin) {
    std::string value = KeyStore::storableKey(key);
    // A blank key is staged as nullopt, which the cache takes as known to have no key.
    std::optional<std::string> staged = value.empty() ? std::nullopt : std::optional<std::string>(value);
    store_->stage(account, staged);
    if (staged && origin) {
        store_->stageAddress(account, *origin);
    }
    start(
        [value = std::move(value), staged = std::move(staged), account,
         origin = std::move(origin)](KeyStore& store) {
            try {
                store.save(value, account);
            } catch (...) {
                // Drops the staged value only if it is still the cached one: when A fails after B
                // was staged, B stays.
                store.unstage(account, staged);
                throw;
            }
            if (staged && origin) {
                try {
                    store.confirmAddress(account, *origin);
                } catch (const std::exception&) {
                    // The key is stored; its address holds for this run, and the next start ties
                    // it to the address configured then.
                }
            }
            return KeyOperationOutcome{KeyOperationOutcome::Kind::done, store.location(account), {}, {}};
        },
        std::move(report));
}

void AsyncKeyStore::confirmAddress(KeyAccount account, const std::string& origin, Report report) {
    store_->stageAddress(account, origin);
    start(
        [account, origin](KeyStore& store) {
            store.confirmAddress(account, origin);
            return KeyOperationOutcome{KeyOperationOutcome::Kind::done, store.location(account), {}, {}};
        },
        std::move(report));
}

void AsyncKeyStore::adoptAddresses(const std::map<KeyAccount, std::string>& origins) {
    // The job needs only the store, so it runs even if this object is gone by then, and nothing is
    // reported.
    queue_->async([store = store_, origins] {
        for (const auto& [account, origin] : origins) {
            store->adoptAddress(account, origin);
        }
    });
}

void AsyncKeyStore::remove(KeyAccount account, Report report) {
    store_->stage(account, std::nullopt);
    start(
        [account](KeyStore& store) {
            try {
                store.remove(account);
            } catch (...) {
                store.unstage(account, std::nullopt);
                throw;
            }
            return KeyOperationOutcome{KeyOperationOutcome::Kind::done, store.location(account), {}, {}};
        },
        std::move(report));
}

void AsyncKeyStore::start(std::function<KeyOperationOutcome(KeyStore&)> operation, Report report) {
    const std::uint64_t id = ++nextId_;
    Pending& pending = pending_[id];
    pending.report = std::move(report);
    // With the 8 second limit, an operation that takes 10 reports unanswered at 8 and its real
    // outcome once it ends, because the entry stays in pending_ until finish.
    pending.limit = scheduler_.schedule(answerLimit, [this, id] {
        const auto found = pending_.find(id);
        if (found == pending_.end()) {
            return;
        }
        // Told once; the report of the real outcome stays for when it comes.
        const Report report = found->second.report;
        // The report was copied out first, as resetting may destroy the closure that is running.
        found->second.limit.reset();
        if (report) {
            report({KeyOperationOutcome::Kind::unanswered, KeyLocation::none, {}, {}});
        }
    });
    queue_->async(
        [store = store_, weak = std::weak_ptr<Relay>(relay_), id, operation = std::move(operation)] {
            KeyOperationOutcome outcome;
            try {
                outcome = operation(*store);
            } catch (const std::exception& error) {
                outcome = {KeyOperationOutcome::Kind::failed, KeyLocation::none, error.what(),
                           std::current_exception()};
            }
            // Taken after a failure as well, so the cache entry that unstage cleared is filled
            // again from the stores.
            const Look look = lookAt(*store);
            const auto relay = weak.lock();
            if (!relay) {
                return;
            }
            relay->scheduler.post([weak, id, outcome, look] {
                const auto live = weak.lock();
                if (live && live->keychain != nullptr) {
                    live->keychain->finish(id, outcome, look);
                }
            });
        });
}

void AsyncKeyStore::finish(std::uint64_t id, const KeyOperationOutcome& outcome, const Look& look) {
    // Applied before the report, so a report that asks for location sees the new state.
    apply(look);
    const auto found = pending_.find(id);
    if (found == pending_.end()) {
        return;
    }
    const Report report = std::move(found->second.report);
    // Erased before the call, since the report may start another operation and change pending_.
    pending_.erase(found);
    if (report) {
        report(outcome);
    }
}

void AsyncKeyStore::apply(const Look& look) {
    // The first look counts as a change even when it equals the defaults, because isKnown flips.
    const bool changed = !known_ || look.keyringUsable != keyringUsable_ || look.locations != locations_;
    known_ = true;
    keyringUsable_ = look.keyringUsable;
    locations_ = look.locations;
    if (changed && onChange) {
        onChange();
    }
}

}  // namespace glimmet
