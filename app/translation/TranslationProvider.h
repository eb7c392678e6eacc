#pragma once

#include <string>

#include "app/chat/ChatEventStream.h"
#include "app/chat/TranslationOutput.h"
#include "app/translation/TranslationRequest.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// What every translation engine offers. translate() blocks until the engine is done and is
// called off the main thread (an engine that must run on the main thread says so). It returns
// only finished translations and throws TranslationError for every failure it recognises, or
// RequestCancelled when the call was cancelled.
class TranslationProvider {
  public:
    virtual ~TranslationProvider() = default;
    virtual TranslationOutput translate(const TranslationRequest& request) = 0;
    virtual TranslationOutput translate(const TranslationRequest& request,
                                        const CancellationToken& cancellation) = 0;
};

// An engine that can also stream and open its connection ahead of time. Called off the main
// thread; `onPartial` runs on the calling thread with the whole translation shown so far.
class StreamingTranslationProvider : public TranslationProvider {
  public:
    using TranslationProvider::translate;
    virtual TranslationOutput translateStreaming(const TranslationRequest& request,
                                                 const PartialTextCallback& onPartial,
                                                 const CancellationToken& cancellation) = 0;
    // Opens (and keeps) a connection to the endpoint; failures are of no interest to anyone.
    virtual void warmupConnection(const std::string& baseURL, const CancellationToken& cancellation) = 0;
};

}  // namespace glimmet
