#pragma once

#include <exception>
#include <optional>
#include <string>

namespace glimmet {

// The outcome of the settings page's connection test: the model that answered and how long the
// whole exchange took, or the error exactly as the client threw it (cancellation included).
struct ConnectionTestResult {
    struct Success {
        std::string model;
        int latencyMs = 0;
        bool operator==(const Success&) const = default;
    };

    std::optional<Success> success;
    std::exception_ptr error;  // set exactly when `success` is absent

    bool ok() const { return success.has_value(); }
};

}  // namespace glimmet
