#include "app/platform/linux/SecretServiceBackend.h"

// libsecret and GIO only: Qt's "signals" macro would break the GIO headers.
#include <libsecret/secret.h>

#include <condition_variable>
#include <thread>

namespace glimmet {

namespace {

const SecretSchema& glimmetSecretSchema() {
    static const SecretSchema schema = [] {
        SecretSchema built{};
        built.name = "app.harbisle.glimmet.ApiKey";
        built.flags = SECRET_SCHEMA_NONE;
        built.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        built.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return schema;
}

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) {
            g_error_free(error);
        }
    }
    SecretBackend::Outcome outcome() const {
        if (!error) {
            return SecretBackend::Outcome::failure(-1, {});
        }
        return SecretBackend::Outcome::failure(error->code, error->message ? error->message : "");
    }
};

SecretService* connectSecretService(std::chrono::milliseconds limit) {
    ErrorHolder failure;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure.error);
    if (!bus) {
        return nullptr;
    }
    // A ping starts an activatable service and answers within the limit or not at all.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer", "Ping",
        nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(limit.count()), nullptr, &failure.error);
    g_object_unref(bus);
    if (!reply) {
        return nullptr;
    }
    g_variant_unref(reply);
    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &failure.error);
}

}  // namespace

struct SecretServiceBackend::State {
    std::mutex mutex;
    std::optional<bool> available;
    SecretService* service = nullptr;
};

SecretServiceBackend::SecretServiceBackend(std::chrono::milliseconds probeLimit)
    : probeLimit_(probeLimit), state_(std::make_unique<State>()) {}

SecretServiceBackend::~SecretServiceBackend() {
    if (state_->service) {
        g_object_unref(state_->service);
    }
}

bool SecretServiceBackend::isAvailable() {
    const std::lock_guard lock(state_->mutex);
    if (state_->available) {
        return *state_->available;
    }
    // The bus handshake itself has no time-out, so the whole probe runs on a thread of its own
    // that is left behind (and cleans up after itself) when it does not answer in time.
    struct Probe {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        SecretService* service = nullptr;
    };
    const auto probe = std::make_shared<Probe>();
    const auto limit = probeLimit_;
    std::thread([probe, limit] {
        SecretService* service = connectSecretService(limit);
        const std::lock_guard guard(probe->mutex);
        if (probe->abandoned) {
            if (service) {
                g_object_unref(service);
            }
            return;
        }
        probe->service = service;
        probe->finished = true;
        probe->done.notify_all();
    }).detach();
    std::unique_lock wait(probe->mutex);
    if (!probe->done.wait_for(wait, limit, [&] { return probe->finished; })) {
        probe->abandoned = true;
    }
    state_->service = probe->service;
    state_->available = state_->service != nullptr;
    return *state_->available;
}

std::optional<std::string> SecretServiceBackend::read(const std::string& service,
                                                      const std::string& account) {
    if (!isAvailable()) {
        return std::nullopt;
    }
    GHashTable* attributes = secret_attributes_build(&glimmetSecretSchema(), "service", service.c_str(),
                                                     "account", account.c_str(), nullptr);
    ErrorHolder failure;
    // No SECRET_SEARCH_UNLOCK: a locked collection stays locked and asks nobody.
    GList* items = secret_service_search_sync(state_->service, &glimmetSecretSchema(), attributes,
                                              SECRET_SEARCH_LOAD_SECRETS, nullptr, &failure.error);
    g_hash_table_unref(attributes);
    std::optional<std::string> found;
    for (GList* node = items; node && !found; node = node->next) {
        SecretValue* value = secret_item_get_secret(SECRET_ITEM(node->data));
        if (value) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            found = std::string(bytes, length);
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    return found;
}

SecretBackend::Outcome SecretServiceBackend::write(const std::string& service, const std::string& account,
                                                   const std::string& secret) {
    if (!isAvailable()) {
        return Outcome::failure(-1, "没有可用的系统密钥环。");
    }
    const std::string label = "Glimmet API Key (" + account + ")";
    ErrorHolder failure;
    const gboolean stored = secret_password_store_sync(
        &glimmetSecretSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
        &failure.error, "service", service.c_str(), "account", account.c_str(), nullptr);
    return stored ? Outcome::success() : failure.outcome();
}

SecretBackend::Outcome SecretServiceBackend::remove(const std::string& service, const std::string& account) {
    if (!isAvailable()) {
        return Outcome::success();
    }
    ErrorHolder failure;
    secret_password_clear_sync(&glimmetSecretSchema(), nullptr, &failure.error, "service", service.c_str(),
                               "account", account.c_str(), nullptr);
    return failure.error ? failure.outcome() : Outcome::success();
}

}  // namespace glimmet
