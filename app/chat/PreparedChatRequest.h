#pragma once

#include <optional>
#include <string>

#include "core/support/URLComponents.h"

namespace glimmet {

// One request of the AI chat client, ready to send.
struct PreparedChatRequest {
    std::string systemPrompt;  // not sent when empty
    std::string userText;
    URLComponents endpointURL;
    bool isDirectLocal = false;
    bool isPlainHTTP = false;
    std::string model;
    std::optional<std::string> apiKey;
    double temperature = 0.3;
    double timeoutInterval = 90;  // seconds

    bool operator==(const PreparedChatRequest&) const = default;
};

}  // namespace glimmet
