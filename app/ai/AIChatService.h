#pragma once

#include <string_view>

#include "app/chat/ChatCompletionOutput.h"
#include "app/chat/ChatEventStream.h"
#include "app/chat/ResolvedAIConfig.h"
#include "core/config/AIModelConfig.h"
#include "core/config/TranslateConfig.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// What the AI features ask of the chat client. The completions block the calling thread (never
// the main thread) and throw AIChatError or RequestCancelled; resolving reads the key store.
class AIChatService {
  public:
    virtual ~AIChatService() = default;

    // Reads the key store as long as it takes: worker threads only.
    virtual ResolvedAIConfig resolveEffectiveConfig(const AIModelConfig& ai,
                                                    const TranslateConfig& translate) const = 0;
    // The same with only the keys already read (none for an account not read yet): what the main
    // thread shows (an engine tag, a page's summary) and decides on (a warm-up), never waiting
    // for a keyring.
    virtual ResolvedAIConfig resolveWithoutWaiting(const AIModelConfig& ai,
                                                   const TranslateConfig& translate) const = 0;
    virtual ChatCompletionOutput complete(std::string_view systemPrompt, std::string_view userText,
                                          const ResolvedAIConfig& resolved,
                                          const CancellationToken& cancellation = {}) const = 0;
    // `onPartial` gets the whole answer shown so far, on the reading thread.
    virtual ChatCompletionOutput completeStreaming(std::string_view systemPrompt, std::string_view userText,
                                                   const ResolvedAIConfig& resolved,
                                                   const PartialTextCallback& onPartial,
                                                   const CancellationToken& cancellation = {}) const = 0;
    // Never fails; blocks for at most the warm-up's own short time-out.
    virtual void warmupConnection(std::string_view baseURL) const = 0;
};

}  // namespace glimmet
