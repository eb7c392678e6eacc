/*
 * Stores, reads and removes secrets in the desktop's keyring, with the cheap steps first. A read
 * or a removal goes through the cached probe, then a search over the Qt bus that carries no
 * secret, and opens libsecret's session only if that search found something to work on; a write
 * needs the session at once. The probe's answer and the session are shared under one mutex, and a
 * failed session or an unanswered search turns the probe's answer to false for good. The probe and
 * the opening of the session run on threads that can be left behind.
 */
#include "app/platform/linux/SecretServiceBackend.h"

// libsecret and GIO only: Qt's "signals" macro would break the GIO headers.
#include <libsecret/secret.h>

#include <condition_variable>
#include <functional>
#include <thread>

#include "app/platform/linux/SecretServiceBus.h"

namespace glimmet {

namespace {

constexpr const char* schemaName = "app.harbisle.glimmet.ApiKey";

// Built once at first use. The zeroed rest of the attribute array ends the list for libsecret.
const SecretSchema& glimmetSecretSchema() {
    static const SecretSchema schema = [] {
        SecretSchema built{};
        built.name = schemaName;
        built.flags = SECRET_SCHEMA_NONE;
        built.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        built.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return schema;
}

// What libsecret matches for our schema: its attributes, and the schema's name, which it stores
// on every item as "xdg:schema".
SecretServiceBus::Attributes busAttributes(const std::string& service, const std::string& account) {
    return {{"xdg:schema", schemaName}, {"service", service}, {"account", account}};
}

// Owns the GError that a libsecret call may set, and frees it on every way out of the caller.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) {
            g_error_free(error);
        }
    }
    SecretBackend::Outcome outcome() const {
        if (!error) {
            // The call failed without saying why; -1 is also the code of the failures made in this
            // file.
            return SecretBackend::Outcome::failure(-1, {});
        }
        return SecretBackend::Outcome::failure(error->code, error->message ? error->message : "");
    }
};

// Runs `work` on a thread of its own and waits at most `limit` for it: a bus handshake has no
// time-out, so a call that does not answer is left behind and `discard` cleans up what it
// finally gives.
template <typename Result>
std::optional<Result> withinLimit(std::chrono::milliseconds limit, std::function<Result()> work,
                                  std::function<void(Result&)> discard) {
    struct Call {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
        bool abandoned = false;
    };
    // Shared by both sides, as either may finish last: the waiting caller can return while the
    // thread still runs.
    const auto call = std::make_shared<Call>();
    std::thread([call, work = std::move(work), discard = std::move(discard)] {
        Result result = work();
        const std::lock_guard guard(call->mutex);
        // Result and abandonment are settled under the same mutex, so a result is either handed
        // over or discarded, never both. With a limit of 2 s and an answer after 3 s, the caller
        // leaves with nothing at 2 s, and at 3 s the thread finds the call abandoned and discards
        // the result.
        if (call->abandoned) {
            if (discard) {
                discard(result);
            }
            return;
        }
        call->result = std::move(result);
        call->done.notify_all();
    }).detach();
    std::unique_lock wait(call->mutex);
    if (!call->done.wait_for(wait, limit, [&] { return call->result.has_value(); })) {
        call->abandoned = true;
    }
    return std::move(call->result);
}

}  // namespace

struct SecretServiceBackend::State {
    std::mutex mutex;
    // Empty until the first probe; once false it stays false.
    std::optional<bool> available;
    // One reference owned here, released by the destructor.
    SecretService* service = nullptr;
};

SecretServiceBackend::SecretServiceBackend(std::chrono::milliseconds probeLimit)
    : probeLimit_(probeLimit), state_(std::make_unique<State>()) {}

SecretServiceBackend::~SecretServiceBackend() {
    if (state_->service) {
        g_object_unref(state_->service);
    }
}

// Probes once and keeps the answer. The mutex is held during the probe, so callers on other
// threads wait for that answer and start no probe of their own.
bool SecretServiceBackend::isAvailable() {
    const std::lock_guard lock(state_->mutex);
    if (!state_->available) {
        // Copied, because an abandoned probe may outlive this object.
        const auto limit = probeLimit_;
        state_->available = withinLimit<bool>(
                                limit, [limit] { return SecretServiceBus::ping(limit); }, nullptr)
                                .value_or(false);
    }
    return *state_->available;
}

bool SecretServiceBackend::openSession() {
    const std::lock_guard lock(state_->mutex);
    if (!state_->service) {
        // The encrypted session is opened at first need only: a desktop with no key stored never
        // starts GLib's bus thread or the key exchange.
        state_->service =
            withinLimit<SecretService*>(
                probeLimit_,
                [] {
                    ErrorHolder failure;
                    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &failure.error);
                },
                [](SecretService*& late) {
                    // A session that arrives too late has no owner, so its reference is dropped
                    // here.
                    if (late) {
                        g_object_unref(late);
                    }
                })
                .value_or(nullptr);
        if (!state_->service) {
            // Set directly, not through giveUp(), which would lock the mutex already held here.
            state_->available = false;
        }
    }
    return state_->service != nullptr;
}

void SecretServiceBackend::giveUp() {
    const std::lock_guard lock(state_->mutex);
    state_->available = false;
}

// Gives the first secret found for the attributes, and no value for any failure: callers cannot
// tell a missing item from a keyring that did not answer.
std::optional<std::string> SecretServiceBackend::read(const std::string& service,
                                                      const std::string& account) {
    if (!isAvailable()) {
        return std::nullopt;
    }
    // A locked item reads as absent anyway, so only an unlocked one is worth a session.
    const auto items = SecretServiceBus::search(busAttributes(service, account), probeLimit_);
    if (!items) {
        giveUp();
        return std::nullopt;
    }
    if (items->unlocked == 0) {
        return std::nullopt;
    }
    if (!openSession()) {
        return std::nullopt;
    }
    GHashTable* attributes = secret_attributes_build(&glimmetSecretSchema(), "service", service.c_str(),
                                                     "account", account.c_str(), nullptr);
    ErrorHolder failure;
    // No SECRET_SEARCH_UNLOCK: a locked collection stays locked and asks nobody.
    GList* found = secret_service_search_sync(state_->service, &glimmetSecretSchema(), attributes,
                                              SECRET_SEARCH_LOAD_SECRETS, nullptr, &failure.error);
    g_hash_table_unref(attributes);
    std::optional<std::string> secret;
    // An item may come without its secret, so the loop goes on until one has it.
    for (GList* node = found; node && !secret; node = node->next) {
        SecretValue* value = secret_item_get_secret(SECRET_ITEM(node->data));
        if (value) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            // Copied with its length before the value is released, as the bytes belong to the
            // value.
            secret = std::string(bytes, length);
            secret_value_unref(value);
        }
    }
    g_list_free_full(found, g_object_unref);
    return secret;
}

// Needs no search first: libsecret updates an item that has the same attributes.
SecretBackend::Outcome SecretServiceBackend::write(const std::string& service, const std::string& account,
                                                   const std::string& secret) {
    if (!isAvailable() || !openSession()) {
        return Outcome::failure(-1, "没有可用的系统密钥环。");
    }
    const std::string label = "Glimmet API Key (" + account + ")";
    ErrorHolder failure;
    const gboolean stored = secret_password_store_sync(
        &glimmetSecretSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
        &failure.error, "service", service.c_str(), "account", account.c_str(), nullptr);
    return stored ? Outcome::success() : failure.outcome();
}

// Succeeds when there is nothing to remove, which includes a keyring known to be absent. A search
// without an answer is a failure, since an item may still be there.
SecretBackend::Outcome SecretServiceBackend::remove(const std::string& service, const std::string& account) {
    if (!isAvailable()) {
        return Outcome::success();
    }
    const auto items = SecretServiceBus::search(busAttributes(service, account), probeLimit_);
    if (!items) {
        giveUp();
        return Outcome::failure(-1, "没有可用的系统密钥环。");
    }
    // A locked match is still a match, so it goes on to the clearing call.
    if (items->unlocked == 0 && items->locked == 0) {
        return Outcome::success();
    }
    if (!openSession()) {
        return Outcome::failure(-1, "没有可用的系统密钥环。");
    }
    ErrorHolder failure;
    secret_password_clear_sync(&glimmetSecretSchema(), nullptr, &failure.error, "service", service.c_str(),
                               "account", account.c_str(), nullptr);
    // The error decides, not the call's return value, which is also false when nothing was
    // removed.
    return failure.error ? failure.outcome() : Outcome::success();
}

}  // namespace glimmet
