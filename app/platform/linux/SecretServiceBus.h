#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glimmet {

// The Secret Service calls that carry no secret, made on the program's Qt session bus: they need
// no encrypted session, so a look that finds nothing starts no GLib bus machinery. Blocking; any
// thread may call.
class SecretServiceBus {
  public:
    struct Items {
        std::size_t unlocked = 0;
        std::size_t locked = 0;
    };
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    // Whether a Secret Service (started by the bus if need be) answers within `limit`. The bus
    // handshake before it has no bound of its own: callers that must not hang run this apart.
    static bool ping(std::chrono::milliseconds limit);
    // The items whose attributes include all of `attributes`; nothing when the service did not
    // answer within `limit`. Unlocks nothing.
    static std::optional<Items> search(const Attributes& attributes, std::chrono::milliseconds limit);
};

}  // namespace glimmet
