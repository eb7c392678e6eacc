/*
 * Puts a KeychainStore behind a serial queue, so that slow saves, removals and looks hold up the
 * queue and not the caller. Each change stages its value at once, is numbered and kept in
 * pending_, and runs as a queued job; the job's outcome and a new Look travel back through
 * scheduler_ to finish, which updates the shown state and then calls the report. The Relay stands
 * between the jobs and this object and is cleared on destruction.
 */
#include "app/keys/AsyncKeychain.h"

#include <exception>

#include "app/keys/KeychainError.h"

namespace glimmet {

AsyncKeychain::AsyncKeychain(std::shared_ptr<KeychainStore> store, std::shared_ptr<SerialQueue> queue,
                             Scheduler& scheduler)
    : store_(std::move(store)),
      queue_(std::move(queue)),
      scheduler_(scheduler),
      relay_(std::make_shared<Relay>(Relay{scheduler, this})) {}

AsyncKeychain::~AsyncKeychain() {
    // Answers already posted still hold weak pointers to the relay and test this field before they
    // use the object.
    relay_->keychain = nullptr;
}

KeyLocation AsyncKeychain::location(KeyAccount account) const {
    const auto found = locations_.find(account);
    return found == locations_.end() ? KeyLocation::none : found->second;
}

AsyncKeychain::Look AsyncKeychain::lookAt(KeychainStore& store) {
    Look look;
    look.keyringUsable = store.keyringUsable();
    for (const KeyAccount account : allCases<KeyAccount>()) {
        // A load first: it fills the cache the requests and the main thread read.
        store.load(account);
        look.locations[account] = store.location(account);
    }
    return look;
}

void AsyncKeychain::refresh(std::function<void()> then) {
    queue_->async([store = store_, weak = std::weak_ptr<Relay>(relay_), then = std::move(then)] {
        const Look look = lookAt(*store);
        // The relay is needed here for its scheduler only; the object pointer is read later,
        // inside the posted call.
        const auto relay = weak.lock();
        if (!relay) {
            return;
        }
        relay->scheduler.post([weak, look, then] {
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

void AsyncKeychain::save(std::string_view key, KeyAccount account, Report report) {
    // Runs before stage and start, so a key refused with an exception leaves neither a staged
    // value nor a pending entry.
    std::string value = KeychainStore::storableKey(key);
    std::optional<std::string> staged = value.empty() ? std::nullopt : std::optional<std::string>(value);
    store_->stage(account, staged);
    start(
        [value = std::move(value), staged = std::move(staged), account](KeychainStore& store) {
            try {
                store.save(value, account);
            } catch (...) {
                // Passes the value this call staged, so the store can tell it from one staged by a
                // later call.
                store.unstage(account, staged);
                throw;
            }
            return KeyOperationOutcome{KeyOperationOutcome::Kind::done, store.location(account), {}, {}};
        },
        std::move(report));
}

void AsyncKeychain::remove(KeyAccount account, Report report) {
    // Staged as no key at once; the removal itself runs later, on the queue.
    store_->stage(account, std::nullopt);
    start(
        [account](KeychainStore& store) {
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

void AsyncKeychain::start(std::function<KeyOperationOutcome(KeychainStore&)> operation, Report report) {
    // Ids count up and are not reused, so a late timer or answer cannot hit a newer operation's
    // entry.
    const std::uint64_t id = ++nextId_;
    Pending& pending = pending_[id];
    pending.report = std::move(report);
    pending.limit = scheduler_.schedule(answerLimit, [this, id] {
        const auto found = pending_.find(id);
        // finish has already removed the entry, so the limit has nothing to tell.
        if (found == pending_.end()) {
            return;
        }
        // Told once; the report of the real outcome stays for when it comes.
        const Report report = found->second.report;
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
                // The text serves for display, while the exception pointer keeps the original type
                // for a receiver that rethrows it.
                outcome = {KeyOperationOutcome::Kind::failed, KeyLocation::none, error.what(),
                           std::current_exception()};
            }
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

void AsyncKeychain::finish(std::uint64_t id, const KeyOperationOutcome& outcome, const Look& look) {
    apply(look);
    const auto found = pending_.find(id);
    if (found == pending_.end()) {
        return;
    }
    const Report report = std::move(found->second.report);
    pending_.erase(found);
    // An empty report is allowed: the state is still updated and only the call is skipped.
    if (report) {
        report(outcome);
    }
}

void AsyncKeychain::apply(const Look& look) {
    const bool changed = !known_ || look.keyringUsable != keyringUsable_ || look.locations != locations_;
    known_ = true;
    keyringUsable_ = look.keyringUsable;
    locations_ = look.locations;
    // Runs last, when the three fields are set, so a listener reads the new state.
    if (changed && onChange) {
        onChange();
    }
}

}  // namespace glimmet
