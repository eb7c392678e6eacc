#pragma once

#include <memory>

#include "app/chat/ChatEventStream.h"
#include "app/chat/ChatTransport.h"
#include "app/chat/PreparedTranslation.h"
#include "app/keys/KeyStore.h"
#include "app/translation/TranslationProvider.h"

namespace glimmet {

// Translation through any OpenAI-compatible chat-completions endpoint: the public API, another
// cloud service, or a model server on this machine or the LAN.
class OpenAICompatibleProvider final : public StreamingTranslationProvider {
  public:
    // With a custom session every request goes through it (and no local connect race runs).
    explicit OpenAICompatibleProvider(
        std::shared_ptr<KeyStore> keys, std::shared_ptr<HttpSession> customSession = nullptr,
        LocalEndpoints::RaceEnvironment race = LocalEndpoints::RaceEnvironment::system());

    TranslationOutput translate(const TranslationRequest& request) override;
    TranslationOutput translate(const TranslationRequest& request,
                                const CancellationToken& cancellation) override;
    // Streams; `onPartial` gets the whole translation shown so far. Nothing is sent, and
    // `onPartial` never called, when the request cannot be prepared.
    TranslationOutput translateStreaming(const TranslationRequest& request,
                                         const PartialTextCallback& onPartial,
                                         const CancellationToken& cancellation = {}) override;
    void warmupConnection(const std::string& baseURL, const CancellationToken& cancellation = {}) override;

    // The request as it will be sent: endpoint, key rule, model, target and prompt. Throws
    // TranslationError (emptyInput, missingAPIKey, or the endpoint's invalidResponse).
    PreparedTranslation prepareTranslation(const TranslationRequest& request) const;

    const ChatTransport& transport() const { return transport_; }

  private:
    std::shared_ptr<KeyStore> keys_;
    ChatTransport transport_;
};

}  // namespace glimmet
