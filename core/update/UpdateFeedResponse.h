#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/update/UpdateManifest.h"

namespace glimmet {

// The answer to a manifest request.
struct UpdateFeedResponse {
    // A new manifest, with the entity tag the server gave it (absent when it gave none).
    struct modified {
        UpdateManifest manifest;
        std::optional<std::string> etag;
        bool operator==(const modified&) const = default;
    };
    // HTTP 304: the server's entity tag, or the one that was sent when the server gave none.
    struct notModified {
        std::optional<std::string> etag;
        bool operator==(const notModified&) const = default;
    };

    std::variant<modified, notModified> value;

    template <typename Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    bool operator==(const UpdateFeedResponse&) const = default;
};

}  // namespace glimmet
