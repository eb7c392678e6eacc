#pragma once

#include <string>

#include "app/chat/ChatCompletionOutput.h"
#include "app/chat/PreparedChatRequest.h"
#include "app/chat/PreparedTranslation.h"
#include "app/chat/TranslationOutput.h"

namespace glimmet {

// The result of a finished exchange for each kind of prepared request.
inline TranslationOutput outputFor(const PreparedTranslation& prepared, std::string text) {
    return TranslationOutput{std::move(text), prepared.detectedSource, prepared.effectiveTarget,
                             prepared.model, false};
}

inline ChatCompletionOutput outputFor(const PreparedChatRequest& prepared, std::string text) {
    return ChatCompletionOutput{std::move(text), prepared.model};
}

}  // namespace glimmet
