#pragma once

#include <optional>
#include <string>

namespace glimmet {

// The desktop's secret store (on Linux the Secret Service), for small text secrets named by a
// service and an account. Calls block; any thread may make them.
class SecretBackend {
  public:
    struct Outcome {
        bool ok = true;
        int code = 0;         // the store's own error code when not ok
        std::string message;  // the store's own text, may be empty

        static Outcome success() { return {}; }
        static Outcome failure(int code, std::string message) { return {false, code, std::move(message)}; }
    };

    virtual ~SecretBackend() = default;

    // Whether a store answers at all. Asked once per process by the caller; bounded in time.
    virtual bool isAvailable() = 0;
    // The secret, or nothing when there is none or it cannot be read without asking the user
    // (a locked collection is not unlocked).
    virtual std::optional<std::string> read(const std::string& service, const std::string& account) = 0;
    virtual Outcome write(const std::string& service, const std::string& account,
                          const std::string& secret) = 0;
    // Removing a secret that does not exist succeeds.
    virtual Outcome remove(const std::string& service, const std::string& account) = 0;
};

}  // namespace glimmet
