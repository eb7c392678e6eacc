#pragma once

#include <string>

namespace glimmet {

// The answer of one completion, with the model name that was sent (never one the server reported).
struct ChatCompletionOutput {
    std::string text;
    std::string modelDisplayName;

    bool operator==(const ChatCompletionOutput&) const = default;
};

}  // namespace glimmet
