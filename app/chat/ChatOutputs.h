#pragma once

#include <string>

#include "app/ai/ChatCompletionOutput.h"
#include "app/translation/PreparedChatRequest.h"
#include "app/translation/PreparedTranslation.h"
#include "app/translation/TranslationOutput.h"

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
