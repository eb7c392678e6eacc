#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/ai/AIChatService.h"
#include "app/ai/ConnectionTestResult.h"
#include "app/ai/ModelListResult.h"
#include "app/chat/ChatTransport.h"
#include "app/keys/KeyStore.h"

namespace glimmet {

// The AI features' client of an OpenAI-compatible chat-completions endpoint: the effective
// endpoint settings, plain and streamed completions, the connection test and the model list.
// Every call but resolveWithoutWaiting() blocks the calling thread; none may run on the main
// thread.
class OpenAIChatClient final : public AIChatService {
  public:
    // Monotonic time for the connection test's latency.
    using UptimeClock = std::function<std::chrono::nanoseconds()>;
    static UptimeClock steadyUptime();

    // With a custom session every request goes through it (and no local connect race runs).
    explicit OpenAIChatClient(
        std::shared_ptr<KeyStore> keys, std::shared_ptr<HttpSession> customSession = nullptr,
        LocalEndpoints::RaceEnvironment race = LocalEndpoints::RaceEnvironment::system());

    // How a resolution reads the keys: from the stores as long as that takes, or only what the
    // store has already read (the main thread's way).
    enum class KeyReading { wait, cachedOnly };

    // The AI settings, or where they were never filled in, the translation engine's endpoint,
    // model and key. Never fails; `keys` may be null (no key stored anywhere).
    static ResolvedAIConfig resolveEffectiveConfig(const AIModelConfig& ai, const TranslateConfig& translate,
                                                   KeyStore* keys, KeyReading reading = KeyReading::wait);
    ResolvedAIConfig resolveEffectiveConfig(const AIModelConfig& ai,
                                            const TranslateConfig& translate) const override;
    ResolvedAIConfig resolveWithoutWaiting(const AIModelConfig& ai,
                                           const TranslateConfig& translate) const override;

    ChatCompletionOutput complete(std::string_view systemPrompt, std::string_view userText,
                                  const ResolvedAIConfig& resolved,
                                  const CancellationToken& cancellation = {}) const override;
    ChatCompletionOutput completeStreaming(std::string_view systemPrompt, std::string_view userText,
                                           const ResolvedAIConfig& resolved,
                                           const PartialTextCallback& onPartial,
                                           const CancellationToken& cancellation = {}) const override;
    void warmupConnection(std::string_view baseURL) const override;

    // One short exchange with a 15-second time-out; never throws.
    ConnectionTestResult testConnection(const AIModelConfig& ai, const TranslateConfig& translate,
                                        const CancellationToken& cancellation = {},
                                        const UptimeClock& clock = steadyUptime()) const;
    // Whole milliseconds of an elapsed time, at least 1.
    static int latencyMilliseconds(std::chrono::nanoseconds elapsed);

    // The endpoint's models; for a local server whose list fails or is empty, its tag list.
    // Never throws.
    ModelListResult fetchAvailableModels(const AIModelConfig& ai, const TranslateConfig& translate,
                                         const CancellationToken& cancellation = {}) const;

    const ChatTransport& transport() const { return transport_; }

  private:
    std::shared_ptr<KeyStore> keys_;
    ChatTransport transport_;
};

}  // namespace glimmet
