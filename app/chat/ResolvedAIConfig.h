#pragma once

#include <optional>
#include <string>

namespace glimmet {

// The endpoint settings one AI operation uses, resolved from the AI and translation settings.
struct ResolvedAIConfig {
    std::string baseURL;  // trimmed, never empty
    std::string model;    // trimmed, never empty
    std::optional<std::string> apiKey;
    double temperature = 0.3;  // 0...2; the AI settings default
    int timeoutSeconds = 90;   // 15...180; the AI settings default
    // The endpoint, the key or both come from the translation engine's settings.
    bool isUsingTranslateFallback = false;
    // The endpoint is on this machine or the local network.
    bool isLocalOrLAN = false;
    // A key is stored for this endpoint's account but belongs to this other address (an origin,
    // empty when it is not known): it is not sent, and a request fails until the person confirms
    // the key for `baseURL`.
    std::optional<std::string> keyHeldForOrigin;

    bool operator==(const ResolvedAIConfig&) const = default;
};

}  // namespace glimmet
